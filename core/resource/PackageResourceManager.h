#pragma once
// The per-package registry of everything loaded or loading: turns each
// resolved request into a handle on the shared provider of its key,
// creates the bundle loaders providers need (one per bundle name),
// unloads what a request's bundles no longer need, releases scene handles
// when the engine unloads their scene, refuses loads while locked, and
// reports its providers and loaders to the diagnostics.
//
// Owned by its package (std::shared_ptr; providers and loaders refer back
// weakly). Its two maps own the providers and loaders registered there and
// keep insertion order; SceneHandles holds the scene handles it gave out.
// Others read the maps and change them only through the named methods.
// A load call never throws: a refused or unroutable request gets a handle
// that is already failed. Main thread only.

#include "core/diagnostics/DebugBundleInfo.h"
#include "core/diagnostics/DebugProviderInfo.h"
#include "core/resource/BundleInfo.h"
#include "core/utility/InsertionOrderedMap.h"
#include "engine/scene/LoadSceneParameters.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qel {

class AllAssetsHandle;
class AssetHandle;
class AssetInfo;
class IBundleQuery;
class InitializeParameters;
class LoadBundleFileOperation;
class PackageBundle;
class PackageManifest;
class ProviderOperation;
class RawFileHandle;
class SceneHandle;
class SubAssetsHandle;

namespace engine {
class Scene;
}

class PackageResourceManager : public std::enable_shared_from_this<PackageResourceManager> {
public:
    // Create with std::make_shared: providers and loaders refer back weakly.
    explicit PackageResourceManager(std::string packageName);
    // Destroys what is still registered: providers, then loaders, whose
    // engine bundles are unloaded (a load in flight is aborted).
    ~PackageResourceManager();
    PackageResourceManager(const PackageResourceManager&) = delete;
    PackageResourceManager& operator=(const PackageResourceManager&) = delete;

    // --- Life cycle ---
    // Copies the settings and subscribes to the engine's scene-unloaded notification.
    void Initialize(const InitializeParameters& parameters, std::shared_ptr<IBundleQuery> bundleServices);
    void Destroy();  // unsubscribes; releases nothing else

    // --- Settings ---
    bool AutoUnloadBundleWhenUnused() const { return _autoUnloadBundleWhenUnused; }
    void SetAutoUnloadBundleWhenUnused(bool value) { _autoUnloadBundleWhenUnused = value; }
    bool WebGLForceSyncLoadAsset() const { return _webGLForceSyncLoadAsset; }
    void SetWebGLForceSyncLoadAsset(bool value) { _webGLForceSyncLoadAsset = value; }
    // Read by each provider once, when it is made.
    bool UseWeakReferenceHandle() const { return _useWeakReferenceHandle; }
    void SetUseWeakReferenceHandle(bool value) { _useWeakReferenceHandle = value; }
    int32_t BundleLoadingMaxConcurrency() const { return _bundleLoadingMaxConcurrency; }
    const std::string& PackageName() const { return _packageName; }

    // --- Loads (higher priority runs earlier) ---
    std::shared_ptr<AssetHandle> LoadAssetAsync(const std::shared_ptr<AssetInfo>& assetInfo, uint32_t priority);
    std::shared_ptr<SubAssetsHandle> LoadSubAssetsAsync(const std::shared_ptr<AssetInfo>& assetInfo, uint32_t priority);
    std::shared_ptr<AllAssetsHandle> LoadAllAssetsAsync(const std::shared_ptr<AssetInfo>& assetInfo, uint32_t priority);
    std::shared_ptr<RawFileHandle> LoadRawFileAsync(const std::shared_ptr<AssetInfo>& assetInfo, uint32_t priority);
    std::shared_ptr<SceneHandle> LoadSceneAsync(const std::shared_ptr<AssetInfo>& assetInfo,
                                                const engine::LoadSceneParameters& loadSceneParams, bool suspendLoad,
                                                uint32_t priority);

    // --- Lookups and loader creation ---
    std::shared_ptr<ProviderOperation> TryGetProvider(const std::string& providerKey) const;
    std::shared_ptr<LoadBundleFileOperation> TryGetBundleFileLoader(const std::string& bundleName) const;
    // These two throw what the bundle query throws; the load calls resolve
    // through them only before anything is registered.
    std::shared_ptr<LoadBundleFileOperation> CreateMainBundleFileLoader(const AssetInfo& assetInfo);
    std::vector<std::shared_ptr<LoadBundleFileOperation>> CreateDependBundleFileLoaders(const AssetInfo& assetInfo);
    std::shared_ptr<LoadBundleFileOperation> CreateBundleFileLoaderInternal(const BundleInfo& bundleInfo);
    // By an ID of the active manifest (through the bundle query).
    bool CheckBundleDestroyed(int32_t bundleID) const;
    // By an ID of the given manifest; loaders ask this way, with the manifest they came from.
    bool CheckBundleDestroyed(const PackageManifest& manifest, int32_t bundleID) const;
    bool CheckBundleReleasable(int32_t bundleID) const;
    void RemoveBundleProviders(const std::vector<std::shared_ptr<ProviderOperation>>& removeList);
    bool BundleLoadingIsBusy() const { return _bundleLoadingCount >= _bundleLoadingMaxConcurrency; }
    bool HasAnyLoader() const { return !_activeBundleLoaders.empty(); }

    // --- Registered providers and loaders (insertion order) ---
    using ProviderMap = InsertionOrderedMap<std::string, std::shared_ptr<ProviderOperation>>;
    using LoaderMap = InsertionOrderedMap<std::string, std::shared_ptr<LoadBundleFileOperation>>;
    const ProviderMap& ActiveProviders() const { return _activeProviders; }
    const LoaderMap& ActiveBundleLoaders() const { return _activeBundleLoaders; }
    const std::vector<std::shared_ptr<SceneHandle>>& SceneHandles() const { return _sceneHandles; }
    // Takes a destroyed loader out of the map (the caller destroyed it).
    void RemoveLoader(const std::string& bundleName) { _activeBundleLoaders.Erase(bundleName); }

    // --- Unload-all teardown ---
    bool IsLoadOperationLocked() const { return _isLoadOperationLocked; }
    void SetLoadOperationLocked(bool locked) { _isLoadOperationLocked = locked; }
    void ClearSceneHandles() { _sceneHandles.clear(); }  // forgets them; releases nothing
    // Empties the provider map, then the loader map; the caller destroyed everything in them.
    void ClearProvidersAndLoaders();

    // --- Bundle file loads in progress (loaders only) ---
    int32_t BundleLoadingCount() const { return _bundleLoadingCount; }
    void BeginBundleLoading() { ++_bundleLoadingCount; }
    void EndBundleLoading() { --_bundleLoadingCount; }

    // --- Unloading ---
    void TryUnloadUnusedAsset(const std::shared_ptr<AssetInfo>& assetInfo, int32_t loopCount);
    void OnSceneUnloaded(const std::shared_ptr<engine::Scene>& scene);

    // --- Diagnostics (insertion order) ---
    std::vector<DebugProviderInfo> GetDebugProviderInfos() const;
    std::vector<DebugBundleInfo> GetDebugBundleInfos() const;
    // The same into lists kept from an earlier sample: their strings keep
    // their room, so sampling every frame allocates next to nothing.
    void GetDebugProviderInfos(std::vector<DebugProviderInfo>& infos) const;
    void GetDebugBundleInfos(std::vector<DebugBundleInfo>& infos) const;
    void FilterReferenceBundles(const PackageBundle& packageBundle, std::vector<std::string>& names) const;

private:
    template <typename TProvider, typename THandle>
    std::shared_ptr<THandle> LoadInternal(const char* keyPrefix, const char* logText,
                                          const std::shared_ptr<AssetInfo>& assetInfo, uint32_t priority);
    template <typename THandle>
    std::shared_ptr<THandle> CreateFailedHandle(const std::shared_ptr<AssetInfo>& assetInfo, const std::string& error);
    // Resolves every bundle of the request first, then makes or shares the
    // loaders; nothing is registered when the routing fails.
    bool ResolveBundleLoaders(const AssetInfo& assetInfo, std::shared_ptr<LoadBundleFileOperation>& mainLoader,
                              std::vector<std::shared_ptr<LoadBundleFileOperation>>& dependLoaders, std::string& error);
    void RemoveInvalidSceneHandles();

    ProviderMap _activeProviders;                             // owned; the scheduler holds the running ones too
    LoaderMap _activeBundleLoaders;                           // owned; providers hold the ones they need
    std::vector<std::shared_ptr<SceneHandle>> _sceneHandles;  // live scene handles, in load order
    bool _isLoadOperationLocked = false;                      // written by the unload-all operation
    int32_t _bundleLoadingCount = 0;                          // written by loaders
    int64_t _sceneCreateIndex = 0;
    std::shared_ptr<IBundleQuery> _bundleQuery;  // the play mode's; shared with the package
    int32_t _bundleLoadingMaxConcurrency = 2147483647;
    bool _autoUnloadBundleWhenUnused = false;
    bool _webGLForceSyncLoadAsset = false;
    bool _useWeakReferenceHandle = false;
    std::string _packageName;
    uint64_t _sceneUnloadedToken = 0;  // 0 while not subscribed
};

}  // namespace qel
