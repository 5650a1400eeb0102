#include "core/resource/LoadBundleFileOperation.h"

#include "core/filesystem/BundleResult.h"
#include "core/filesystem/FSLoadBundleOperation.h"
#include "core/manifest/PackageBundle.h"
#include "core/manifest/PackageManifest.h"
#include "core/resource/PackageResourceManager.h"
#include "core/resource/ProviderOperation.h"

#include <stdexcept>

namespace qel {

LoadBundleFileOperation::LoadBundleFileOperation(const std::shared_ptr<PackageResourceManager>& manager,
                                                 BundleInfo bundleInfo)
    : _resManager(manager), _targetBundleInfo(std::move(bundleInfo)) {
    _providers.reserve(100);
    _removeList.reserve(100);
}

const std::string& LoadBundleFileOperation::BundleName() const { return _targetBundleInfo.Bundle().BundleName; }

void LoadBundleFileOperation::AddProvider(const std::shared_ptr<ProviderOperation>& provider) {
    for (const auto& listed : _providers)
        if (listed.lock() == provider) return;
    _providers.push_back(provider);
}

void LoadBundleFileOperation::InternalStart() { _steps = ESteps::CheckConcurrency; }

void LoadBundleFileOperation::InternalUpdate() {
    const auto manager = _resManager.lock();
    switch (_steps) {
        case ESteps::None:
        case ESteps::Done: return;
        case ESteps::CheckConcurrency:
            // A synchronous wait passes the gate even when it is full.
            if (!IsWaitForAsyncComplete() && manager && manager->BundleLoadingIsBusy()) return;
            _steps = ESteps::LoadBundleFile;
            [[fallthrough]];
        case ESteps::LoadBundleFile: {
            try {
                if (!_loadBundleOp) {
                    if (manager) {
                        manager->BeginBundleLoading();
                        _holdsLoadingSlot = true;
                    }
                    _loadBundleOp = _targetBundleInfo.LoadBundleFile();
                    _loadBundleOp->StartOperation();
                    AddChildOperation(_loadBundleOp);
                }
                if (IsWaitForAsyncComplete()) _loadBundleOp->WaitForAsyncComplete();
                _loadBundleOp->UpdateOperation();
            } catch (...) {
                // The caller fails us with the text; a loader left in this
                // step could never be destroyed and would keep its place.
                _steps = ESteps::Done;
                ReleaseLoadingSlot();
                throw;
            }
            _downloadProgress = _loadBundleOp->DownloadProgress;
            _downloadedBytes = _loadBundleOp->DownloadedBytes;
            if (!_loadBundleOp->IsDone()) return;
            _steps = ESteps::Done;
            if (_loadBundleOp->Status() == EOperationStatus::Succeeded) {
                if (!_loadBundleOp->Result) {
                    SetStatus(EOperationStatus::Failed);
                    SetError("The bundle loader result is null ! " + BundleName());
                } else {
                    _result = _loadBundleOp->Result;
                    SetStatus(EOperationStatus::Succeeded);
                }
            } else {
                SetStatus(EOperationStatus::Failed);
                SetError(_loadBundleOp->Error());
            }
            ReleaseLoadingSlot();
            return;
        }
    }
}

void LoadBundleFileOperation::ReleaseLoadingSlot() {
    if (!_holdsLoadingSlot) return;
    _holdsLoadingSlot = false;
    if (const auto manager = _resManager.lock()) manager->EndBundleLoading();
}

void LoadBundleFileOperation::InternalAbort() {
    // Aborted with its parent: the file load (a child) is aborted too, so
    // the place it held is free and the loader may be destroyed.
    _steps = ESteps::Done;
    ReleaseLoadingSlot();
}

void LoadBundleFileOperation::InternalWaitForAsyncComplete() {
    while (!ExecuteWhileDone()) {}
    _steps = ESteps::Done;
    ReleaseLoadingSlot();  // the wait's guard may have failed us mid-load
}

std::string LoadBundleFileOperation::InternalGetDesc() const { return "BundleName : " + BundleName(); }

void LoadBundleFileOperation::TryDestroyProviders() {
    _removeList.clear();
    for (const auto& weak : _providers) {
        auto provider = weak.lock();
        if (provider && provider->CanDestroyProvider()) _removeList.push_back(std::move(provider));
    }
    // Providers that no longer exist leave the list too.
    std::erase_if(_providers, [](const auto& weak) { return weak.expired(); });
    if (_removeList.empty()) return;
    for (const auto& provider : _removeList) {
        std::erase_if(_providers, [&](const auto& weak) { return weak.lock() == provider; });
        provider->DestroyProvider();
    }
    // _removeList keeps the providers alive while the map lets them go.
    if (const auto manager = _resManager.lock()) manager->RemoveBundleProviders(_removeList);
    _removeList.clear();
}

bool LoadBundleFileOperation::CanReleaseLoader() const {
    if (_steps == ESteps::LoadBundleFile) return false;
    return _refCount <= 0;
}

bool LoadBundleFileOperation::CanDestroyLoader() const {
    if (_steps == ESteps::LoadBundleFile) return false;
    if (_refCount > 0) return false;
    const auto& referenceIDs = _targetBundleInfo.Bundle().ReferenceBundleIDs();
    if (referenceIDs.empty()) return true;
    const auto manager = _resManager.lock();
    if (!manager) return true;
    // IDs are resolved through the manifest this bundle came from.
    const PackageManifest& manifest = *_targetBundleInfo.Manifest();
    for (const int32_t id : referenceIDs) {
        // Manifest data is outside input: a bundle listed as its own
        // dependent must not keep itself loaded for good.
        if (&manifest.GetMainPackageBundle(id) == &_targetBundleInfo.Bundle()) continue;
        if (!manager->CheckBundleDestroyed(manifest, id)) return false;
    }
    return true;
}

void LoadBundleFileOperation::DestroyLoader() {
    // The checks come first: a loader refused here is still in use and must not be marked destroyed.
    if (_steps == ESteps::LoadBundleFile) throw std::logic_error("Bundle file loader is not done : " + BundleName());
    if (_refCount >= 1) throw std::logic_error("Bundle file loader ref is not zero : " + BundleName());
    _isDestroyed = true;
    if (_result) _result->UnloadBundleFile();
    if (!IsDone()) {
        _steps = ESteps::Done;
        SetStatus(EOperationStatus::Failed);
        SetError("Bundle loader destroyed !");
    }
    // Whoever still holds us must not hold the bundle too (the file load keeps its result).
    _result.reset();
    _loadBundleOp.reset();
    ReleaseChildOperations();
    // No provider updates a destroyed loader again (none references it): one
    // that ended here, or was aborted, is finalised now, or whatever awaits
    // it waits forever. On an operation that is done an update only finalises.
    UpdateOperation();
}

void LoadBundleFileOperation::DestroyWithManager() {
    if (_isDestroyed) return;
    // A load in flight would finish for nobody: abort it, which gives the
    // place back; destroying finalises it, as we have no parent by now.
    if (!IsDone()) AbortOperation();
    if (CanReleaseLoader()) DestroyLoader();
}

void LoadBundleFileOperation::TryAbortLoader() {
    if (IsDone()) return;
    if (_steps == ESteps::CheckConcurrency) {
        _steps = ESteps::Done;
        SetStatus(EOperationStatus::Failed);
        SetError("Abort bundle loader !");
    } else if (_steps == ESteps::LoadBundleFile && _loadBundleOp) {
        _loadBundleOp->AbortDownloadFile = true;
    }
}

}  // namespace qel
