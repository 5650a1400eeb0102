#include "filesystems/bundle/AssetBundleLoadSubAssetsOperation.h"

#include "core/manifest/AssetInfo.h"
#include "core/manifest/PackageBundle.h"
#include "core/utility/QelLogger.h"
#include "engine/AssetBundle.h"
#include "engine/Type.h"

#include <fmt/format.h>

namespace qel {

AssetBundleLoadSubAssetsOperation::AssetBundleLoadSubAssetsOperation(const PackageBundle& packageBundle, std::shared_ptr<engine::AssetBundle> assetBundle,
       std::shared_ptr<AssetInfo> assetInfo)
    : _packageBundle(&packageBundle), _assetBundle(std::move(assetBundle)), _assetInfo(std::move(assetInfo)) {}

void AssetBundleLoadSubAssetsOperation::InternalStart() { _steps = ESteps::CheckBundle; }

void AssetBundleLoadSubAssetsOperation::InternalUpdate() {
    switch (_steps) {
        case ESteps::None:
        case ESteps::Done:
            return;
        case ESteps::CheckBundle:
            if (!_assetBundle || !_assetBundle->IsLoaded()) {
                _steps = ESteps::Done;
                SetStatus(EOperationStatus::Failed);
                SetError("The bundle " + _packageBundle->BundleName +
                         " has been destroyed due to native engine bugs !");
                return;
            }
            _steps = ESteps::LoadAsset;
            [[fallthrough]];
        case ESteps::LoadAsset: {
            const std::string& path = _assetInfo->AssetPath();
            const engine::Type* type = _assetInfo->AssetType();
            if (IsWaitForAsyncComplete()) Result = _assetBundle->LoadAssetWithSubAssets(path, type);
            else _request = _assetBundle->LoadAssetWithSubAssetsAsync(path, type);
            _steps = ESteps::CheckResult;
            [[fallthrough]];
        }
        case ESteps::CheckResult: {
            if (_request) {
                if (IsWaitForAsyncComplete()) {
                    QelLogger::Warning("Suspend the main thread to load native asset.");
                } else {
                    SetProgress(_request->Progress());
                    if (!_request->IsDone()) return;
                }
                Result = _request->AllAssets();
                _request.reset();
            }
            _steps = ESteps::Done;
            // The engine always hands back an array; an empty one succeeds.
            SetStatus(EOperationStatus::Succeeded);
            return;
        }
    }
}

void AssetBundleLoadSubAssetsOperation::InternalWaitForAsyncComplete() {
    while (!ExecuteWhileDone()) {
    }
    _steps = ESteps::Done;
}

}  // namespace qel
