/*
 * Tears a package down in steps, choosing the route from its initialisation status and whether a
 * manifest is loaded. Only the unload step can span several updates; the others run straight
 * through in one. A failed unload ends the operation before the destroy step, so the package is
 * not destroyed then.
 */
#include "core/package/DestroyOperation.h"

#include "core/operations/OperationSystem.h"
#include "core/package/ResourcePackage.h"
#include "core/resource/UnloadAllAssetsOperation.h"

namespace qel {

DestroyOperation::DestroyOperation(std::shared_ptr<ResourcePackage> resourcePackage, UnloadAllAssetsOptions options)
    : _resourcePackage(std::move(resourcePackage)), _options(options) {}

void DestroyOperation::InternalStart() {
    _packageVersion = _resourcePackage->GetPackageVersion();
    _steps = ESteps::CheckInitStatus;
}

void DestroyOperation::InternalUpdate() {
    if (_steps == ESteps::None || _steps == ESteps::Done) return;

    if (_steps == ESteps::CheckInitStatus) {
        switch (_resourcePackage->InitializeStatus()) {
            case EOperationStatus::Processing:
                _steps = ESteps::Done;
                SetStatus(EOperationStatus::Failed);
                SetError("The Package is initializing ! Please try to destroy the package again later.");
                return;
            case EOperationStatus::Succeeded:
                // Without a loaded manifest the unload step is skipped.
                _steps = _resourcePackage->IsManifestLoaded() ? ESteps::UnloadAllAssets : ESteps::DestroyPackage;
                break;
            // Any status other than Processing or Succeeded, such as a failed initialisation, goes
            // straight to the destroy.
            default: _steps = ESteps::DestroyPackage; break;
        }
    }

    if (_steps == ESteps::UnloadAllAssets) {
        // Null only on the first pass through this step; later updates poll the same unload
        // instead of requesting another.
        if (!_unloadAllAssetsOp) {
            // Already started in the scheduler under the package's name by the package.
            _unloadAllAssetsOp = _resourcePackage->UnloadAllAssetsAsync(_options);
            AddChildOperation(_unloadAllAssetsOp);
        }
        _unloadAllAssetsOp->UpdateOperation();
        if (!_unloadAllAssetsOp->IsDone()) return;
        if (_unloadAllAssetsOp->Status() != EOperationStatus::Succeeded) {
            _steps = ESteps::Done;
            SetStatus(EOperationStatus::Failed);
            SetError(_unloadAllAssetsOp->Error());
            return;
        }
        _steps = ESteps::DestroyPackage;
    }

    if (_steps == ESteps::DestroyPackage) {
        // Reached only with the unload succeeded or skipped. The strong reference held here keeps
        // the package object alive, so its name can still be read for the call that follows.
        _resourcePackage->DestroyPackage();
        OperationSystem::ClearPackageOperation(_resourcePackage->PackageName);
        _steps = ESteps::Done;
        SetStatus(EOperationStatus::Succeeded);
    }
}

std::string DestroyOperation::InternalGetDesc() const { return "PackageVersion : " + _packageVersion; }

}  // namespace qel
