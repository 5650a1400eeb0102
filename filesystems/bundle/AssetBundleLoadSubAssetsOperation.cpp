/*
 * LoadNow fills Result in the call itself, while LoadLater returns a request whose assets
 * TakeResult moves into Result later; both paths ask the bundle by the same asset path and type.
 */
#include "filesystems/bundle/AssetBundleLoadSubAssetsOperation.h"

namespace qel {

void AssetBundleLoadSubAssetsOperation::LoadNow() {
    Result = _assetBundle->LoadAssetWithSubAssets(_assetInfo->AssetPath(), _assetInfo->AssetType());
}

std::shared_ptr<engine::AssetBundleRequest> AssetBundleLoadSubAssetsOperation::LoadLater() {
    return _assetBundle->LoadAssetWithSubAssetsAsync(_assetInfo->AssetPath(), _assetInfo->AssetType());
}

// Overwrites Result with the request's whole array.
void AssetBundleLoadSubAssetsOperation::TakeResult(engine::AssetBundleRequest& request) {
    Result = request.AllAssets();
}

// The engine always hands back an array; an empty one succeeds.
void AssetBundleLoadSubAssetsOperation::Finish() { SetStatus(EOperationStatus::Succeeded); }

}  // namespace qel
