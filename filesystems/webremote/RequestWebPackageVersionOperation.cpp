#include "filesystems/webremote/RequestWebPackageVersionOperation.h"

#include "core/filesystem/IRemoteServices.h"
#include "core/utility/PackageVersionRule.h"
#include "core/utility/QelAssetSettingsData.h"
#include "core/web/FailedRequestCounter.h"
#include "core/web/NativeWebTextRequestOperation.h"
#include "filesystems/cache/CacheManifestFileHelper.h"

#include <utility>

namespace qel {

RequestWebPackageVersionOperation::RequestWebPackageVersionOperation(std::shared_ptr<IRemoteServices> remoteServices,
                                                                     std::string packageName, bool appendTimeTicks,
                                                                     int32_t timeout)
    : _remoteServices(std::move(remoteServices)),
      _packageName(std::move(packageName)),
      _appendTimeTicks(appendTimeTicks),
      _timeout(timeout) {}

void RequestWebPackageVersionOperation::Fail(std::string error) {
    SetStatus(EOperationStatus::Failed);
    SetError(std::move(error));
}

std::string RequestWebPackageVersionOperation::GetRequestURL(const std::string& fileName) {
    std::string url = _requestCount % 2 == 0 ? _remoteServices->GetRemoteMainURL(fileName)
                                             : _remoteServices->GetRemoteFallbackURL(fileName);
    // A unique URL gets past every cache between us and the server.
    if (_appendTimeTicks) url = CacheManifestFileHelper::AppendTimeTicks(url, CacheManifestFileHelper::UtcNowTicks());
    return url;
}

void RequestWebPackageVersionOperation::InternalStart() {
    _requestCount = FailedRequestCounter::GetRequestFailedCount(_packageName, EventName);
    _steps = ESteps::RequestPackageVersion;
}

void RequestWebPackageVersionOperation::InternalUpdate() {
    switch (_steps) {
        case ESteps::None:
        case ESteps::Done: return;
        case ESteps::RequestPackageVersion: {
            if (!_webTextRequestOp) {
                if (!_remoteServices) {
                    _steps = ESteps::Done;
                    Fail("The IRemoteServices is null !");
                    return;
                }
                const std::string url = GetRequestURL(QelAssetSettingsData::GetPackageVersionFileName(_packageName));
                _webTextRequestOp = std::make_shared<NativeWebTextRequestOperation>(url, _timeout);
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
            // The text names files and URLs next: one rule in every play mode.
            // A malformed text is the server's content, not a failed request,
            // so it does not switch servers.
            const std::string& text = _webTextRequestOp->Result();
            if (PackageVersionRule::Trim(text).empty()) {
                Fail("Web package version file content is empty !");
                return;
            }
            auto version = PackageVersionRule::Normalize(text);
            if (!version) {
                Fail("Web package version file content is invalid !");
                return;
            }
            PackageVersion = std::move(*version);
            SetStatus(EOperationStatus::Succeeded);
            return;
        }
    }
}

}  // namespace qel
