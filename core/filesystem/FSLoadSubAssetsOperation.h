#pragma once
// Result of loading an asset's sub-objects from a loaded bundle.
// Made unstarted by a file system; the caller starts it (through the
// scheduler or as a child) and reads the members once it is done. Main
// thread only.

#include "core/operations/AsyncOperationBase.h"
#include "engine/runtime/Object.h"

#include <memory>
#include <vector>

namespace qel {

class FSLoadSubAssetsOperation : public AsyncOperationBase {
public:
    std::vector<std::shared_ptr<engine::Object>> Result;  // written on success
};

}  // namespace qel
