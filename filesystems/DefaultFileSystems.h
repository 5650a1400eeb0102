#pragma once
// The one place that registers this layer's file-system classes with
// FileSystemParameters by their class names, so packages can create them
// by name. Idempotent: a second call changes nothing. Main thread.

namespace qel {

void RegisterDefaultFileSystems();

}  // namespace qel
