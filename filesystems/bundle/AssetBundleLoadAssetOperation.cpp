#include "filesystems/bundle/AssetBundleLoadAssetOperation.h"

#include "core/manifest/AssetInfo.h"
#include "core/manifest/PackageBundle.h"
#include "core/utility/QelLogger.h"
#include "engine/AssetBundle.h"
#include "engine/Type.h"

#include <fmt/format.h>

namespace qel {

AssetBundleLoadAssetOperation::AssetBundleLoadAssetOperation(const PackageBundle& packageBundle, std::shared_ptr<engine::AssetBundle> assetBundle,
       std::shared_ptr<AssetInfo> assetInfo)
    : _packageBundle(&packageBundle), _assetBundle(std::move(assetBundle)), _assetInfo(std::move(assetInfo)) {}

void AssetBundleLoadAssetOperation::InternalStart() { _steps = ESteps::CheckBundle; }

void AssetBundleLoadAssetOperation::InternalUpdate() {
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
            if (IsWaitForAsyncComplete()) Result = _assetBundle->LoadAsset(path, type);
            else _request = _assetBundle->LoadAssetAsync(path, type);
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
                Result = _request->Asset();
                _request.reset();
            }
            _steps = ESteps::Done;
            if (Result != nullptr) {
                SetStatus(EOperationStatus::Succeeded);
                return;
            }
            const std::string& path = _assetInfo->AssetPath();
            const engine::Type* type = _assetInfo->AssetType();
            const std::string error =
                type ? fmt::format("Failed to load asset : {0} AssetType : {1} AssetBundle : {2}", path, type->FullName(),
                                   _packageBundle->BundleName)
                     : "Failed to load asset : " + path + " AssetType : null AssetBundle : " + _packageBundle->BundleName;
            QelLogger::Error(error);
            SetStatus(EOperationStatus::Failed);
            SetError(error);
            return;
        }
    }
}

void AssetBundleLoadAssetOperation::InternalWaitForAsyncComplete() {
    while (!ExecuteWhileDone()) {
    }
    _steps = ESteps::Done;
}

}  // namespace qel
