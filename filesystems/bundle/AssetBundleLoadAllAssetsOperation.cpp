#include "filesystems/bundle/AssetBundleLoadAllAssetsOperation.h"

namespace qel {

// The path is not used for loading: the whole bundle is.
void AssetBundleLoadAllAssetsOperation::LoadNow() { Result = _assetBundle->LoadAllAssets(_assetInfo->AssetType()); }

std::shared_ptr<engine::AssetBundleRequest> AssetBundleLoadAllAssetsOperation::LoadLater() {
    return _assetBundle->LoadAllAssetsAsync(_assetInfo->AssetType());
}

void AssetBundleLoadAllAssetsOperation::TakeResult(engine::AssetBundleRequest& request) {
    Result = request.AllAssets();
}

// The engine always hands back an array; an empty one succeeds.
void AssetBundleLoadAllAssetsOperation::Finish() { SetStatus(EOperationStatus::Succeeded); }

}  // namespace qel
