#pragma once
// Result of initialising a file system: success means it is ready.
// Made unstarted by a file system; the caller starts it (through the
// scheduler or as a child) and reads the members once it is done. Main
// thread only.

#include "core/operations/AsyncOperationBase.h"

namespace qel {

class FSInitializeFileSystemOperation : public AsyncOperationBase {};

}  // namespace qel
