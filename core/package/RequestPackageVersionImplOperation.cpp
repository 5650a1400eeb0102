/*
 * Forwards a version request to the play mode's main file system and copies the outcome. The first
 * update creates and starts the file system's own operation; that update and later ones poll it
 * until it is done. Then either its version or its error is taken over, so a failure leaves the
 * version empty.
 */
#include "core/package/RequestPackageVersionImplOperation.h"

#include "core/filesystem/IFileSystem.h"
#include "core/package/PlayModeImpl.h"

namespace qel {

RequestPackageVersionImplOperation::RequestPackageVersionImplOperation(std::shared_ptr<PlayModeImpl> impl,
                                                                       bool appendTimeTicks, int32_t timeout)
    : _impl(std::move(impl)), _appendTimeTicks(appendTimeTicks), _timeout(timeout) {}

void RequestPackageVersionImplOperation::InternalStart() { _steps = ESteps::RequestPackageVersion; }

void RequestPackageVersionImplOperation::InternalUpdate() {
    if (_steps == ESteps::None || _steps == ESteps::Done) return;

    if (_steps == ESteps::RequestPackageVersion) {
        if (!_requestPackageVersionOp) {
            // Looked up at the first update, not at construction, so file systems added in between
            // count.
            const auto mainFileSystem = _impl->GetMainFileSystem();
            if (!mainFileSystem) {
                _steps = ESteps::Done;
                SetStatus(EOperationStatus::Failed);
                SetError("The package has no file system to request the version from !");
                return;
            }
            _requestPackageVersionOp = mainFileSystem->RequestPackageVersionAsync(_appendTimeTicks, _timeout);
            if (!_requestPackageVersionOp) {
                _steps = ESteps::Done;
                SetStatus(EOperationStatus::Failed);
                SetError("The file system gave no version request operation !");
                return;
            }
            _requestPackageVersionOp->StartOperation();
            // Made a child and stepped by hand below, so a request that ends at once also
            // completes this operation in the same update.
            AddChildOperation(_requestPackageVersionOp);
        }
        _requestPackageVersionOp->UpdateOperation();
        if (!_requestPackageVersionOp->IsDone()) return;
        _steps = ESteps::Done;
        if (_requestPackageVersionOp->Status() == EOperationStatus::Succeeded) {
            // Written before the status, so whoever sees Succeeded also finds the version.
            SetPackageVersion(_requestPackageVersionOp->PackageVersion);
            SetStatus(EOperationStatus::Succeeded);
        } else {
            SetStatus(EOperationStatus::Failed);
            SetError(_requestPackageVersionOp->Error());
        }
    }
}

}  // namespace qel
