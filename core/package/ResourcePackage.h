#pragma once
// One named resource package: initialises it in a play mode, requests the
// server's version, activates and pre-loads manifests, clears cached files,
// unloads assets, answers queries against the active manifest, loads
// assets, scenes and raw files, builds downloaders and destroys itself.
//
// Created by QelAssets::CreatePackage with std::make_shared and owned by
// its registry (callers share it). It owns its resource manager and its
// play mode, and through the play mode the file systems and the active
// manifest; it never hands them out. It keeps only a weak reference to its
// running initialisation, so an initialisation dropped by the scheduler
// still ends the Processing status. Main thread only.
//
// Before initialisation, or while no manifest is active, queries answer
// empty (an invalid AssetInfo carrying why), loads return failed handles,
// and operations fail on their own; nothing here throws except the
// misuse of InitializeAsync, a local activation without a local file
// system and the two Debug checks.

#include "core/diagnostics/DebugPackageData.h"
#include "core/filesystem/EFileClearMode.h"
#include "core/manifest/AssetInfo.h"
#include "core/manifest/PackageDetails.h"
#include "core/operations/EOperationStatus.h"
#include "core/package/EPlayMode.h"
#include "core/package/SandboxImportFileInfo.h"
#include "core/resource/UnloadAllAssetsOptions.h"
#include "engine/runtime/Object.h"
#include "engine/runtime/Type.h"
#include "engine/scene/LoadSceneParameters.h"

#include <any>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qel {

class AllAssetsHandle;
class AssetHandle;
class ClearCacheFilesOperation;
class DestroyOperation;
class IBundleQuery;
class InitializationOperation;
class InitializeParameters;
class PackageManifest;
class PackageResourceManager;
class PlayModeImpl;
class PreDownloadContentOperation;
class RawFileHandle;
class RequestPackageVersionOperation;
class ResourceDownloaderOperation;
class ResourceImporterOperation;
class ResourceUnpackerOperation;
class SceneHandle;
class SubAssetsHandle;
class UnloadAllAssetsOperation;
class UnloadUnusedAssetsOperation;
class UpdatePackageManifestOperation;

class ResourcePackage : public std::enable_shared_from_this<ResourcePackage> {
public:
    // Create with std::make_shared: the destroy operation holds the package.
    explicit ResourcePackage(std::string packageName);
    ~ResourcePackage();
    ResourcePackage(const ResourcePackage&) = delete;
    ResourcePackage& operator=(const ResourcePackage&) = delete;

    const std::string PackageName;

    // --- Life cycle ---
    // Processing while the initialisation runs; an initialisation that ended
    // without reaching its completion (aborted, dropped) is read as Failed.
    EOperationStatus InitializeStatus();
    // Throws on misuse (texts as the checks give them); a failed earlier
    // initialisation is undone only once the new parameters pass.
    std::shared_ptr<InitializationOperation> InitializeAsync(const InitializeParameters& parameters);
    std::shared_ptr<DestroyOperation> DestroyAsync();
    // Called by the destroy operation: forgets the resource manager and the
    // play mode and destroys the file systems, whatever state it is in.
    void DestroyPackage();

    // --- Checks for callers that want misuse to throw (no member calls them) ---
    // std::logic_error while the initialisation has not succeeded (a running
    // one counts as not completed) and, when asked, while no manifest is active.
    void DebugCheckInitialize(bool checkActiveManifest = true);
    // std::invalid_argument for a component type or one that is not an engine object; null passes.
    static void DebugCheckAssetLoadType(const engine::Type* type);

    // --- Version and manifest (started under PackageName; timeouts in seconds) ---
    std::shared_ptr<RequestPackageVersionOperation> RequestPackageVersionAsync(bool appendTimeTicks = true,
                                                                               int32_t timeout = 60);
    std::shared_ptr<UpdatePackageManifestOperation> UpdatePackageManifestAsync(const std::string& packageVersion,
                                                                               int32_t timeout = 60);
    // Activates the version from files already on the device, never the
    // network: builtin, the built-in files; else the cached ones. The last
    // file system of the play mode that a local loader recognises serves;
    // std::logic_error when there is none. A missing or unreadable file
    // fails the operation and leaves the active manifest as it was.
    std::shared_ptr<UpdatePackageManifestOperation> UpdateLocalPackageManifestAsync(const std::string& packageVersion,
                                                                                    bool builtin);
    std::shared_ptr<PreDownloadContentOperation> PreDownloadContentAsync(const std::string& packageVersion,
                                                                         int32_t timeout = 60);
    std::shared_ptr<ClearCacheFilesOperation> ClearCacheFilesAsync(EFileClearMode clearMode, std::any clearParam = {});
    std::shared_ptr<ClearCacheFilesOperation> ClearCacheFilesAsync(const std::string& clearMode,
                                                                   std::any clearParam = {});

    // --- Unloading (started under PackageName) ---
    std::shared_ptr<UnloadAllAssetsOperation> UnloadAllAssetsAsync();
    std::shared_ptr<UnloadAllAssetsOperation> UnloadAllAssetsAsync(const UnloadAllAssetsOptions& options);
    std::shared_ptr<UnloadUnusedAssetsOperation> UnloadUnusedAssetsAsync(int32_t loopCount = 10);

    // --- Active manifest ("" and empty details while none is active) ---
    bool IsManifestLoaded() const;
    std::string GetPackageVersion() const;
    std::string GetPackageNote() const;
    PackageDetails GetPackageDetails() const;

    // --- Queries ---
    std::shared_ptr<AssetInfo> GetAssetInfo(const std::string& location);
    std::shared_ptr<AssetInfo> GetAssetInfo(const std::string& location, const engine::Type* type);
    std::shared_ptr<AssetInfo> GetAssetInfoByGUID(const std::string& assetGUID);
    std::shared_ptr<AssetInfo> GetAssetInfoByGUID(const std::string& assetGUID, const engine::Type* type);
    std::vector<std::shared_ptr<AssetInfo>> GetAllAssetInfos();
    std::vector<std::shared_ptr<AssetInfo>> GetAssetInfos(const std::string& tag);
    std::vector<std::shared_ptr<AssetInfo>> GetAssetInfos(const std::vector<std::string>& tags);
    bool CheckLocationValid(const std::string& location);
    // Whether a load of it would fetch a bundle (its main bundle, or the
    // dependencies its LoadMethod selects). Never throws: an unusable info
    // or an unroutable bundle is logged and answers false.
    bool IsNeedDownloadFromRemote(const std::string& location);
    bool IsNeedDownloadFromRemote(const std::shared_ptr<AssetInfo>& assetInfo);
    void TryUnloadUnusedAsset(const std::string& location, int32_t loopCount = 10);
    void TryUnloadUnusedAsset(const std::shared_ptr<AssetInfo>& assetInfo, int32_t loopCount = 10);

    // --- Loads ---
    // The asset info's LoadMethod is set to the kind. Sync forms return a
    // complete handle; async ones pass the priority on. Never throw: an
    // unusable request (null, invalid, of another package or of a manifest
    // no longer active) gets a failed handle.
    std::shared_ptr<AssetHandle> LoadAssetSync(const std::shared_ptr<AssetInfo>& assetInfo);
    std::shared_ptr<AssetHandle> LoadAssetSync(const std::string& location, const engine::Type* type);
    std::shared_ptr<AssetHandle> LoadAssetSync(const std::string& location);
    template <typename TObject>
    std::shared_ptr<AssetHandle> LoadAssetSync(const std::string& location) {
        return LoadAssetSync(location, engine::TypeOf<TObject>());
    }
    std::shared_ptr<AssetHandle> LoadAssetAsync(const std::shared_ptr<AssetInfo>& assetInfo, uint32_t priority = 0);
    std::shared_ptr<AssetHandle> LoadAssetAsync(const std::string& location, const engine::Type* type,
                                                uint32_t priority = 0);
    std::shared_ptr<AssetHandle> LoadAssetAsync(const std::string& location, uint32_t priority = 0);
    template <typename TObject>
    std::shared_ptr<AssetHandle> LoadAssetAsync(const std::string& location, uint32_t priority = 0) {
        return LoadAssetAsync(location, engine::TypeOf<TObject>(), priority);
    }

    std::shared_ptr<SubAssetsHandle> LoadSubAssetsSync(const std::shared_ptr<AssetInfo>& assetInfo);
    std::shared_ptr<SubAssetsHandle> LoadSubAssetsSync(const std::string& location, const engine::Type* type);
    std::shared_ptr<SubAssetsHandle> LoadSubAssetsSync(const std::string& location);
    template <typename TObject>
    std::shared_ptr<SubAssetsHandle> LoadSubAssetsSync(const std::string& location) {
        return LoadSubAssetsSync(location, engine::TypeOf<TObject>());
    }
    std::shared_ptr<SubAssetsHandle> LoadSubAssetsAsync(const std::shared_ptr<AssetInfo>& assetInfo,
                                                        uint32_t priority = 0);
    std::shared_ptr<SubAssetsHandle> LoadSubAssetsAsync(const std::string& location, const engine::Type* type,
                                                        uint32_t priority = 0);
    std::shared_ptr<SubAssetsHandle> LoadSubAssetsAsync(const std::string& location, uint32_t priority = 0);
    template <typename TObject>
    std::shared_ptr<SubAssetsHandle> LoadSubAssetsAsync(const std::string& location, uint32_t priority = 0) {
        return LoadSubAssetsAsync(location, engine::TypeOf<TObject>(), priority);
    }

    std::shared_ptr<AllAssetsHandle> LoadAllAssetsSync(const std::shared_ptr<AssetInfo>& assetInfo);
    std::shared_ptr<AllAssetsHandle> LoadAllAssetsSync(const std::string& location, const engine::Type* type);
    std::shared_ptr<AllAssetsHandle> LoadAllAssetsSync(const std::string& location);
    template <typename TObject>
    std::shared_ptr<AllAssetsHandle> LoadAllAssetsSync(const std::string& location) {
        return LoadAllAssetsSync(location, engine::TypeOf<TObject>());
    }
    std::shared_ptr<AllAssetsHandle> LoadAllAssetsAsync(const std::shared_ptr<AssetInfo>& assetInfo,
                                                        uint32_t priority = 0);
    std::shared_ptr<AllAssetsHandle> LoadAllAssetsAsync(const std::string& location, const engine::Type* type,
                                                        uint32_t priority = 0);
    std::shared_ptr<AllAssetsHandle> LoadAllAssetsAsync(const std::string& location, uint32_t priority = 0);
    template <typename TObject>
    std::shared_ptr<AllAssetsHandle> LoadAllAssetsAsync(const std::string& location, uint32_t priority = 0) {
        return LoadAllAssetsAsync(location, engine::TypeOf<TObject>(), priority);
    }

    // Locations resolve with no type.
    std::shared_ptr<RawFileHandle> LoadRawFileSync(const std::shared_ptr<AssetInfo>& assetInfo);
    std::shared_ptr<RawFileHandle> LoadRawFileSync(const std::string& location);
    std::shared_ptr<RawFileHandle> LoadRawFileAsync(const std::shared_ptr<AssetInfo>& assetInfo, uint32_t priority = 0);
    std::shared_ptr<RawFileHandle> LoadRawFileAsync(const std::string& location, uint32_t priority = 0);

    // Locations resolve with no type. physicsMode is the engine's local
    // physics mode (0: none); this engine has no physics scenes, so it is
    // accepted and carries nothing.
    std::shared_ptr<SceneHandle> LoadSceneSync(const std::string& location,
                                               engine::LoadSceneMode sceneMode = engine::LoadSceneMode::Single,
                                               int32_t physicsMode = 0);
    std::shared_ptr<SceneHandle> LoadSceneSync(const std::shared_ptr<AssetInfo>& assetInfo,
                                               engine::LoadSceneMode sceneMode = engine::LoadSceneMode::Single,
                                               int32_t physicsMode = 0);
    std::shared_ptr<SceneHandle> LoadSceneAsync(const std::string& location,
                                                engine::LoadSceneMode sceneMode = engine::LoadSceneMode::Single,
                                                int32_t physicsMode = 0, bool suspendLoad = false,
                                                uint32_t priority = 0);
    std::shared_ptr<SceneHandle> LoadSceneAsync(const std::shared_ptr<AssetInfo>& assetInfo,
                                                engine::LoadSceneMode sceneMode = engine::LoadSceneMode::Single,
                                                int32_t physicsMode = 0, bool suspendLoad = false,
                                                uint32_t priority = 0);

    // --- Downloaders, unpackers, importers (unstarted) ---
    // Without a play mode: an empty one that fails when begun.
    std::shared_ptr<ResourceDownloaderOperation> CreateResourceDownloader(
        int32_t downloadingMaxNumber, int32_t failedTryAgain, const std::vector<std::string>& excludeTags = {});
    std::shared_ptr<ResourceDownloaderOperation> CreateResourceDownloader(const std::string& tag,
                                                                          int32_t downloadingMaxNumber,
                                                                          int32_t failedTryAgain);
    std::shared_ptr<ResourceDownloaderOperation> CreateResourceDownloader(const std::vector<std::string>& tags,
                                                                          int32_t downloadingMaxNumber,
                                                                          int32_t failedTryAgain);
    std::shared_ptr<ResourceDownloaderOperation> CreateBundleDownloader(const std::string& location,
                                                                        bool recursiveDownload,
                                                                        int32_t downloadingMaxNumber,
                                                                        int32_t failedTryAgain);
    std::shared_ptr<ResourceDownloaderOperation> CreateBundleDownloader(const std::string& location,
                                                                        int32_t downloadingMaxNumber,
                                                                        int32_t failedTryAgain);
    std::shared_ptr<ResourceDownloaderOperation> CreateBundleDownloader(const std::vector<std::string>& locations,
                                                                        bool recursiveDownload,
                                                                        int32_t downloadingMaxNumber,
                                                                        int32_t failedTryAgain);
    std::shared_ptr<ResourceDownloaderOperation> CreateBundleDownloader(const std::vector<std::string>& locations,
                                                                        int32_t downloadingMaxNumber,
                                                                        int32_t failedTryAgain);
    std::shared_ptr<ResourceDownloaderOperation> CreateBundleDownloader(const std::shared_ptr<AssetInfo>& assetInfo,
                                                                        bool recursiveDownload,
                                                                        int32_t downloadingMaxNumber,
                                                                        int32_t failedTryAgain);
    std::shared_ptr<ResourceDownloaderOperation> CreateBundleDownloader(const std::shared_ptr<AssetInfo>& assetInfo,
                                                                        int32_t downloadingMaxNumber,
                                                                        int32_t failedTryAgain);
    std::shared_ptr<ResourceDownloaderOperation> CreateBundleDownloader(
        const std::vector<std::shared_ptr<AssetInfo>>& assetInfos, bool recursiveDownload, int32_t downloadingMaxNumber,
        int32_t failedTryAgain);
    std::shared_ptr<ResourceDownloaderOperation> CreateBundleDownloader(
        const std::vector<std::shared_ptr<AssetInfo>>& assetInfos, int32_t downloadingMaxNumber,
        int32_t failedTryAgain);
    std::shared_ptr<ResourceUnpackerOperation> CreateResourceUnpacker(int32_t unpackingMaxNumber,
                                                                      int32_t failedTryAgain);
    std::shared_ptr<ResourceUnpackerOperation> CreateResourceUnpacker(const std::string& tag,
                                                                      int32_t unpackingMaxNumber,
                                                                      int32_t failedTryAgain);
    std::shared_ptr<ResourceUnpackerOperation> CreateResourceUnpacker(const std::vector<std::string>& tags,
                                                                      int32_t unpackingMaxNumber,
                                                                      int32_t failedTryAgain);
    std::shared_ptr<ResourceImporterOperation> CreateResourceImporter(const std::vector<std::string>& filePaths,
                                                                      int32_t importerMaxNumber,
                                                                      int32_t failedTryAgain);
    std::shared_ptr<ResourceImporterOperation> CreateResourceImporter(
        const std::vector<SandboxImportFileInfo>& fileInfos, int32_t importerMaxNumber, int32_t failedTryAgain);

    // --- Diagnostics ---
    // The package's live providers and bundle loaders (in the resource
    // manager's order) and its scheduled operations. Before initialisation
    // and after destruction there is no resource manager: the two lists are
    // empty, and the operations still come from the scheduler.
    DebugPackageData GetDebugPackageData() const;

private:
    // The active manifest, or null (before initialisation, before any update, after destruction).
    std::shared_ptr<const PackageManifest> ActiveManifest() const;
    std::shared_ptr<AssetInfo> ConvertLocationToAssetInfo(const std::string& location, const engine::Type* assetType);
    std::shared_ptr<AssetInfo> ConvertAssetGUIDToAssetInfo(const std::string& assetGUID, const engine::Type* assetType);
    // "" when the request may go to the resource manager, else why not.
    std::string CheckLoadRequest(const std::shared_ptr<AssetInfo>& assetInfo) const;
    template <typename THandle, typename TLoad>
    std::shared_ptr<THandle> LoadInternal(const std::shared_ptr<AssetInfo>& assetInfo, AssetInfo::ELoadMethod method,
                                          bool waitForAsyncComplete, TLoad&& load);
    template <typename THandle>
    std::shared_ptr<THandle> CreateFailedHandle(const std::shared_ptr<AssetInfo>& assetInfo, const std::string& error);
    // The package's resource manager, or a fresh empty one before initialisation.
    std::shared_ptr<PackageResourceManager> ResourceManagerOrEmpty();
    // The package's play mode, or one without file systems whose operations fail on their own.
    std::shared_ptr<PlayModeImpl> PlayModeOrEmpty();
    // The initialisation's end, copied once into the initialise status.
    void OnInitializeCompleted(const InitializationOperation& operation);

    // Empty downloaders for a package without a play mode (begin fails with the error).
    std::shared_ptr<ResourceDownloaderOperation> CreateRefusedDownloader(int32_t downloadingMaxNumber,
                                                                         int32_t failedTryAgain);
    std::shared_ptr<ResourceUnpackerOperation> CreateRefusedUnpacker(int32_t unpackingMaxNumber,
                                                                     int32_t failedTryAgain);
    std::shared_ptr<ResourceImporterOperation> CreateRefusedImporter(int32_t importerMaxNumber, int32_t failedTryAgain);

    bool _isInitialize = false;    // written by InitializeAsync and DestroyPackage
    std::string _initializeError;  // written by the initialisation's end
    EOperationStatus _initializeStatus = EOperationStatus::None;
    EPlayMode _playMode = EPlayMode::EditorSimulateMode;  // fixed by the last accepted parameters
    std::shared_ptr<PackageResourceManager> _resourceManager;
    std::shared_ptr<IBundleQuery> _bundleQuery;  // the play mode, in its bundle-query role
    std::shared_ptr<PlayModeImpl> _playModeImpl;
    // Weak: the scheduler owns it; expired while Processing means it was dropped.
    std::weak_ptr<InitializationOperation> _initializeOperation;
};

}  // namespace qel
