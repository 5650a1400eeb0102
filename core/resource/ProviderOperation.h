#pragma once
// The shared operation behind every identical load request of a package:
// gathers the bundle loaders of its main bundle and dependencies, holds
// one reference on each, drives them, and then asks the main bundle's
// result for the asset, sub-assets, all assets or scene (the kinds), or
// simply completes (raw file). On completion it calls back every handle
// that still references it.
//
// Owned by the manager's provider map (and the scheduler while it runs);
// each handle keeps it alive too. It holds its handles strongly, or weakly
// when the package tracks handles weakly, and its loaders as children;
// once destroyed it holds neither, nor any result. It refers to the
// manager weakly. Every way it fails (its steps, an abort, a step that
// throws, the wait guard) calls the handles back once. Main thread only;
// the scheduler updates it in priority order.

#include "core/operations/AsyncOperationBase.h"
#include "core/resource/DownloadStatus.h"
#include "core/resource/HandleFactory.h"
#include "core/utility/InsertionOrderedMap.h"
#include "engine/runtime/Object.h"
#include "engine/runtime/Type.h"

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

namespace qel {

class AssetInfo;
class BundleResult;
class HandleBase;
class LoadBundleFileOperation;
class PackageResourceManager;

namespace engine {
class Scene;
}

class ProviderOperation : public AsyncOperationBase {
public:
    enum class ESteps : int32_t {
        None = 0,
        StartBundleLoader = 1,
        WaitBundleLoader = 2,
        ProcessBundleResult = 3,
        Done = 4
    };

    // The loaders are resolved by the manager before the provider exists, so
    // a routing failure never leaves a reference behind; the provider adds
    // one reference to each. An empty key makes a provider without loaders
    // (the failed kind).
    ProviderOperation(const std::shared_ptr<PackageResourceManager>& manager, std::string providerKey,
                      std::shared_ptr<AssetInfo> assetInfo, std::shared_ptr<LoadBundleFileOperation> mainLoader,
                      std::vector<std::shared_ptr<LoadBundleFileOperation>> dependLoaders);
    ~ProviderOperation() override;

    // --- The request and its result ---
    const std::string& ProviderKey() const { return _providerKey; }
    const std::shared_ptr<AssetInfo>& MainAssetInfo() const { return _mainAssetInfo; }
    const std::shared_ptr<engine::Object>& AssetObject() const { return _assetObject; }
    const std::vector<std::shared_ptr<engine::Object>>& AllAssetObjects() const { return _allAssetObjects; }
    const std::vector<std::shared_ptr<engine::Object>>& SubAssetObjects() const { return _subAssetObjects; }
    const std::shared_ptr<engine::Scene>& SceneObject() const { return _sceneObject; }
    const std::shared_ptr<BundleResult>& BundleResultObject() const { return _bundleResultObject; }
    const std::string& SceneName() const { return _sceneName; }
    const std::string& SpawnScene() const { return _spawnScene; }
    ESteps Steps() const { return _steps; }

    // --- Handles ---
    int32_t RefCount() const { return _refCount; }
    template <typename THandle>
    std::shared_ptr<THandle> CreateHandle() {
        return std::static_pointer_cast<THandle>(CreateHandle(engine::TypeOf<THandle>()));
    }
    std::shared_ptr<HandleBase> CreateHandle(const engine::Type* handleType);
    // Throws "Should never get here !" for a handle it does not hold or with no references.
    void ReleaseHandle(HandleBase& handle);
    bool RemoveWeakReference(const HandleBase& handle);
    void TryCleanupWeakReference();
    void ReleaseAllHandles();
    void TryUnloadBundle();
    // Throws "Should never get here !" when the bundles' total size is 0.
    DownloadStatus GetDownloadStatus() const;
    int64_t TotalBundleBytes() const;

    // --- Life cycle ---
    bool IsDestroyed() const { return _isDestroyed; }
    bool ForceDestroyRequested() const { return _forceDestroyRequested; }
    bool IsLoading() const { return _steps == ESteps::WaitBundleLoader || _steps == ESteps::ProcessBundleResult; }
    void RequestForceDestroy() { _forceDestroyRequested = true; }
    bool CanDestroyProvider();
    void DestroyProvider();
    // Empty once destroyed: a destroyed provider keeps nothing of its bundles.
    const std::vector<std::shared_ptr<LoadBundleFileOperation>>& BundleLoaders() const { return _bundleLoaders; }

    // --- Diagnostics ---
    std::vector<std::string> GetDebugDependBundles() const;
    void GetDebugDependBundles(std::vector<std::string>& names) const;  // refills, reusing its strings' room
    void InitProviderDebugInfo();

protected:
    void InternalStart() override;
    void InternalUpdate() override;
    void InternalWaitForAsyncComplete() override;
    std::string InternalGetDesc() const override;
    // Failed from outside a step (abort, a step that threw, the wait guard):
    // the handles are called back as for any other failure.
    void InternalAbort() override;
    void InternalFailed() override;

    // Where one pass of a kind's result step got to: Processing while its
    // load runs, else the provider's final status and, when Failed, the error.
    struct StepStatus {
        EOperationStatus Status = EOperationStatus::Processing;
        std::string Error;
    };
    virtual StepStatus ProcessBundleResult() = 0;
    // Drops the kind's load operation (through EndDroppedOperation);
    // DestroyProvider calls it.
    virtual void ReleaseLoadOperation() {}
    // No update of ours reaches a dropped load operation again: one still
    // running is aborted, and it is finalised for whatever awaits it.
    static void EndDroppedOperation(const std::shared_ptr<AsyncOperationBase>& operation);
    // A request refused before it could load ends here, once.
    void CompleteRefused(const std::string& error);

    // Written by the kinds in ProcessBundleResult.
    std::shared_ptr<engine::Object> _assetObject;
    std::vector<std::shared_ptr<engine::Object>> _allAssetObjects;
    std::vector<std::shared_ptr<engine::Object>> _subAssetObjects;
    std::shared_ptr<engine::Scene> _sceneObject;
    std::string _sceneName;  // scene kind: set at construction

private:
    // Sets status and error and calls back every valid handle, in creation
    // order; the caller has moved _steps to Done.
    void InvokeCompletion(const std::string& error, EOperationStatus status);

    std::string _providerKey;
    std::shared_ptr<AssetInfo> _mainAssetInfo;
    std::shared_ptr<BundleResult> _bundleResultObject;  // the main loader's result, once all loaded
    int32_t _refCount = 0;
    bool _isDestroyed = false;
    bool _forceDestroyRequested = false;
    // Taken from the manager once: where a handle was put is where its release looks.
    bool _useWeakReferenceHandle = false;
    ESteps _steps = ESteps::None;
    std::weak_ptr<PackageResourceManager> _resManager;  // weak: the manager owns us
    std::shared_ptr<LoadBundleFileOperation> _mainBundleLoader;
    std::vector<std::shared_ptr<LoadBundleFileOperation>> _bundleLoaders;  // main first, then dependencies
    // Strong mode: the handles in creation order, kept alive until released
    // (each handle keeps us alive too; Release or DestroyProvider breaks that cycle).
    InsertionOrderedMap<const HandleBase*, std::shared_ptr<HandleBase>> _handles;
    std::list<std::weak_ptr<HandleBase>> _weakReferences;  // weak mode, in creation order
    std::string _spawnScene;
};

}  // namespace qel
