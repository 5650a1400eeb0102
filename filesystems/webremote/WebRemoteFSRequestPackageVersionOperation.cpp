/*
 * Wraps a single child operation that requests the package version and copies its outcome into
 * this one. InternalStart arms the step, and each InternalUpdate then drives the child until it is
 * done. The weakly held file system is needed only while the child is being created, to supply the
 * remote services and the package name.
 */
#include "filesystems/webremote/WebRemoteFSRequestPackageVersionOperation.h"

#include "filesystems/webremote/DefaultWebRemoteFileSystem.h"
#include "filesystems/webremote/RequestWebPackageVersionOperation.h"

namespace qel {

WebRemoteFSRequestPackageVersionOperation::WebRemoteFSRequestPackageVersionOperation(
    const std::shared_ptr<DefaultWebRemoteFileSystem>& fileSystem, bool appendTimeTicks, int32_t timeout)
    : _fileSystem(fileSystem), _appendTimeTicks(appendTimeTicks), _timeout(timeout) {}

void WebRemoteFSRequestPackageVersionOperation::InternalStart() { _steps = ESteps::RequestPackageVersion; }

void WebRemoteFSRequestPackageVersionOperation::InternalUpdate() {
    // Covers both ends: updates before InternalStart and updates after Done change nothing.
    if (_steps != ESteps::RequestPackageVersion) return;
    // Runs once; a file system that is gone by now ends the operation before any child exists.
    if (!_requestWebPackageVersionOp) {
        const auto fileSystem = _fileSystem.lock();
        if (!fileSystem) {
            _steps = ESteps::Done;
            SetStatus(EOperationStatus::Failed);
            SetError("The web remote file system is destroyed !");
            return;
        }
        _requestWebPackageVersionOp = std::make_shared<RequestWebPackageVersionOperation>(
            fileSystem->RemoteServices(), fileSystem->PackageName(), _appendTimeTicks, _timeout);
        _requestWebPackageVersionOp->StartOperation();
        AddChildOperation(_requestWebPackageVersionOp);
    }
    _requestWebPackageVersionOp->UpdateOperation();
    SetProgress(_requestWebPackageVersionOp->Progress());
    if (!_requestWebPackageVersionOp->IsDone()) return;
    // Both outcomes are final, so the step closes before the child's status decides between
    // version and error.
    _steps = ESteps::Done;
    if (_requestWebPackageVersionOp->Status() == EOperationStatus::Succeeded) {
        PackageVersion = _requestWebPackageVersionOp->PackageVersion;
        SetStatus(EOperationStatus::Succeeded);
    } else {
        SetStatus(EOperationStatus::Failed);
        SetError(_requestWebPackageVersionOp->Error());
    }
}

}  // namespace qel
