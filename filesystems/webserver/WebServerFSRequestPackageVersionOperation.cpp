/*
 * Answers a version request by delegating to one child operation that downloads and checks the
 * version text. This class does no checking of its own: it mirrors the child's progress, then
 * copies either its version or its error.
 */
#include "filesystems/webserver/WebServerFSRequestPackageVersionOperation.h"

#include "filesystems/webserver/DefaultWebServerFileSystem.h"
#include "filesystems/webserver/RequestWebServerPackageVersionOperation.h"

namespace qel {

WebServerFSRequestPackageVersionOperation::WebServerFSRequestPackageVersionOperation(
    const std::shared_ptr<DefaultWebServerFileSystem>& fileSystem, int32_t timeout)
    : _fileSystem(fileSystem), _timeout(timeout) {}

void WebServerFSRequestPackageVersionOperation::InternalStart() { _steps = ESteps::RequestPackageVersion; }

void WebServerFSRequestPackageVersionOperation::InternalUpdate() {
    if (_steps != ESteps::RequestPackageVersion) return;
    if (!_requestWebPackageVersionOp) {
        // The lock lasts only for this block, so waiting on the child does not make this operation
        // keep the file system alive.
        const auto fileSystem = _fileSystem.lock();
        if (!fileSystem) {
            _steps = ESteps::Done;
            SetStatus(EOperationStatus::Failed);
            SetError("The web server file system is destroyed !");
            return;
        }
        _requestWebPackageVersionOp = std::make_shared<RequestWebServerPackageVersionOperation>(fileSystem, _timeout);
        _requestWebPackageVersionOp->StartOperation();
        AddChildOperation(_requestWebPackageVersionOp);
    }
    // Also runs in the update that created the child, so the request gets its first turn without a
    // delay.
    _requestWebPackageVersionOp->UpdateOperation();
    SetProgress(_requestWebPackageVersionOp->Progress());
    if (!_requestWebPackageVersionOp->IsDone()) return;
    _steps = ESteps::Done;
    if (_requestWebPackageVersionOp->Status() == EOperationStatus::Succeeded) {
        // Already normalized by the child, so it is copied as it stands. The failure branch leaves
        // PackageVersion untouched.
        PackageVersion = _requestWebPackageVersionOp->PackageVersion;
        SetStatus(EOperationStatus::Succeeded);
    } else {
        SetStatus(EOperationStatus::Failed);
        SetError(_requestWebPackageVersionOp->Error());
    }
}

}  // namespace qel
