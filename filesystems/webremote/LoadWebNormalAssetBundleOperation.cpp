#include "filesystems/webremote/LoadWebNormalAssetBundleOperation.h"

#include "core/web/NativeAssetBundleRequestOperation.h"

#include <utility>

namespace qel {

LoadWebNormalAssetBundleOperation::LoadWebNormalAssetBundleOperation(const PackageBundle& bundle,
                                                                     DownloadFileOptions options,
                                                                     bool disableNativeWebCache)
    : LoadWebAssetBundleOperation(bundle, std::move(options)), _disableNativeWebCache(disableNativeWebCache) {}

void LoadWebNormalAssetBundleOperation::InternalStart() { _steps = ESteps::CreateRequest; }

void LoadWebNormalAssetBundleOperation::InternalUpdate() {
    switch (_steps) {
        case ESteps::None:
        case ESteps::Done: return;
        case ESteps::CreateRequest:
            // The attempt before is over: it leaves the children with its transfer.
            if (_nativeAssetBundleRequestOp) RemoveChildOperation(_nativeAssetBundleRequestOp);
            _nativeAssetBundleRequestOp =
                std::make_shared<NativeAssetBundleRequestOperation>(_bundle, _disableNativeWebCache, NextRequestURL());
            _nativeAssetBundleRequestOp->StartOperation();
            AddChildOperation(_nativeAssetBundleRequestOp);
            _steps = ESteps::CheckRequest;
            [[fallthrough]];
        case ESteps::CheckRequest: {
            auto& request = *_nativeAssetBundleRequestOp;
            request.UpdateOperation();
            SetProgress(request.Progress());
            DownloadedBytes = request.DownloadedBytes();
            DownloadProgress = request.DownloadProgress();
            if (!request.IsDone()) return;
            if (request.Status() == EOperationStatus::Succeeded) {
                Result = request.Result();
                _steps = ESteps::Done;
                SetStatus(EOperationStatus::Succeeded);
                return;
            }
            if (!CanTryAgain(request)) {
                _steps = ESteps::Done;
                Fail(request.Error());
                return;
            }
            _steps = ESteps::TryAgain;
            return;
        }
        case ESteps::TryAgain:
            if (TryAgainElapsed()) _steps = ESteps::CreateRequest;
            return;
    }
}

}  // namespace qel
