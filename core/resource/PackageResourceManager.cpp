/*
 * Turns load requests into handles. A request is resolved to a provider, found by key or newly
 * created, plus one loader per bundle name; both live in maps owned here, and the provider is what
 * gets scheduled. Requests that are refused or cannot be resolved still return a handle, made on a
 * provider that already carries the error. Unloading runs the other way: idle providers go first,
 * which frees their references, then the main bundle's loader, then those of its dependencies.
 * Initialize supplies the bundle query that loads rely on and subscribes to scene unloads, which
 * release matching scene handles.
 */
#include "core/resource/PackageResourceManager.h"

#include "core/manifest/AssetInfo.h"
#include "core/manifest/PackageAsset.h"
#include "core/manifest/PackageBundle.h"
#include "core/manifest/PackageManifest.h"
#include "core/operations/OperationSystem.h"
#include "core/resource/AllAssetsHandle.h"
#include "core/resource/AllAssetsProvider.h"
#include "core/resource/AssetHandle.h"
#include "core/resource/AssetProvider.h"
#include "core/resource/FailedProvider.h"
#include "core/resource/IBundleQuery.h"
#include "core/resource/InitializeParameters.h"
#include "core/resource/LoadBundleFileOperation.h"
#include "core/resource/RawFileHandle.h"
#include "core/resource/RawFileProvider.h"
#include "core/resource/SceneHandle.h"
#include "core/resource/SceneProvider.h"
#include "core/resource/SubAssetsHandle.h"
#include "core/resource/SubAssetsProvider.h"
#include "core/utility/QelLogger.h"
#include "engine/scene/SceneManager.h"

#include <fmt/format.h>

#include <algorithm>
#include <optional>
#include <stdexcept>

namespace qel {

PackageResourceManager::PackageResourceManager(std::string packageName) : _packageName(std::move(packageName)) {
    _activeProviders.reserve(5000);
    _activeBundleLoaders.reserve(5000);
    _sceneHandles.reserve(100);
}

// By now weak references to the manager have expired, so a loader that locks its own gets null and
// skips its calls back into the manager. The maps therefore are not edited by the loaders while
// these loops walk them.
PackageResourceManager::~PackageResourceManager() {
    Destroy();
    // Nothing can unload our engine bundles once we are gone: providers the
    // scheduler still runs end now, then every loader unloads its bundle.
    for (const auto& [key, provider] : _activeProviders) provider->DestroyProvider();
    // Must follow the provider loop: DestroyWithManager destroys a loader only when its reference
    // count is down to zero, and the providers are what hold those references.
    for (const auto& [name, loader] : _activeBundleLoaders) loader->DestroyWithManager();
}

void PackageResourceManager::Initialize(const InitializeParameters& parameters,
                                        std::shared_ptr<IBundleQuery> bundleServices) {
    _bundleLoadingMaxConcurrency = parameters.BundleLoadingMaxConcurrency;
    _autoUnloadBundleWhenUnused = parameters.AutoUnloadBundleWhenUnused;
    _webGLForceSyncLoadAsset = parameters.WebGLForceSyncLoadAsset;
    _useWeakReferenceHandle = parameters.UseWeakReferenceHandle;
    _bundleQuery = std::move(bundleServices);
    // Drops the subscription of an earlier Initialize. Without it a second call would overwrite
    // the token, and the first callback could no longer be removed.
    Destroy();
    // Weak: the engine's notification list must not keep the manager alive.
    _sceneUnloadedToken =
        engine::SceneManager::AddSceneUnloaded([weak = weak_from_this()](const std::shared_ptr<engine::Scene>& scene) {
            // A scene unloaded after the manager has gone finds the weak pointer empty and is
            // ignored.
            if (const auto manager = weak.lock()) manager->OnSceneUnloaded(scene);
        });
}

void PackageResourceManager::Destroy() {
    // A token of 0 means not subscribed, so repeated calls do nothing. Initialize and the
    // destructor both depend on that. The provider and loader maps are left alone here.
    if (_sceneUnloadedToken == 0) return;
    engine::SceneManager::RemoveSceneUnloaded(_sceneUnloadedToken);
    _sceneUnloadedToken = 0;
}

// --- Loads ---

template <typename THandle>
std::shared_ptr<THandle> PackageResourceManager::CreateFailedHandle(const std::shared_ptr<AssetInfo>& assetInfo,
                                                                    const std::string& error) {
    // Owned only by the handle made on it: never registered, never scheduled.
    // A missing request gets an invalid one, so the handle always has a path to report.
    auto request = assetInfo ? assetInfo : std::make_shared<AssetInfo>(_packageName, error);
    // shared_from_this requires the manager itself to be owned by a shared_ptr, which holds for
    // the other load paths too.
    auto provider = std::make_shared<FailedProvider>(shared_from_this(), std::move(request));
    // The error is set before the handle exists because no scheduler will ever run this provider
    // to an end.
    provider->SetCompletedWithError(error);
    return provider->CreateHandle<THandle>();
}

// Both queries finish before the first loader is created, so a query that throws leaves no new
// loader in the map. On true the loaders are filled in and error is untouched; on false only error
// is written.
bool PackageResourceManager::ResolveBundleLoaders(const AssetInfo& assetInfo,
                                                  std::shared_ptr<LoadBundleFileOperation>& mainLoader,
                                                  std::vector<std::shared_ptr<LoadBundleFileOperation>>& dependLoaders,
                                                  std::string& error) {
    std::optional<BundleInfo> mainInfo;
    std::vector<BundleInfo> dependInfos;
    try {
        // Reached when no query was supplied, for example before Initialize. Thrown inside the try
        // so that it ends as an error text like a failed query does.
        if (!_bundleQuery) throw std::logic_error("Should never get here !");
        mainInfo.emplace(_bundleQuery->GetMainBundleInfo(assetInfo));
        dependInfos = _bundleQuery->GetDependBundleInfos(assetInfo);
    } catch (const std::exception& e) {
        error = e.what();
        return false;
    }
    // These may be loaders already registered for other assets, since a bundle name maps to a
    // single shared loader.
    mainLoader = CreateBundleFileLoaderInternal(*mainInfo);
    dependLoaders.reserve(dependInfos.size());
    for (const auto& info : dependInfos) dependLoaders.push_back(CreateBundleFileLoaderInternal(info));
    return true;
}

template <typename TProvider, typename THandle>
std::shared_ptr<THandle> PackageResourceManager::LoadInternal(const char* keyPrefix, const char* logText,
                                                              const std::shared_ptr<AssetInfo>& assetInfo,
                                                              uint32_t priority) {
    // Tested ahead of the registered providers, so while the lock is set even an asset that is
    // already loaded gets a failed handle.
    if (_isLoadOperationLocked) {
        QelLogger::Error("The load operation locked !");
        return CreateFailedHandle<THandle>(assetInfo, "The load operation locked !");
    }
    if (!assetInfo || assetInfo->IsInvalid()) {
        const std::string error = assetInfo ? assetInfo->Error() : std::string("AssetInfo is null !");
        QelLogger::Error(logText + error);
        return CreateFailedHandle<THandle>(assetInfo, error);
    }
    // The prefix keeps kinds of load apart. For a ProviderKey of "K", LoadAssetAsync registers
    // "LoadAssetAsyncK" and LoadSubAssetsAsync registers "LoadSubAssetsAsyncK", giving two
    // providers. Repeating the same kind of request finds the first provider and just adds a
    // handle.
    std::string key = keyPrefix;
    key += assetInfo->ProviderKey();
    // A local reference, not a pointer into the map: starting the provider
    // runs outside code that may change the map.
    std::shared_ptr<ProviderOperation> target;
    if (auto* registered = _activeProviders.Find(key)) target = *registered;
    if (!target) {
        std::shared_ptr<LoadBundleFileOperation> mainLoader;
        std::vector<std::shared_ptr<LoadBundleFileOperation>> dependLoaders;
        std::string error;
        if (!ResolveBundleLoaders(*assetInfo, mainLoader, dependLoaders, error)) {
            QelLogger::Error(logText + error);
            return CreateFailedHandle<THandle>(assetInfo, error);
        }
        // The key is passed, not moved, because the map takes it below. Provider and map entry
        // must carry the same key, as RemoveBundleProviders erases by the provider's own.
        auto provider =
            std::make_shared<TProvider>(shared_from_this(), key, assetInfo, mainLoader, std::move(dependLoaders));
        // Only the main loader lists the provider. TryUnloadUnusedAsset reaches idle providers
        // through that list, so one left out would not be destroyed by it.
        mainLoader->AddProvider(provider);
        // Registered before it is started, so a request for the same key made from code that the
        // start runs finds this provider instead of building a second one.
        _activeProviders.TryEmplace(std::move(key), provider);
        target = provider;
        OperationSystem::StartOperation(_packageName, provider);
    }
    // Applied to a reused provider as well, with no comparison: a later request with a lower
    // priority passes that lower value on.
    target->SetPriority(priority);
    return target->template CreateHandle<THandle>();
}

std::shared_ptr<AssetHandle> PackageResourceManager::LoadAssetAsync(const std::shared_ptr<AssetInfo>& assetInfo,
                                                                    uint32_t priority) {
    return LoadInternal<AssetProvider, AssetHandle>("LoadAssetAsync", "Failed to load asset ! ", assetInfo, priority);
}

std::shared_ptr<SubAssetsHandle> PackageResourceManager::LoadSubAssetsAsync(const std::shared_ptr<AssetInfo>& assetInfo,
                                                                            uint32_t priority) {
    return LoadInternal<SubAssetsProvider, SubAssetsHandle>("LoadSubAssetsAsync", "Failed to load sub assets ! ",
                                                            assetInfo, priority);
}

std::shared_ptr<AllAssetsHandle> PackageResourceManager::LoadAllAssetsAsync(const std::shared_ptr<AssetInfo>& assetInfo,
                                                                            uint32_t priority) {
    return LoadInternal<AllAssetsProvider, AllAssetsHandle>("LoadAllAssetsAsync", "Failed to load all assets ! ",
                                                            assetInfo, priority);
}

std::shared_ptr<RawFileHandle> PackageResourceManager::LoadRawFileAsync(const std::shared_ptr<AssetInfo>& assetInfo,
                                                                        uint32_t priority) {
    return LoadInternal<RawFileProvider, RawFileHandle>("LoadRawFileAsync", "Failed to load raw file ! ", assetInfo,
                                                        priority);
}

std::shared_ptr<SceneHandle> PackageResourceManager::LoadSceneAsync(const std::shared_ptr<AssetInfo>& assetInfo,
                                                                    const engine::LoadSceneParameters& loadSceneParams,
                                                                    bool suspendLoad, uint32_t priority) {
    // The same checks in the same order as LoadInternal, but no lookup of a registered provider
    // follows, so two loads of one scene get two providers.
    if (_isLoadOperationLocked) {
        QelLogger::Error("The load operation locked !");
        return CreateFailedHandle<SceneHandle>(assetInfo, "The load operation locked !");
    }
    if (!assetInfo || assetInfo->IsInvalid()) {
        const std::string error = assetInfo ? assetInfo->Error() : std::string("AssetInfo is null !");
        QelLogger::Error("Failed to load scene ! " + error);
        return CreateFailedHandle<SceneHandle>(assetInfo, error);
    }
    std::shared_ptr<LoadBundleFileOperation> mainLoader;
    std::vector<std::shared_ptr<LoadBundleFileOperation>> dependLoaders;
    std::string error;
    if (!ResolveBundleLoaders(*assetInfo, mainLoader, dependLoaders, error)) {
        QelLogger::Error("Failed to load scene ! " + error);
        return CreateFailedHandle<SceneHandle>(assetInfo, error);
    }
    // The counter makes the key unique. If it stood at 6, a scene with ProviderKey "K" registers
    // as "K-7" and the next load of it as "K-8". Requests refused above do not use up a number.
    ++_sceneCreateIndex;
    std::string key = fmt::format("{0}-{1}", assetInfo->ProviderKey(), _sceneCreateIndex);
    auto provider = std::make_shared<SceneProvider>(shared_from_this(), key, assetInfo, mainLoader,
                                                    std::move(dependLoaders), loadSceneParams, suspendLoad);
    mainLoader->AddProvider(provider);
    _activeProviders.TryEmplace(std::move(key), provider);
    OperationSystem::StartOperation(_packageName, provider);
    provider->SetPriority(priority);
    auto handle = provider->CreateHandle<SceneHandle>();
    handle->SetPackageName(_packageName);
    // Handles released since are dropped here, so the list does not grow with every load.
    RemoveInvalidSceneHandles();
    // OnSceneUnloaded searches this list to release the handle when its scene goes. Failed handles
    // returned earlier are never put in it.
    _sceneHandles.push_back(handle);
    return handle;
}

// --- Lookups and loader creation ---

std::shared_ptr<ProviderOperation> PackageResourceManager::TryGetProvider(const std::string& providerKey) const {
    // Expects the full registered key: load prefix plus ProviderKey for assets, or ProviderKey
    // plus "-" and the counter for scenes. An unknown key gives null.
    const auto* provider = _activeProviders.Find(providerKey);
    return provider ? *provider : nullptr;
}

std::shared_ptr<LoadBundleFileOperation> PackageResourceManager::TryGetBundleFileLoader(
    const std::string& bundleName) const {
    // Returns a shared reference, not a pointer into the map, so the loader outlives a later erase
    // for as long as the caller holds it.
    const auto* loader = _activeBundleLoaders.Find(bundleName);
    return loader ? *loader : nullptr;
}

std::shared_ptr<LoadBundleFileOperation> PackageResourceManager::CreateMainBundleFileLoader(
    const AssetInfo& assetInfo) {
    // Needs the query set by Initialize. Unlike ResolveBundleLoaders, nothing is caught here, so
    // an exception from the query reaches the caller.
    return CreateBundleFileLoaderInternal(_bundleQuery->GetMainBundleInfo(assetInfo));
}

std::vector<std::shared_ptr<LoadBundleFileOperation>> PackageResourceManager::CreateDependBundleFileLoaders(
    const AssetInfo& assetInfo) {
    // All infos are fetched before any loader is made, and the loaders come back in the order of
    // the infos. Exceptions pass through to the caller.
    const auto infos = _bundleQuery->GetDependBundleInfos(assetInfo);
    std::vector<std::shared_ptr<LoadBundleFileOperation>> loaders;
    loaders.reserve(infos.size());
    for (const auto& info : infos) loaders.push_back(CreateBundleFileLoaderInternal(info));
    return loaders;
}

std::shared_ptr<LoadBundleFileOperation> PackageResourceManager::CreateBundleFileLoaderInternal(
    const BundleInfo& bundleInfo) {
    const std::string& name = bundleInfo.Bundle().BundleName;
    // Keeps one loader per bundle name, so assets sharing a bundle share its load and reference
    // count. When one is registered, the BundleInfo passed in is ignored and the loader keeps its
    // first one.
    if (const auto* registered = _activeBundleLoaders.Find(name)) return *registered;
    auto loader = std::make_shared<LoadBundleFileOperation>(shared_from_this(), bundleInfo);
    // Registered but not started: a loader is started and updated by the providers that need it.
    _activeBundleLoaders.TryEmplace(name, loader);
    return loader;
}

bool PackageResourceManager::CheckBundleDestroyed(int32_t bundleID) const {
    // An absent loader counts as destroyed, because the unload code erases a loader right after
    // destroying it. The flag covers the moment between those two steps.
    const auto loader = TryGetBundleFileLoader(_bundleQuery->GetMainBundleName(bundleID));
    return !loader || loader->IsDestroyed();
}

bool PackageResourceManager::CheckBundleDestroyed(const PackageManifest& manifest, int32_t bundleID) const {
    // Resolves the ID through the manifest given, not through the current query. CanDestroyLoader
    // uses this overload to ask whether the bundles that reference its own are gone.
    const auto* loader = _activeBundleLoaders.Find(manifest.GetMainPackageBundle(bundleID).BundleName);
    return !loader || (*loader)->IsDestroyed();
}

bool PackageResourceManager::CheckBundleReleasable(int32_t bundleID) const {
    // No loader means nothing stands in the way. Otherwise the answer is no while the file is
    // loading or references remain; bundles that refer to this one are not considered, unlike in
    // CanDestroyLoader.
    const auto loader = TryGetBundleFileLoader(_bundleQuery->GetMainBundleName(bundleID));
    return !loader || loader->CanReleaseLoader();
}

void PackageResourceManager::RemoveBundleProviders(const std::vector<std::shared_ptr<ProviderOperation>>& removeList) {
    for (const auto& provider : removeList) _activeProviders.Erase(provider->ProviderKey());
}

void PackageResourceManager::ClearProvidersAndLoaders() {
    // Only the map references are dropped. Neither DestroyProvider nor DestroyLoader is called, so
    // a caller that wants the bundles unloaded has to do that beforehand.
    _activeProviders.Clear();
    _activeBundleLoaders.Clear();
}

// --- Unloading ---

void PackageResourceManager::TryUnloadUnusedAsset(const std::shared_ptr<AssetInfo>& assetInfo, int32_t loopCount) {
    if (!assetInfo) {
        QelLogger::Error("AssetInfo is null !");
        return;
    }
    if (assetInfo->IsInvalid()) {
        QelLogger::Error("Failed to unload asset ! " + assetInfo->Error());
        return;
    }
    // Bundle IDs are those of the request's own manifest.
    const PackageManifest& manifest = *assetInfo->Manifest();
    const PackageAsset& asset = *assetInfo->ManifestAsset();
    // One pass may not be enough, since a loader is kept while a bundle that references it is
    // still loaded. Say A depends on C and B, in that order, and B also depends on C. Pass 1
    // destroys A, keeps C because B is loaded, then destroys B; pass 2 destroys C. There is no
    // early exit, and a loopCount of zero or less does nothing.
    for (int32_t pass = 0; pass < loopCount; ++pass) {
        const std::string& mainName = manifest.GetMainPackageBundle(asset.BundleID).BundleName;
        if (const auto* registered = _activeBundleLoaders.Find(mainName)) {
            const auto loader = *registered;  // held: erasing may drop the map's reference
            // Comes before the check because the providers hold references on this loader and on
            // the dependencies; until they are destroyed the counts stay above zero.
            loader->TryDestroyProviders();
            // DestroyLoader throws on a loader that is loading or referenced, so this check has to
            // precede it.
            if (loader->CanDestroyLoader()) {
                loader->DestroyLoader();
                _activeBundleLoaders.Erase(mainName);
            }
        }
        // Dependencies come after the main bundle, which references them. Their own providers are
        // not tried here, so a dependency that another asset loaded as its main bundle stays until
        // that asset's provider is destroyed.
        for (const int32_t id : asset.DependBundleIDs) {
            const std::string& name = manifest.GetMainPackageBundle(id).BundleName;
            const auto* registered = _activeBundleLoaders.Find(name);
            if (!registered || !(*registered)->CanDestroyLoader()) continue;
            // Copied before the erase, which drops the map's reference and ends the use of the
            // registered pointer.
            const auto loader = *registered;
            loader->DestroyLoader();
            _activeBundleLoaders.Erase(name);
        }
    }
}

void PackageResourceManager::RemoveInvalidSceneHandles() {
    std::erase_if(_sceneHandles, [](const auto& handle) { return !handle->IsValid(); });
}

void PackageResourceManager::OnSceneUnloaded(const std::shared_ptr<engine::Scene>& scene) {
    std::vector<SceneHandle*> noted;
    const auto handles = _sceneHandles;  // a release may reach back into the manager
    for (const auto& handle : handles) {
        // Validity is tested at the moment of the visit, since releasing an earlier handle in the
        // copy may have changed the later ones.
        if (handle->IsValid() && handle->Provider()->SceneObject() == scene) {
            handle->Release();
            noted.push_back(handle.get());
        }
    }
    if (noted.empty()) return;
    // Drops the released handles from the real list; the loop above worked on a copy.
    RemoveInvalidSceneHandles();
}

// --- Diagnostics ---

std::vector<DebugProviderInfo> PackageResourceManager::GetDebugProviderInfos() const {
    // Builds a fresh vector on each call. Callers that poll can keep one and pass it to the
    // overload below, which reuses its rows and strings.
    std::vector<DebugProviderInfo> result;
    GetDebugProviderInfos(result);
    return result;
}

std::vector<DebugBundleInfo> PackageResourceManager::GetDebugBundleInfos() const {
    std::vector<DebugBundleInfo> result;
    GetDebugBundleInfos(result);
    return result;
}

void PackageResourceManager::GetDebugProviderInfos(std::vector<DebugProviderInfo>& infos) const {
    // Assigned field by field, never rebuilt: each string reuses its room.
    infos.resize(_activeProviders.size());
    size_t i = 0;
    // The providers are scattered over the heap: ask for one a few steps
    // ahead while this one is copied, so the walk does not wait on each.
    auto ahead = _activeProviders.begin();
    // Puts the second iterator four entries ahead. With six providers, the fifth and sixth are
    // requested while the first and second are copied, after which the iterator is at the end.
    // With four or fewer, nothing is requested.
    for (int n = 0; n < 4 && ahead != _activeProviders.end(); ++n) ++ahead;
    for (const auto& [key, provider] : _activeProviders) {
        if (ahead != _activeProviders.end()) {
            // Purely a hint to the processor: it affects speed, not the result. Only the pointer
            // stored in the map entry is read here, not the provider.
            __builtin_prefetch((*ahead).second.get());
            ++ahead;
        }
        auto& info = infos[i++];
        // Rows are reused, so a field that is not filled in must be cleared or it would show the
        // value of an earlier call.
        info.PackageName.clear();
        if (const auto& asset = provider->MainAssetInfo()) info.AssetPath = asset->AssetPath();
        else info.AssetPath.clear();
        info.SpawnScene = provider->SpawnScene();
        info.BeginTime = provider->BeginTime();
        info.LoadingTime = provider->ElapsedMilliseconds();
        info.RefCount = provider->RefCount();
        info.Status = EOperationStatusName(provider->Status());
        provider->GetDebugDependBundles(info.DependBundles);
    }
}

void PackageResourceManager::GetDebugBundleInfos(std::vector<DebugBundleInfo>& infos) const {
    // Rows are reused as in the provider list: resize sets the count and each field is then
    // overwritten.
    infos.resize(_activeBundleLoaders.size());
    size_t i = 0;
    for (const auto& [name, loader] : _activeBundleLoaders) {
        auto& info = infos[i++];
        info.BundleName = name;
        info.RefCount = loader->RefCount();
        info.Status = EOperationStatusName(loader->Status());
        // Filters into the row's existing vector, so its strings are reused too.
        FilterReferenceBundles(loader->TargetBundleInfo().Bundle(), info.ReferenceBundles);
    }
}

void PackageResourceManager::FilterReferenceBundles(const PackageBundle& packageBundle,
                                                    std::vector<std::string>& names) const {
    // count is the number of names written so far and never exceeds names.size(). Suppose names
    // holds three old entries and the bundle lists A, B and C, with loaders for A and C only. A
    // goes to slot 0, B is skipped, C goes to slot 1, and the final resize cuts the list to two.
    size_t count = 0;
    for (const auto& name : packageBundle.GetDebugReferenceBundles()) {
        if (!_activeBundleLoaders.contains(name)) continue;
        if (count < names.size()) names[count] = name;
        else names.push_back(name);
        ++count;
    }
    // Removes what a longer earlier result left behind the last written name.
    names.resize(count);
}

}  // namespace qel
