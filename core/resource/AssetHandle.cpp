/*
 * Turns a loaded asset into scene objects and passes waiting and completion on to the shared
 * provider. The public InstantiateSync and InstantiateAsync overloads only fill in defaults and a
 * flag saying whether a pose was given, then call one internal method per family. The synchronous
 * path checks validity, reads the provider's asset and calls Clone in the same call. The
 * asynchronous path wraps the handle and the arguments in an operation and starts it under the
 * package of the request. Neither path waits for the load itself.
 */
#include "core/resource/AssetHandle.h"

#include "core/manifest/AssetInfo.h"
#include "core/operations/OperationSystem.h"
#include "core/resource/InstantiateOperation.h"
#include "core/resource/ProviderOperation.h"
#include "core/utility/QelLogger.h"

namespace qel {

using engine::GameObject;
using engine::Quaternion;
using engine::Vector3;

void AssetHandle::WaitForAsyncComplete() {
    if (IsValidWithWarning()) _provider->WaitForAsyncComplete();
}

// Raise takes the callbacks out of _callback before running them, so a second call finds an empty
// list and a callback may drop its own captures without disturbing the loop.
void AssetHandle::InvokeCallback() { HandleCompletedEvent<AssetHandle>::Raise(*this, _callback); }

std::shared_ptr<engine::Object> AssetHandle::AssetObject() const {
    return IsValidWithWarning() ? _provider->AssetObject() : nullptr;
}

// Two questions pick one of four Instantiate overloads: is a pose given, and is there a parent. A
// pose without a parent, for example, ends in Instantiate(original, position, rotation).
std::shared_ptr<GameObject> AssetHandle::Clone(const std::shared_ptr<engine::Object>& asset,
                                               bool setPositionAndRotation, const Vector3& position,
                                               const Quaternion& rotation, const std::shared_ptr<GameObject>& parent,
                                               bool worldPositionStays) {
    if (!asset) return nullptr;
    // The dynamic cast yields null for any other kind of asset, such as one that is loaded
    // correctly but cannot be placed in a scene; that case is logged with the asset's name.
    const auto original = std::dynamic_pointer_cast<GameObject>(asset);
    if (!original) {
        QelLogger::Warning("Asset object is not a scene object template : " + asset->Name());
        return nullptr;
    }
    // With a pose, worldPositionStays is ignored; without one, position and rotation are ignored,
    // so callers may pass any filler for them.
    if (setPositionAndRotation) {
        return parent ? GameObject::Instantiate(original, position, rotation, parent)
                      : GameObject::Instantiate(original, position, rotation);
    }
    // worldPositionStays matters only here and only with a parent, since there is nothing to be
    // relative to otherwise.
    return parent ? GameObject::Instantiate(original, parent, worldPositionStays) : GameObject::Instantiate(original);
}

// Returns null for an invalid handle, which logs a warning, and for a provider that has no asset,
// which does not. Call WaitForAsyncComplete or wait for completion first when the clone is
// required.
std::shared_ptr<GameObject> AssetHandle::InstantiateSyncInternal(bool setPositionAndRotation, const Vector3& position,
                                                                 const Quaternion& rotation,
                                                                 const std::shared_ptr<GameObject>& parent,
                                                                 bool worldPositionStays) {
    if (!IsValidWithWarning()) return nullptr;
    const auto asset = _provider->AssetObject();
    if (!asset) return nullptr;
    return Clone(asset, setPositionAndRotation, position, rotation, parent, worldPositionStays);
}

// Makes no validity check of its own, so a released handle still yields an operation, not null.
// The caller must read the outcome from that operation.
std::shared_ptr<InstantiateOperation> AssetHandle::InstantiateAsyncInternal(bool setPositionAndRotation,
                                                                            const Vector3& position,
                                                                            const Quaternion& rotation,
                                                                            const std::shared_ptr<GameObject>& parent,
                                                                            bool worldPositionStays, bool active) {
    // shared_from_this returns the HandleBase type, hence the cast. It throws std::bad_weak_ptr
    // unless a std::shared_ptr already owns the handle, so this cannot run on a stack object or in
    // the constructor.
    auto operation = std::make_shared<InstantiateOperation>(std::static_pointer_cast<AssetHandle>(shared_from_this()),
                                                            setPositionAndRotation, position, rotation, parent,
                                                            worldPositionStays, active);
    // Uses the handle's own _assetInfo, which outlives Release, and not the provider, which may be
    // null by now.
    OperationSystem::StartOperation(_assetInfo->PackageName(), operation);
    return operation;
}

// Zero and Identity are fillers here: the false flag keeps Clone from applying them.
std::shared_ptr<GameObject> AssetHandle::InstantiateSync() {
    return InstantiateSyncInternal(false, Vector3::Zero(), Quaternion::Identity(), nullptr, false);
}
std::shared_ptr<GameObject> AssetHandle::InstantiateSync(const std::shared_ptr<GameObject>& parent) {
    return InstantiateSyncInternal(false, Vector3::Zero(), Quaternion::Identity(), parent, false);
}
std::shared_ptr<GameObject> AssetHandle::InstantiateSync(const std::shared_ptr<GameObject>& parent,
                                                         bool worldPositionStays) {
    return InstantiateSyncInternal(false, Vector3::Zero(), Quaternion::Identity(), parent, worldPositionStays);
}
// The true flag makes Clone apply the pose, even when it equals zero and identity.
std::shared_ptr<GameObject> AssetHandle::InstantiateSync(const Vector3& position, const Quaternion& rotation) {
    return InstantiateSyncInternal(true, position, rotation, nullptr, false);
}
std::shared_ptr<GameObject> AssetHandle::InstantiateSync(const Vector3& position, const Quaternion& rotation,
                                                         const std::shared_ptr<GameObject>& parent) {
    return InstantiateSyncInternal(true, position, rotation, parent, false);
}

std::shared_ptr<InstantiateOperation> AssetHandle::InstantiateAsync(bool active) {
    return InstantiateAsyncInternal(false, Vector3::Zero(), Quaternion::Identity(), nullptr, false, active);
}
std::shared_ptr<InstantiateOperation> AssetHandle::InstantiateAsync(const std::shared_ptr<GameObject>& parent,
                                                                    bool active) {
    return InstantiateAsyncInternal(false, Vector3::Zero(), Quaternion::Identity(), parent, false, active);
}
// The one asynchronous overload that lets the caller choose worldPositionStays; the others pass
// false.
std::shared_ptr<InstantiateOperation> AssetHandle::InstantiateAsync(const std::shared_ptr<GameObject>& parent,
                                                                    bool worldPositionStays, bool active) {
    return InstantiateAsyncInternal(false, Vector3::Zero(), Quaternion::Identity(), parent, worldPositionStays, active);
}
std::shared_ptr<InstantiateOperation> AssetHandle::InstantiateAsync(const Vector3& position, const Quaternion& rotation,
                                                                    bool active) {
    return InstantiateAsyncInternal(true, position, rotation, nullptr, false, active);
}
std::shared_ptr<InstantiateOperation> AssetHandle::InstantiateAsync(const Vector3& position, const Quaternion& rotation,
                                                                    const std::shared_ptr<GameObject>& parent,
                                                                    bool active) {
    return InstantiateAsyncInternal(true, position, rotation, parent, false, active);
}

}  // namespace qel
