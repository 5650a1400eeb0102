/*
 * Fits the sub-asset calls of an engine bundle into AssetBundleLoadOperationBase, using
 * FSLoadSubAssetsOperation as the operation's base.
 */
#pragma once
// Loads an asset with its sub-assets from an engine bundle for one request.

#include "core/filesystem/FSLoadSubAssetsOperation.h"
#include "filesystems/bundle/AssetBundleLoadOperationBase.h"

#include <memory>

namespace qel {

class AssetBundleLoadSubAssetsOperation : public AssetBundleLoadOperationBase<FSLoadSubAssetsOperation> {
public:
    // The two shared pointers are taken by value and moved on, so the caller's own references stay
    // intact; the bundle record passes by reference, without ownership.
    AssetBundleLoadSubAssetsOperation(const PackageBundle& packageBundle,
                                      std::shared_ptr<engine::AssetBundle> assetBundle,
                                      std::shared_ptr<AssetInfo> assetInfo)
        : AssetBundleLoadOperationBase(packageBundle, std::move(assetBundle), std::move(assetInfo)) {}

protected:
    void LoadNow() override;
    std::shared_ptr<engine::AssetBundleRequest> LoadLater() override;
    void TakeResult(engine::AssetBundleRequest& request) override;
    void Finish() override;
};

}  // namespace qel
