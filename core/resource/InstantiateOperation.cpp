/*
 * Waits for an asset handle's load, then makes one clone of the loaded object and stores it in
 * Result. InternalStart arms a small step machine that InternalUpdate advances, and a synchronous
 * wait drives the same steps in a loop. An invalid handle, a missing asset object or an empty
 * clone ends the operation as Failed with a text.
 */
#include "core/resource/InstantiateOperation.h"

#include "core/manifest/AssetInfo.h"
#include "core/resource/AssetHandle.h"

namespace qel {

InstantiateOperation::InstantiateOperation(std::shared_ptr<AssetHandle> handle, bool setPositionAndRotation,
                                           const engine::Vector3& position, const engine::Quaternion& rotation,
                                           std::shared_ptr<engine::GameObject> parent, bool worldPositionStays,
                                           bool active)
    : _handle(std::move(handle)),
      _setPositionAndRotation(setPositionAndRotation),
      _position(position),
      _rotation(rotation),
      _parent(std::move(parent)),
      _worldPositionStays(worldPositionStays),
      _active(active) {}

void InstantiateOperation::InternalStart() { _steps = ESteps::LoadObject; }

void InstantiateOperation::InternalUpdate() {
    switch (_steps) {
        case ESteps::None:
        case ESteps::Done:
        case ESteps::CloneAsync: return;
        case ESteps::LoadObject: {
            // Checked again on each update spent waiting, so a handle that turns invalid before
            // its load is done ends this operation instead of leaving it polling.
            if (!_handle->IsValidWithWarning()) {
                _steps = ESteps::Done;
                SetStatus(EOperationStatus::Failed);
                SetError("AssetHandle is invalid.");
                return;
            }
            // The step stays LoadObject, so the next update starts again at the validity check.
            if (!_handle->IsDone()) return;
            if (!_handle->AssetObject()) {
                _steps = ESteps::Done;
                SetStatus(EOperationStatus::Failed);
                SetError("AssetObject is null.");
                return;
            }
            _steps = ESteps::CloneSync;
            [[fallthrough]];
        }
        case ESteps::CloneSync: {
            Result = AssetHandle::Clone(_handle->AssetObject(), _setPositionAndRotation, _position, _rotation, _parent,
                                        _worldPositionStays);
            _steps = ESteps::Done;
            // Succeeding with no clone would hide the failure from the caller.
            if (!Result) {
                SetStatus(EOperationStatus::Failed);
                SetError("AssetObject is not a scene object template.");
                return;
            }
            // With _active true the clone keeps the state Clone gave it; it is not switched on
            // here.
            if (!_active) Result->SetActive(false);
            SetStatus(EOperationStatus::Succeeded);
            return;
        }
    }
}

void InstantiateOperation::InternalWaitForAsyncComplete() {
    while (true) {
        // The handle's load is forced to finish first, so the update that follows can get past the
        // IsDone check.
        if (_handle) _handle->WaitForAsyncComplete();
        if (ExecuteWhileDone()) break;
    }
    _steps = ESteps::Done;
}

std::string InstantiateOperation::InternalGetDesc() const {
    return "AssetPath : " + _handle->GetAssetInfo()->AssetPath();
}

}  // namespace qel
