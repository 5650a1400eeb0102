/*
 * Gives the engine calls for loading one asset by path and type, and the verdict on it. LoadNow
 * stores Result directly, while LoadLater returns a request from which TakeResult stores it later;
 * Finish then judges Result the same way for both.
 */
#include "filesystems/bundle/AssetBundleLoadAssetOperation.h"

#include "engine/runtime/Type.h"

#include <fmt/format.h>

namespace qel {

void AssetBundleLoadAssetOperation::LoadNow() {
    Result = _assetBundle->LoadAsset(_assetInfo->AssetPath(), _assetInfo->AssetType());
}

std::shared_ptr<engine::AssetBundleRequest> AssetBundleLoadAssetOperation::LoadLater() {
    return _assetBundle->LoadAssetAsync(_assetInfo->AssetPath(), _assetInfo->AssetType());
}

void AssetBundleLoadAssetOperation::TakeResult(engine::AssetBundleRequest& request) { Result = request.Asset(); }

// A null Result is the sole sign of failure.
void AssetBundleLoadAssetOperation::Finish() {
    if (Result != nullptr) {
        SetStatus(EOperationStatus::Succeeded);
        return;
    }
    const std::string& path = _assetInfo->AssetPath();
    const engine::Type* type = _assetInfo->AssetType();
    // The type may be null, so its name is read only in the first form; the second prints the word
    // null instead.
    const std::string error =
        type ? fmt::format("Failed to load asset : {0} AssetType : {1} AssetBundle : {2}", path, type->FullName(),
                           _packageBundle->BundleName)
             : "Failed to load asset : " + path + " AssetType : null AssetBundle : " + _packageBundle->BundleName;
    QelLogger::Error(error);
    SetStatus(EOperationStatus::Failed);
    SetError(error);
}

}  // namespace qel
