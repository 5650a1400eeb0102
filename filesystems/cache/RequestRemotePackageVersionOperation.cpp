/*
 * Asks the content server for a package's current version text and publishes it in PackageVersion
 * once it passes the version rule. InternalStart reads the failure count, the first update turns
 * it into a URL and starts a text request, and later updates poll that request until it ends. A
 * failed request is recorded under EventName, which is how one operation influences the server the
 * next one picks.
 */
#include "filesystems/cache/RequestRemotePackageVersionOperation.h"

#include "core/filesystem/IRemoteServices.h"
#include "core/utility/PackageVersionRule.h"
#include "core/utility/QelAssetSettingsData.h"
#include "core/web/FailedRequestCounter.h"
#include "core/web/NativeWebTextRequestOperation.h"
#include "filesystems/cache/CacheManifestFileHelper.h"
#include "filesystems/cache/DefaultCacheFileSystem.h"

namespace qel {

RequestRemotePackageVersionOperation::RequestRemotePackageVersionOperation(
    std::shared_ptr<DefaultCacheFileSystem> fileSystem, bool appendTimeTicks, int32_t timeout)
    : _fileSystem(fileSystem), _appendTimeTicks(appendTimeTicks), _timeout(timeout) {}

// Leaves _steps alone, so each caller sets Done itself.
void RequestRemotePackageVersionOperation::Fail(std::string error) {
    SetStatus(EOperationStatus::Failed);
    SetError(std::move(error));
}

// The count is read once, so the choice of server stays fixed for this operation. With the file
// system gone it stays 0, and the first update reports the failure.
void RequestRemotePackageVersionOperation::InternalStart() {
    if (const auto fileSystem = _fileSystem.lock())
        _requestCount = FailedRequestCounter::GetRequestFailedCount(fileSystem->PackageName(), EventName);
    _steps = ESteps::RequestPackageVersion;
}

void RequestRemotePackageVersionOperation::InternalUpdate() {
    switch (_steps) {
        case ESteps::None:
        case ESteps::Done: return;
        case ESteps::RequestPackageVersion: {
            const auto fileSystem = _fileSystem.lock();
            if (!fileSystem) {
                _steps = ESteps::Done;
                Fail("The cache file system is destroyed !");
                return;
            }
            // Entered on the first update only; afterwards the request exists and is just polled.
            if (!_webTextRequestOp) {
                const auto& services = fileSystem->RemoteServices();
                if (!services) {
                    _steps = ESteps::Done;
                    Fail("The IRemoteServices is null !");
                    return;
                }
                const std::string fileName = QelAssetSettingsData::GetPackageVersionFileName(fileSystem->PackageName());
                // No failures so far selects the main URL, one the fallback, two the main URL
                // again.
                std::string url = _requestCount % 2 == 0 ? services->GetRemoteMainURL(fileName)
                                                         : services->GetRemoteFallbackURL(fileName);
                // A unique URL gets past every cache between us and the server.
                if (_appendTimeTicks)
                    url = CacheManifestFileHelper::AppendTimeTicks(url, CacheManifestFileHelper::UtcNowTicks());
                _webTextRequestOp = std::make_shared<NativeWebTextRequestOperation>(url, _timeout);
                _webTextRequestOp->StartOperation();
                AddChildOperation(_webTextRequestOp);
            }
            // The parent drives its child by hand, so the request advances only as this operation
            // is updated.
            _webTextRequestOp->UpdateOperation();
            SetProgress(_webTextRequestOp->Progress());
            if (!_webTextRequestOp->IsDone()) return;
            if (_webTextRequestOp->Status() != EOperationStatus::Succeeded) {
                // Recorded before the operation ends, so that a retry started in response already
                // sees the new count and turns to the other server.
                FailedRequestCounter::RecordRequestFailed(fileSystem->PackageName(), EventName);
                _steps = ESteps::Done;
                Fail(_webTextRequestOp->Error());
                return;
            }
            const std::string& text = _webTextRequestOp->Result();
            // The text names files and URLs next: trimmed, then held to the
            // one version rule. A malformed text is the server's content,
            // not a failed request, so it does not switch servers.
            if (PackageVersionRule::Trim(text).empty()) {
                _steps = ESteps::Done;
                Fail("Remote package version file content is empty !");
                return;
            }
            // Normalize yields no value for a text that breaks the rule. PackageVersion is written
            // only after this check and stays untouched on any failure.
            auto version = PackageVersionRule::Normalize(text);
            if (!version) {
                _steps = ESteps::Done;
                Fail("Remote package version file content is invalid !");
                return;
            }
            PackageVersion = std::move(*version);
            _steps = ESteps::Done;
            SetStatus(EOperationStatus::Succeeded);
            return;
        }
    }
}

}  // namespace qel
