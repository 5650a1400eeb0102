#pragma once
// Result of clearing cached files: success, or failure with an error text.
// Made unstarted by a file system; the caller starts it (through the
// scheduler or as a child) and reads the members once it is done. Main
// thread only.

#include "core/operations/AsyncOperationBase.h"

namespace qel {

class FSClearCacheFilesOperation : public AsyncOperationBase {};

}  // namespace qel
