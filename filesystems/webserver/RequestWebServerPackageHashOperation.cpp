/*
 * Downloads the hash text for one package version by polling a child web request. The first update
 * builds the URL and creates the child, later updates drive that same child, and the update that
 * finds it done turns its text or error into this operation's outcome. _steps gates the work, so
 * an update before the start or after the end does nothing.
 */
#include "filesystems/webserver/RequestWebServerPackageHashOperation.h"

#include "core/web/NativeWebTextRequestOperation.h"
#include "filesystems/cache/CacheManifestFileHelper.h"
#include "filesystems/webserver/DefaultWebServerFileSystem.h"

#include <utility>

namespace qel {

RequestWebServerPackageHashOperation::RequestWebServerPackageHashOperation(
    const std::shared_ptr<DefaultWebServerFileSystem>& fileSystem, std::string packageVersion, int32_t timeout)
    : _fileSystem(fileSystem), _packageVersion(std::move(packageVersion)), _timeout(timeout) {}

void RequestWebServerPackageHashOperation::Fail(std::string error) {
    SetStatus(EOperationStatus::Failed);
    SetError(std::move(error));
}

void RequestWebServerPackageHashOperation::InternalStart() { _steps = ESteps::RequestPackageHash; }

void RequestWebServerPackageHashOperation::InternalUpdate() {
    if (_steps != ESteps::RequestPackageHash) return;
    // A null child marks the first update. The file system is needed only to build the URL, so its
    // loss after this block no longer fails the operation.
    if (!_webTextRequestOp) {
        const auto fileSystem = _fileSystem.lock();
        if (!fileSystem) {
            _steps = ESteps::Done;
            Fail("The web server file system is destroyed !");
            return;
        }
        const std::string url = fileSystem->ConvertToRequestURL(fileSystem->GetWebPackageHashFilePath(_packageVersion));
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
        Fail(_webTextRequestOp->Error());
        return;
    }
    PackageHash = _webTextRequestOp->Result();
    // A request can succeed with an empty body, which would give a manifest nothing to be checked
    // against, so it counts as a failure.
    if (PackageHash.empty()) {
        Fail("Web server package hash file content is empty !");
        return;
    }
    SetStatus(EOperationStatus::Succeeded);
}

}  // namespace qel
