#pragma once
// The editor-simulation file system's constants: it has none of its own;
// its parameter keys are in FileSystemParametersDefine.

namespace qel {

class DefaultEditorFileSystemDefine {};

}  // namespace qel
