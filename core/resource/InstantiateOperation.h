#pragma once
// Clones an asset handle's template once the handle's load is done.
// Scheduled by AssetHandle::InstantiateAsync under the request's package;
// the scheduler owns it while it runs, and it holds the handle (not a
// reference on the provider of its own). Main thread only.

#include "core/operations/AsyncOperationBase.h"
#include "engine/runtime/Math.h"
#include "engine/runtime/Object.h"

#include <cstdint>
#include <memory>
#include <string>

namespace qel {

class AssetHandle;

class InstantiateOperation : public AsyncOperationBase {
public:
    enum class ESteps : int32_t { None = 0, LoadObject = 1, CloneSync = 2, CloneAsync = 3, Done = 4 };

    InstantiateOperation(std::shared_ptr<AssetHandle> handle, bool setPositionAndRotation,
                         const engine::Vector3& position, const engine::Quaternion& rotation,
                         std::shared_ptr<engine::GameObject> parent, bool worldPositionStays, bool active);

    void Cancel() { AbortOperation(); }

    std::shared_ptr<engine::GameObject> Result;  // the clone; written on success

protected:
    void InternalStart() override;
    void InternalUpdate() override;
    void InternalWaitForAsyncComplete() override;
    std::string InternalGetDesc() const override;

private:
    std::shared_ptr<AssetHandle> _handle;
    bool _setPositionAndRotation;
    engine::Vector3 _position;
    engine::Quaternion _rotation;
    std::shared_ptr<engine::GameObject> _parent;
    bool _worldPositionStays;
    bool _active;
    ESteps _steps = ESteps::None;
};

}  // namespace qel
