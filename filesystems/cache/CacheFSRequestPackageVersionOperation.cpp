/*
 * Runs a child operation to its end and passes its outcome on. The first update after
 * InternalStart creates and starts the child, and each further one drives it until it is done.
 * Then either its version and success, or its error and failure, are copied here.
 */
#include "filesystems/cache/CacheFSRequestPackageVersionOperation.h"

#include "filesystems/cache/DefaultCacheFileSystem.h"
#include "filesystems/cache/RequestRemotePackageVersionOperation.h"

namespace qel {

CacheFSRequestPackageVersionOperation::CacheFSRequestPackageVersionOperation(
    std::shared_ptr<DefaultCacheFileSystem> fileSystem, bool appendTimeTicks, int32_t timeout)
    : _fileSystem(fileSystem), _appendTimeTicks(appendTimeTicks), _timeout(timeout) {}

void CacheFSRequestPackageVersionOperation::InternalStart() { _steps = ESteps::GetPackageVersion; }

void CacheFSRequestPackageVersionOperation::InternalUpdate() {
    switch (_steps) {
        case ESteps::None:
        case ESteps::Done: return;
        case ESteps::GetPackageVersion:
            // The pointer doubles as the "already created" flag, so the child is made and started
            // once and gets its first update in the same pass.
            if (!_requestRemotePackageVersionOp) {
                _requestRemotePackageVersionOp = std::make_shared<RequestRemotePackageVersionOperation>(
                    _fileSystem.lock(), _appendTimeTicks, _timeout);
                _requestRemotePackageVersionOp->StartOperation();
                AddChildOperation(_requestRemotePackageVersionOp);
            }
            _requestRemotePackageVersionOp->UpdateOperation();
            SetProgress(_requestRemotePackageVersionOp->Progress());
            if (!_requestRemotePackageVersionOp->IsDone()) return;
            // Set before the outcome is read, so success and failure alike end the polling and a
            // later update returns at once.
            _steps = ESteps::Done;
            if (_requestRemotePackageVersionOp->Status() == EOperationStatus::Succeeded) {
                PackageVersion = _requestRemotePackageVersionOp->PackageVersion;
                SetStatus(EOperationStatus::Succeeded);
            } else {
                SetStatus(EOperationStatus::Failed);
                SetError(_requestRemotePackageVersionOp->Error());
            }
            return;
    }
}

}  // namespace qel
