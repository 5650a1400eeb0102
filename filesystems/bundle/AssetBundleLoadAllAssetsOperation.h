/*
 * Supplies the whole-bundle engine calls to the step machine in AssetBundleLoadOperationBase,
 * which chooses between LoadNow and LoadLater and calls Finish last.
 */
#pragma once
// Loads every asset (of the requested type) from an engine bundle for one request.

#include "core/filesystem/FSLoadAllAssetsOperation.h"
#include "filesystems/bundle/AssetBundleLoadOperationBase.h"

#include <memory>

namespace qel {

class AssetBundleLoadAllAssetsOperation : public AssetBundleLoadOperationBase<FSLoadAllAssetsOperation> {
public:
    AssetBundleLoadAllAssetsOperation(const PackageBundle& packageBundle,
                                      std::shared_ptr<engine::AssetBundle> assetBundle,
                                      std::shared_ptr<AssetInfo> assetInfo)
        : AssetBundleLoadOperationBase(packageBundle, std::move(assetBundle), std::move(assetInfo)) {}

protected:
    void LoadNow() override;
    std::shared_ptr<engine::AssetBundleRequest> LoadLater() override;
    // Used only after LoadLater, when the request is done or a wait forces it; LoadNow writes
    // Result itself.
    void TakeResult(engine::AssetBundleRequest& request) override;
    void Finish() override;
};

}  // namespace qel
