#include "core/package/UpdatePackageManifestOperation.h"

#include "core/filesystem/IFileSystem.h"
#include "core/manifest/PackageManifest.h"
#include "core/package/PlayModeImpl.h"

namespace qel {

UpdatePackageManifestOperation::UpdatePackageManifestOperation(
    std::shared_ptr<PlayModeImpl> impl, std::string packageVersion, int32_t timeout,
    std::shared_ptr<FSLoadPackageManifestOperation> localLoadOperation)
    : _impl(std::move(impl)),
      _packageVersion(std::move(packageVersion)),
      _timeout(timeout),
      _localLoadOperation(std::move(localLoadOperation)) {}

void UpdatePackageManifestOperation::InternalStart() { _steps = ESteps::CheckParams; }

void UpdatePackageManifestOperation::InternalUpdate() {
    if (_steps == ESteps::None || _steps == ESteps::Done) return;

    if (_steps == ESteps::CheckParams) {
        if (_packageVersion.empty()) {
            _steps = ESteps::Done;
            SetStatus(EOperationStatus::Failed);
            SetError("Package version is null or empty.");
            return;
        }
        _steps = ESteps::CheckActiveManifest;
    }

    if (_steps == ESteps::CheckActiveManifest) {
        const auto& active = _impl->ActiveManifest();
        if (active && active->PackageVersion == _packageVersion) {
            _steps = ESteps::Done;
            SetStatus(EOperationStatus::Succeeded);
            return;
        }
        _steps = ESteps::LoadPackageManifest;
    }

    if (_steps == ESteps::LoadPackageManifest) {
        if (!_loadPackageManifestOp) {
            if (_localLoadOperation) {
                _loadPackageManifestOp = _localLoadOperation;
            } else {
                std::string error;
                _loadPackageManifestOp = _impl->CreateMainManifestLoad(_packageVersion, _timeout, error);
                if (!_loadPackageManifestOp) {
                    _steps = ESteps::Done;
                    SetStatus(EOperationStatus::Failed);
                    SetError(std::move(error));
                    return;
                }
            }
            _loadPackageManifestOp->StartOperation();
            AddChildOperation(_loadPackageManifestOp);
        }
        _loadPackageManifestOp->UpdateOperation();
        if (!_loadPackageManifestOp->IsDone()) return;
        _steps = ESteps::Done;
        if (_loadPackageManifestOp->Status() == EOperationStatus::Succeeded && _loadPackageManifestOp->Manifest) {
            _impl->SetActiveManifest(_loadPackageManifestOp->Manifest);
            SetStatus(EOperationStatus::Succeeded);
        } else {
            SetStatus(EOperationStatus::Failed);
            SetError(_loadPackageManifestOp->Status() == EOperationStatus::Succeeded
                         ? "The manifest load succeeded without a manifest !"
                         : _loadPackageManifestOp->Error());
        }
    }
}

std::string UpdatePackageManifestOperation::InternalGetDesc() const { return "PackageVersion : " + _packageVersion; }

}  // namespace qel
