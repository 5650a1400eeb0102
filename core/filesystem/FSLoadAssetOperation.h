#pragma once
// Result of loading one asset from a loaded bundle.
// Made unstarted by a file system; the caller starts it (through the
// scheduler or as a child) and reads the members once it is done. Main
// thread only.

#include "core/operations/AsyncOperationBase.h"
#include "engine/runtime/Object.h"

#include <memory>

namespace qel {

class FSLoadAssetOperation : public AsyncOperationBase {
public:
    std::shared_ptr<engine::Object> Result;  // written on success
};

}  // namespace qel
