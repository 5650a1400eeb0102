#include "filesystems/webremote/RequestWebPackageHashOperation.h"

#include "core/filesystem/IRemoteServices.h"
#include "core/utility/QelAssetSettingsData.h"
#include "core/web/FailedRequestCounter.h"
#include "core/web/NativeWebTextRequestOperation.h"
#include "filesystems/cache/CacheManifestFileHelper.h"

#include <utility>

namespace qel {

RequestWebPackageHashOperation::RequestWebPackageHashOperation(std::shared_ptr<IRemoteServices> remoteServices,
                                                               std::string packageName, std::string packageVersion,
                                                               int32_t timeout)
    : _remoteServices(std::move(remoteServices)),
      _packageName(std::move(packageName)),
      _packageVersion(std::move(packageVersion)),
      _timeout(timeout) {}

void RequestWebPackageHashOperation::Fail(std::string error) {
    SetStatus(EOperationStatus::Failed);
    SetError(std::move(error));
}

void RequestWebPackageHashOperation::InternalStart() {
    _requestCount = FailedRequestCounter::GetRequestFailedCount(_packageName, EventName);
    _steps = ESteps::RequestPackageHash;
}

void RequestWebPackageHashOperation::InternalUpdate() {
    switch (_steps) {
        case ESteps::None:
        case ESteps::Done: return;
        case ESteps::RequestPackageHash: {
            if (!_webTextRequestOp) {
                if (!_remoteServices) {
                    _steps = ESteps::Done;
                    Fail("The IRemoteServices is null !");
                    return;
                }
                const std::string fileName =
                    QelAssetSettingsData::GetPackageHashFileName(_packageName, _packageVersion);
                const std::string url = _requestCount % 2 == 0 ? _remoteServices->GetRemoteMainURL(fileName)
                                                               : _remoteServices->GetRemoteFallbackURL(fileName);
                _webTextRequestOp = std::make_shared<NativeWebTextRequestOperation>(
                    url, _timeout, static_cast<uint64_t>(CacheManifestFileHelper::HashFileMaxBytes));
                _webTextRequestOp->StartOperation();
                AddChildOperation(_webTextRequestOp);
            }
            _webTextRequestOp->UpdateOperation();
            SetProgress(_webTextRequestOp->Progress());
            if (!_webTextRequestOp->IsDone()) return;
            _steps = ESteps::Done;
            if (_webTextRequestOp->Status() != EOperationStatus::Succeeded) {
                FailedRequestCounter::RecordRequestFailed(_packageName, EventName);
                Fail(_webTextRequestOp->Error());
                return;
            }
            PackageHash = _webTextRequestOp->Result();
            if (PackageHash.empty()) {
                Fail("Web package hash file content is empty !");
                return;
            }
            SetStatus(EOperationStatus::Succeeded);
            return;
        }
    }
}

}  // namespace qel
