#include "core/resource/ProviderOperation.h"

#include "core/manifest/AssetInfo.h"
#include "core/manifest/PackageBundle.h"
#include "core/resource/HandleBase.h"
#include "core/resource/LoadBundleFileOperation.h"
#include "core/resource/PackageResourceManager.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneManager.h"

#include <limits>
#include <stdexcept>

namespace qel {

ProviderOperation::ProviderOperation(const std::shared_ptr<PackageResourceManager>& manager, std::string providerKey,
                                     std::shared_ptr<AssetInfo> assetInfo,
                                     std::shared_ptr<LoadBundleFileOperation> mainLoader,
                                     std::vector<std::shared_ptr<LoadBundleFileOperation>> dependLoaders)
    : _providerKey(std::move(providerKey)), _mainAssetInfo(std::move(assetInfo)), _resManager(manager) {
    if (manager) _useWeakReferenceHandle = manager->UseWeakReferenceHandle();
    if (_providerKey.empty() || !mainLoader) {
        // Failed before it was made: nothing calls its handles back and only
        // they own it, so holding them strongly would be a cycle that a
        // handle dropped without release could never break.
        _useWeakReferenceHandle = true;
        return;
    }
    _bundleLoaders.reserve(1 + dependLoaders.size());
    _mainBundleLoader = std::move(mainLoader);
    _bundleLoaders.push_back(_mainBundleLoader);
    for (auto& loader : dependLoaders) _bundleLoaders.push_back(std::move(loader));
    for (const auto& loader : _bundleLoaders) loader->AddRef();
    // The main loader lists us (AddProvider) once we are shared: the manager does it.
}

ProviderOperation::~ProviderOperation() = default;

std::shared_ptr<HandleBase> ProviderOperation::CreateHandle(const engine::Type* handleType) {
    auto handle =
        HandleFactory::CreateHandle(std::static_pointer_cast<ProviderOperation>(shared_from_this()), handleType);
    ++_refCount;
    if (_useWeakReferenceHandle) _weakReferences.push_back(handle);
    else _handles.TryEmplace(handle.get(), handle);
    return handle;
}

void ProviderOperation::ReleaseHandle(HandleBase& handle) {
    bool removed = false;
    if (_refCount > 0) removed = _useWeakReferenceHandle ? RemoveWeakReference(handle) : _handles.Erase(&handle);
    if (!removed) throw std::logic_error("Should never get here !");
    --_refCount;
}

bool ProviderOperation::RemoveWeakReference(const HandleBase& handle) {
    for (auto it = _weakReferences.begin(); it != _weakReferences.end(); ++it) {
        const auto live = it->lock();
        if (live && live.get() == &handle) {
            _weakReferences.erase(it);
            return true;
        }
    }
    return false;
}

void ProviderOperation::TryCleanupWeakReference() {
    for (auto it = _weakReferences.begin(); it != _weakReferences.end();) {
        if (it->expired()) {
            it = _weakReferences.erase(it);
            --_refCount;
        } else {
            ++it;
        }
    }
}

void ProviderOperation::ReleaseAllHandles() {
    // Each release edits the set we walk, and the last may unload us: keep
    // ourselves and a snapshot alive.
    const auto self = shared_from_this();
    std::vector<std::shared_ptr<HandleBase>> snapshot;
    if (_useWeakReferenceHandle) {
        for (const auto& weak : _weakReferences)
            if (auto live = weak.lock()) snapshot.push_back(std::move(live));
    } else {
        snapshot.reserve(_handles.size());
        for (const auto& [key, handle] : _handles) snapshot.push_back(handle);
    }
    for (const auto& handle : snapshot) handle->Release();
}

void ProviderOperation::TryUnloadBundle() {
    const auto manager = _resManager.lock();
    if (manager && manager->AutoUnloadBundleWhenUnused()) manager->TryUnloadUnusedAsset(_mainAssetInfo, 10);
}

namespace {

// Sizes come from the manifest, which is outside input: a negative one
// counts as nothing and the sum saturates instead of overflowing.
int64_t AddBytes(int64_t total, int64_t bytes) {
    if (bytes <= 0) return total;
    return total > std::numeric_limits<int64_t>::max() - bytes ? std::numeric_limits<int64_t>::max() : total + bytes;
}

}  // namespace

int64_t ProviderOperation::TotalBundleBytes() const {
    int64_t total = 0;
    for (const auto& loader : _bundleLoaders) total = AddBytes(total, loader->TargetBundleInfo().Bundle().FileSize);
    return total;
}

DownloadStatus ProviderOperation::GetDownloadStatus() const {
    DownloadStatus status;
    for (const auto& loader : _bundleLoaders) {
        status.TotalBytes = AddBytes(status.TotalBytes, loader->TargetBundleInfo().Bundle().FileSize);
        status.DownloadedBytes = AddBytes(status.DownloadedBytes, loader->DownloadedBytes());
    }
    if (status.TotalBytes == 0) throw std::logic_error("Should never get here !");
    status.IsDone = status.DownloadedBytes == status.TotalBytes;
    status.Progress =
        static_cast<float>(static_cast<double>(status.DownloadedBytes) / static_cast<double>(status.TotalBytes));
    return status;
}

bool ProviderOperation::CanDestroyProvider() {
    if (IsLoading()) return false;
    if (_useWeakReferenceHandle) TryCleanupWeakReference();
    return _refCount <= 0;
}

void ProviderOperation::DestroyProvider() {
    if (_isDestroyed) return;
    _isDestroyed = true;
    if (!IsDone()) {
        _steps = ESteps::Done;
        SetStatus(EOperationStatus::Failed);
        SetError("User abort !");
    }
    for (const auto& loader : _bundleLoaders) loader->ReleaseRef();
    // Every handle is invalid now and will never be called back; dropping
    // them breaks the handle <-> provider cycle of handles never released.
    _handles.Clear();
    // An invalid handle a caller still holds keeps us alive; it must not
    // keep our loaders, results and load operations (a whole bundle) too.
    _bundleLoaders.clear();
    _mainBundleLoader.reset();
    _bundleResultObject.reset();
    _assetObject.reset();
    _allAssetObjects.clear();
    _subAssetObjects.clear();
    ReleaseLoadOperation();
    ReleaseChildOperations();
}

void ProviderOperation::EndDroppedOperation(const std::shared_ptr<AsyncOperationBase>& operation) {
    if (!operation) return;
    if (!operation->IsDone()) operation->AbortOperation();
    // On an operation that is done, an update only finalises it.
    operation->UpdateOperation();
}

std::vector<std::string> ProviderOperation::GetDebugDependBundles() const {
    std::vector<std::string> names;
    GetDebugDependBundles(names);
    return names;
}

void ProviderOperation::GetDebugDependBundles(std::vector<std::string>& names) const {
    names.resize(_bundleLoaders.size());
    for (size_t i = 0; i < _bundleLoaders.size(); ++i)
        names[i] = _bundleLoaders[i]->TargetBundleInfo().Bundle().BundleName;
}

void ProviderOperation::InitProviderDebugInfo() {
    const auto scene = engine::SceneManager::GetActiveScene();
    _spawnScene = scene ? scene->Name() : std::string();
}

void ProviderOperation::InternalStart() { _steps = ESteps::StartBundleLoader; }

void ProviderOperation::InternalUpdate() {
    switch (_steps) {
        case ESteps::None:
        case ESteps::Done: return;
        case ESteps::StartBundleLoader:
            if (_forceDestroyRequested) {
                _steps = ESteps::Done;
                InvokeCompletion("Provider force destroyed during unload all assets !", EOperationStatus::Failed);
                return;
            }
            if (_refCount < 1) return;  // idle while no handle references us
            for (const auto& loader : _bundleLoaders) {
                loader->StartOperation();
                AddChildOperation(loader);
            }
            _steps = ESteps::WaitBundleLoader;
            [[fallthrough]];
        case ESteps::WaitBundleLoader: {
            if (IsWaitForAsyncComplete())
                for (const auto& loader : _bundleLoaders) loader->WaitForAsyncComplete();
            for (const auto& loader : _bundleLoaders) loader->UpdateOperation();
            // Every loader is driven to its end, even after one failed, so
            // none is left holding a loading slot with nobody to update it.
            const LoadBundleFileOperation* failed = nullptr;
            for (const auto& loader : _bundleLoaders) {
                if (!loader->IsDone()) return;
                if (!failed && loader->Status() != EOperationStatus::Succeeded) failed = loader.get();
            }
            if (failed) {
                _steps = ESteps::Done;
                InvokeCompletion(failed->Error(), EOperationStatus::Failed);
                return;
            }
            _bundleResultObject = _mainBundleLoader->Result();
            if (!_bundleResultObject) {
                _steps = ESteps::Done;
                InvokeCompletion("Loaded bundle result is null !", EOperationStatus::Failed);
                return;
            }
            _steps = ESteps::ProcessBundleResult;
            [[fallthrough]];
        }
        case ESteps::ProcessBundleResult: {
            const StepStatus result = ProcessBundleResult();
            if (result.Status == EOperationStatus::Processing) return;
            _steps = ESteps::Done;
            InvokeCompletion(result.Error, result.Status);
            return;
        }
    }
}

void ProviderOperation::InternalWaitForAsyncComplete() {
    while (!ExecuteWhileDone()) {}
    _steps = ESteps::Done;
}

void ProviderOperation::InternalAbort() { InternalFailed(); }

void ProviderOperation::InternalFailed() {
    // Left in a loading step, we could never be destroyed and would pin our
    // bundles; the handles would never hear of the failure.
    if (_steps == ESteps::Done) return;
    _steps = ESteps::Done;
    InvokeCompletion(Error(), EOperationStatus::Failed);
}

std::string ProviderOperation::InternalGetDesc() const { return "AssetPath : " + _mainAssetInfo->AssetPath(); }

void ProviderOperation::CompleteRefused(const std::string& error) {
    if (IsDone()) return;
    _steps = ESteps::Done;
    InvokeCompletion(error, EOperationStatus::Failed);
}

void ProviderOperation::InvokeCompletion(const std::string& error, EOperationStatus status) {
    SetError(error);
    SetStatus(status);
    std::vector<std::shared_ptr<HandleBase>> snapshot;
    if (_useWeakReferenceHandle) {
        for (const auto& weak : _weakReferences)
            if (auto live = weak.lock()) snapshot.push_back(std::move(live));
    } else {
        snapshot.reserve(_handles.size());
        for (const auto& [key, handle] : _handles) snapshot.push_back(handle);
    }
    for (const auto& handle : snapshot)
        if (handle->IsValid()) handle->InvokeCallback();
}

}  // namespace qel
