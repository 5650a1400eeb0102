/*
 * Gives typed access to the loaded asset and a set of cloning overloads that differ only in pose,
 * parent and activation. Each family narrows to one private internal method, so a change to
 * cloning rules belongs there or in Clone, not in the overloads. Callbacks added through Completed
 * wait in _callback until InvokeCallback delivers them, or run at once if the load is already
 * done. Immediate cloning and AssetObject read what the provider holds now, so they come after
 * completion.
 */
#pragma once
// Handle of one asset load; can clone its loaded scene-object template into
// the running scene, at once or through an InstantiateOperation. See
// HandleBase for ownership and validity. Main thread only.

#include "core/resource/HandleBase.h"
#include "engine/runtime/Math.h"
#include "engine/runtime/Object.h"

#include <memory>

namespace qel {

class InstantiateOperation;

// Create it through std::make_shared, as HandleFactory does: InstantiateAsync needs shared
// ownership to hand the handle to its operation.
class AssetHandle : public HandleBase {
public:
    using HandleBase::HandleBase;

    // --- Completion ---
    HandleCompletedEvent<AssetHandle> Completed() { return {*this, _callback, "AssetHandle is invalid"}; }
    // On an invalid handle this logs the warning and returns without waiting.
    void WaitForAsyncComplete();
    void InvokeCallback() override;

    // --- Result ---
    std::shared_ptr<engine::Object> AssetObject() const;
    // Null when there is no asset, and also, without a warning, when the asset is of another type.
    template <typename TAsset>
    std::shared_ptr<TAsset> GetAssetObject() const {
        auto asset = AssetObject();
        // The null test comes first because the type test dereferences the asset. Once the type is
        // confirmed, the static cast is enough.
        return asset && IsObjectOfType<TAsset>(*asset) ? std::static_pointer_cast<TAsset>(asset) : nullptr;
    }

    // --- Cloning, at once (the clone, or null) ---
    std::shared_ptr<engine::GameObject> InstantiateSync();
    // A null parent is accepted and gives the same clone as the overload without arguments.
    std::shared_ptr<engine::GameObject> InstantiateSync(const std::shared_ptr<engine::GameObject>& parent);
    // The bool here is worldPositionStays, while in InstantiateAsync(parent, bool) it is active.
    // Moving a call from one family to the other changes its meaning without a compile error.
    std::shared_ptr<engine::GameObject> InstantiateSync(const std::shared_ptr<engine::GameObject>& parent,
                                                        bool worldPositionStays);
    std::shared_ptr<engine::GameObject> InstantiateSync(const engine::Vector3& position,
                                                        const engine::Quaternion& rotation);
    std::shared_ptr<engine::GameObject> InstantiateSync(const engine::Vector3& position,
                                                        const engine::Quaternion& rotation,
                                                        const std::shared_ptr<engine::GameObject>& parent);

    // --- Cloning, scheduled under the request's package ---
    std::shared_ptr<InstantiateOperation> InstantiateAsync(bool active = true);
    std::shared_ptr<InstantiateOperation> InstantiateAsync(const std::shared_ptr<engine::GameObject>& parent,
                                                           bool active = true);
    // Has no default for active on purpose of overload choice: with one, InstantiateAsync(parent,
    // true) would match this overload and the one above equally well and fail to compile.
    std::shared_ptr<InstantiateOperation> InstantiateAsync(const std::shared_ptr<engine::GameObject>& parent,
                                                           bool worldPositionStays, bool active);
    std::shared_ptr<InstantiateOperation> InstantiateAsync(const engine::Vector3& position,
                                                           const engine::Quaternion& rotation, bool active = true);
    // The pose decides the placement, so worldPositionStays is not offered.
    std::shared_ptr<InstantiateOperation> InstantiateAsync(const engine::Vector3& position,
                                                           const engine::Quaternion& rotation,
                                                           const std::shared_ptr<engine::GameObject>& parent,
                                                           bool active = true);

    // The clone of a template; null for a null asset or one that is not a
    // scene-object template (the latter with a warning).
    static std::shared_ptr<engine::GameObject> Clone(const std::shared_ptr<engine::Object>& asset,
                                                     bool setPositionAndRotation, const engine::Vector3& position,
                                                     const engine::Quaternion& rotation,
                                                     const std::shared_ptr<engine::GameObject>& parent,
                                                     bool worldPositionStays);

private:
    // Flag false means position and rotation are fillers; flag true means worldPositionStays is.
    std::shared_ptr<engine::GameObject> InstantiateSyncInternal(bool setPositionAndRotation,
                                                                const engine::Vector3& position,
                                                                const engine::Quaternion& rotation,
                                                                const std::shared_ptr<engine::GameObject>& parent,
                                                                bool worldPositionStays);
    std::shared_ptr<InstantiateOperation> InstantiateAsyncInternal(bool setPositionAndRotation,
                                                                   const engine::Vector3& position,
                                                                   const engine::Quaternion& rotation,
                                                                   const std::shared_ptr<engine::GameObject>& parent,
                                                                   bool worldPositionStays, bool active);

    // The object returned by Completed() refers to this member and to the handle, so it must not
    // outlive the handle.
    Event<AssetHandle&> _callback;  // until the provider completes
};

}  // namespace qel
