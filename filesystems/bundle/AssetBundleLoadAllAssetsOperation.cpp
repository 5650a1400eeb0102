#include "filesystems/bundle/AssetBundleLoadAllAssetsOperation.h"

#include "core/manifest/AssetInfo.h"
#include "core/manifest/PackageBundle.h"
#include "core/utility/QelLogger.h"
#include "engine/AssetBundle.h"
#include "engine/Type.h"

#include <fmt/format.h>

namespace qel {

AssetBundleLoadAllAssetsOperation::AssetBundleLoadAllAssetsOperation(const PackageBundle& packageBundle, std::shared_ptr<engine::AssetBundle> assetBundle,
       std::shared_ptr<AssetInfo> assetInfo)
    : _packageBundle(&packageBundle), _assetBundle(std::move(assetBundle)), _assetInfo(std::move(assetInfo)) {}

void AssetBundleLoadAllAssetsOperation::InternalStart() { _steps = ESteps::CheckBundle; }

void AssetBundleLoadAllAssetsOperation::InternalUpdate() {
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
            const engine::Type* type = _assetInfo->AssetType();  // the path is not used for loading
            if (IsWaitForAsyncComplete()) Result = _assetBundle->LoadAllAssets(type);
            else _request = _assetBundle->LoadAllAssetsAsync(type);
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

void AssetBundleLoadAllAssetsOperation::InternalWaitForAsyncComplete() {
    while (!ExecuteWhileDone()) {
    }
    _steps = ESteps::Done;
}

}  // namespace qel
