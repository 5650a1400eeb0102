// The queries, loads and downloader factories of ResourcePackage.

#include "core/manifest/PackageManifest.h"
#include "core/package/PlayModeImpl.h"
#include "core/package/ResourcePackage.h"
#include "core/resource/AllAssetsHandle.h"
#include "core/resource/AssetHandle.h"
#include "core/resource/FailedProvider.h"
#include "core/resource/IBundleQuery.h"
#include "core/resource/PackageResourceManager.h"
#include "core/resource/RawFileHandle.h"
#include "core/resource/SceneHandle.h"
#include "core/resource/SubAssetsHandle.h"
#include "core/utility/QelLogger.h"

#include <exception>
#include <span>
#include <type_traits>

namespace qel {

namespace {
const char* const NoActiveManifestText = "Can not found active package manifest !";
const char* const NullAssetInfoText = "AssetInfo is null !";
}  // namespace

// --- Resolution ---

std::shared_ptr<AssetInfo> ResourcePackage::ConvertLocationToAssetInfo(const std::string& location,
                                                                       const engine::Type* assetType) {
    const auto manifest = ActiveManifest();
    if (!manifest) {
        QelLogger::Error(NoActiveManifestText);
        return std::make_shared<AssetInfo>(PackageName, NoActiveManifestText);
    }
    return manifest->ConvertLocationToAssetInfo(location, assetType);
}

std::shared_ptr<AssetInfo> ResourcePackage::ConvertAssetGUIDToAssetInfo(const std::string& assetGUID,
                                                                        const engine::Type* assetType) {
    const auto manifest = ActiveManifest();
    if (!manifest) {
        QelLogger::Error(NoActiveManifestText);
        return std::make_shared<AssetInfo>(PackageName, NoActiveManifestText);
    }
    return manifest->ConvertAssetGUIDToAssetInfo(assetGUID, assetType);
}

std::string ResourcePackage::CheckLoadRequest(const std::shared_ptr<AssetInfo>& assetInfo) const {
    if (!assetInfo) return NullAssetInfoText;
    if (assetInfo->IsInvalid()) return assetInfo->Error();
    const auto manifest = ActiveManifest();
    if (!manifest || !_resourceManager || !_bundleQuery) return NoActiveManifestText;
    // Bundle IDs mean something only in the manifest they came from, and a
    // request of another package would load that package's files here.
    if (assetInfo->PackageName() != PackageName)
        return "The asset info belongs to package " + assetInfo->PackageName() + ", not to package " + PackageName +
               " : " + assetInfo->AssetPath();
    if (assetInfo->Manifest() != manifest)
        return "The asset info comes from a package manifest that is no longer active : " + assetInfo->AssetPath();
    return {};
}

// --- Queries ---

std::shared_ptr<AssetInfo> ResourcePackage::GetAssetInfo(const std::string& location) {
    return ConvertLocationToAssetInfo(location, nullptr);
}

std::shared_ptr<AssetInfo> ResourcePackage::GetAssetInfo(const std::string& location, const engine::Type* type) {
    return ConvertLocationToAssetInfo(location, type);
}

std::shared_ptr<AssetInfo> ResourcePackage::GetAssetInfoByGUID(const std::string& assetGUID) {
    return ConvertAssetGUIDToAssetInfo(assetGUID, nullptr);
}

std::shared_ptr<AssetInfo> ResourcePackage::GetAssetInfoByGUID(const std::string& assetGUID, const engine::Type* type) {
    return ConvertAssetGUIDToAssetInfo(assetGUID, type);
}

std::vector<std::shared_ptr<AssetInfo>> ResourcePackage::GetAllAssetInfos() {
    const auto manifest = ActiveManifest();
    if (!manifest) {
        QelLogger::Error(NoActiveManifestText);
        return {};
    }
    return manifest->GetAllAssetInfos();
}

std::vector<std::shared_ptr<AssetInfo>> ResourcePackage::GetAssetInfos(const std::string& tag) {
    return GetAssetInfos(std::vector<std::string>{tag});
}

std::vector<std::shared_ptr<AssetInfo>> ResourcePackage::GetAssetInfos(const std::vector<std::string>& tags) {
    const auto manifest = ActiveManifest();
    if (!manifest) {
        QelLogger::Error(NoActiveManifestText);
        return {};
    }
    return manifest->GetAssetInfosByTags(std::span<const std::string>(tags));
}

bool ResourcePackage::CheckLocationValid(const std::string& location) {
    const auto manifest = ActiveManifest();
    if (!manifest) {
        QelLogger::Error(NoActiveManifestText);
        return false;
    }
    return !manifest->TryMappingToAssetPath(location).empty();
}

bool ResourcePackage::IsNeedDownloadFromRemote(const std::string& location) {
    return IsNeedDownloadFromRemote(ConvertLocationToAssetInfo(location, nullptr));
}

bool ResourcePackage::IsNeedDownloadFromRemote(const std::shared_ptr<AssetInfo>& assetInfo) {
    if (!assetInfo) {
        QelLogger::Error(NullAssetInfoText);
        return false;
    }
    const std::string error = CheckLoadRequest(assetInfo);
    if (!error.empty()) {
        QelLogger::Warning(error);
        return false;
    }
    // A bundle that no file system claims comes from manifest data: it is
    // reported, and the answer is that nothing can be fetched for it.
    try {
        if (_bundleQuery->GetMainBundleInfo(*assetInfo).IsNeedDownloadFromRemote()) return true;
        for (const auto& depend : _bundleQuery->GetDependBundleInfos(*assetInfo))
            if (depend.IsNeedDownloadFromRemote()) return true;
    } catch (const std::exception& e) {
        QelLogger::Error(e.what());
    }
    return false;
}

void ResourcePackage::TryUnloadUnusedAsset(const std::string& location, int32_t loopCount) {
    TryUnloadUnusedAsset(ConvertLocationToAssetInfo(location, nullptr), loopCount);
}

void ResourcePackage::TryUnloadUnusedAsset(const std::shared_ptr<AssetInfo>& assetInfo, int32_t loopCount) {
    const std::string error = CheckLoadRequest(assetInfo);
    if (!error.empty()) {
        QelLogger::Warning(error);
        return;
    }
    _resourceManager->TryUnloadUnusedAsset(assetInfo, loopCount);
}

// --- Loads ---

template <typename THandle>
std::shared_ptr<THandle> ResourcePackage::CreateFailedHandle(const std::shared_ptr<AssetInfo>& assetInfo,
                                                             const std::string& error) {
    QelLogger::Error(error);
    // The provider refers to its manager weakly: a throwaway one does before
    // initialisation, since nothing of this request is ever registered.
    auto request = assetInfo ? assetInfo : std::make_shared<AssetInfo>(PackageName, error);
    auto provider = std::make_shared<FailedProvider>(ResourceManagerOrEmpty(), std::move(request));
    provider->SetCompletedWithError(error);
    auto handle = provider->template CreateHandle<THandle>();
    if constexpr (std::is_same_v<THandle, SceneHandle>) handle->SetPackageName(PackageName);
    return handle;
}

template <typename THandle, typename TLoad>
std::shared_ptr<THandle> ResourcePackage::LoadInternal(const std::shared_ptr<AssetInfo>& assetInfo,
                                                       AssetInfo::ELoadMethod method, bool waitForAsyncComplete,
                                                       TLoad&& load) {
    // The caller's info carries the kind from here on, as the bundle queries read it.
    if (assetInfo) assetInfo->LoadMethod = method;
    std::shared_ptr<THandle> handle;
    // An invalid info goes to the manager when there is one: it fails it with the info's own error.
    const std::string error = CheckLoadRequest(assetInfo);
    if (error.empty() || (assetInfo && assetInfo->IsInvalid() && _resourceManager))
        handle = load(*_resourceManager, assetInfo);
    else handle = CreateFailedHandle<THandle>(assetInfo, error);
    if (waitForAsyncComplete) handle->WaitForAsyncComplete();
    return handle;
}

std::shared_ptr<AssetHandle> ResourcePackage::LoadAssetAsync(const std::shared_ptr<AssetInfo>& assetInfo,
                                                             uint32_t priority) {
    return LoadInternal<AssetHandle>(assetInfo, AssetInfo::ELoadMethod::LoadAsset, false,
                                     [priority](PackageResourceManager& manager, const auto& info) {
                                         return manager.LoadAssetAsync(info, priority);
                                     });
}
std::shared_ptr<AssetHandle> ResourcePackage::LoadAssetSync(const std::shared_ptr<AssetInfo>& assetInfo) {
    return LoadInternal<AssetHandle>(
        assetInfo, AssetInfo::ELoadMethod::LoadAsset, true,
        [](PackageResourceManager& manager, const auto& info) { return manager.LoadAssetAsync(info, 0); });
}
std::shared_ptr<AssetHandle> ResourcePackage::LoadAssetSync(const std::string& location, const engine::Type* type) {
    return LoadAssetSync(ConvertLocationToAssetInfo(location, type));
}
std::shared_ptr<AssetHandle> ResourcePackage::LoadAssetSync(const std::string& location) {
    return LoadAssetSync(location, engine::TypeOf<engine::Object>());
}
std::shared_ptr<AssetHandle> ResourcePackage::LoadAssetAsync(const std::string& location, const engine::Type* type,
                                                             uint32_t priority) {
    return LoadAssetAsync(ConvertLocationToAssetInfo(location, type), priority);
}
std::shared_ptr<AssetHandle> ResourcePackage::LoadAssetAsync(const std::string& location, uint32_t priority) {
    return LoadAssetAsync(location, engine::TypeOf<engine::Object>(), priority);
}

std::shared_ptr<SubAssetsHandle> ResourcePackage::LoadSubAssetsAsync(const std::shared_ptr<AssetInfo>& assetInfo,
                                                                     uint32_t priority) {
    return LoadInternal<SubAssetsHandle>(assetInfo, AssetInfo::ELoadMethod::LoadSubAssets, false,
                                         [priority](PackageResourceManager& manager, const auto& info) {
                                             return manager.LoadSubAssetsAsync(info, priority);
                                         });
}
std::shared_ptr<SubAssetsHandle> ResourcePackage::LoadSubAssetsSync(const std::shared_ptr<AssetInfo>& assetInfo) {
    return LoadInternal<SubAssetsHandle>(
        assetInfo, AssetInfo::ELoadMethod::LoadSubAssets, true,
        [](PackageResourceManager& manager, const auto& info) { return manager.LoadSubAssetsAsync(info, 0); });
}
std::shared_ptr<SubAssetsHandle> ResourcePackage::LoadSubAssetsSync(const std::string& location,
                                                                    const engine::Type* type) {
    return LoadSubAssetsSync(ConvertLocationToAssetInfo(location, type));
}
std::shared_ptr<SubAssetsHandle> ResourcePackage::LoadSubAssetsSync(const std::string& location) {
    return LoadSubAssetsSync(location, engine::TypeOf<engine::Object>());
}
std::shared_ptr<SubAssetsHandle> ResourcePackage::LoadSubAssetsAsync(const std::string& location,
                                                                     const engine::Type* type, uint32_t priority) {
    return LoadSubAssetsAsync(ConvertLocationToAssetInfo(location, type), priority);
}
std::shared_ptr<SubAssetsHandle> ResourcePackage::LoadSubAssetsAsync(const std::string& location, uint32_t priority) {
    return LoadSubAssetsAsync(location, engine::TypeOf<engine::Object>(), priority);
}

std::shared_ptr<AllAssetsHandle> ResourcePackage::LoadAllAssetsAsync(const std::shared_ptr<AssetInfo>& assetInfo,
                                                                     uint32_t priority) {
    return LoadInternal<AllAssetsHandle>(assetInfo, AssetInfo::ELoadMethod::LoadAllAssets, false,
                                         [priority](PackageResourceManager& manager, const auto& info) {
                                             return manager.LoadAllAssetsAsync(info, priority);
                                         });
}
std::shared_ptr<AllAssetsHandle> ResourcePackage::LoadAllAssetsSync(const std::shared_ptr<AssetInfo>& assetInfo) {
    return LoadInternal<AllAssetsHandle>(
        assetInfo, AssetInfo::ELoadMethod::LoadAllAssets, true,
        [](PackageResourceManager& manager, const auto& info) { return manager.LoadAllAssetsAsync(info, 0); });
}
std::shared_ptr<AllAssetsHandle> ResourcePackage::LoadAllAssetsSync(const std::string& location,
                                                                    const engine::Type* type) {
    return LoadAllAssetsSync(ConvertLocationToAssetInfo(location, type));
}
std::shared_ptr<AllAssetsHandle> ResourcePackage::LoadAllAssetsSync(const std::string& location) {
    return LoadAllAssetsSync(location, engine::TypeOf<engine::Object>());
}
std::shared_ptr<AllAssetsHandle> ResourcePackage::LoadAllAssetsAsync(const std::string& location,
                                                                     const engine::Type* type, uint32_t priority) {
    return LoadAllAssetsAsync(ConvertLocationToAssetInfo(location, type), priority);
}
std::shared_ptr<AllAssetsHandle> ResourcePackage::LoadAllAssetsAsync(const std::string& location, uint32_t priority) {
    return LoadAllAssetsAsync(location, engine::TypeOf<engine::Object>(), priority);
}

std::shared_ptr<RawFileHandle> ResourcePackage::LoadRawFileSync(const std::shared_ptr<AssetInfo>& assetInfo) {
    return LoadInternal<RawFileHandle>(
        assetInfo, AssetInfo::ELoadMethod::LoadRawFile, true,
        [](PackageResourceManager& manager, const auto& info) { return manager.LoadRawFileAsync(info, 0); });
}
std::shared_ptr<RawFileHandle> ResourcePackage::LoadRawFileSync(const std::string& location) {
    return LoadRawFileSync(ConvertLocationToAssetInfo(location, nullptr));
}
std::shared_ptr<RawFileHandle> ResourcePackage::LoadRawFileAsync(const std::shared_ptr<AssetInfo>& assetInfo,
                                                                 uint32_t priority) {
    return LoadInternal<RawFileHandle>(assetInfo, AssetInfo::ELoadMethod::LoadRawFile, false,
                                       [priority](PackageResourceManager& manager, const auto& info) {
                                           return manager.LoadRawFileAsync(info, priority);
                                       });
}
std::shared_ptr<RawFileHandle> ResourcePackage::LoadRawFileAsync(const std::string& location, uint32_t priority) {
    return LoadRawFileAsync(ConvertLocationToAssetInfo(location, nullptr), priority);
}

std::shared_ptr<SceneHandle> ResourcePackage::LoadSceneSync(const std::string& location,
                                                            engine::LoadSceneMode sceneMode, int32_t physicsMode) {
    return LoadSceneSync(ConvertLocationToAssetInfo(location, nullptr), sceneMode, physicsMode);
}
std::shared_ptr<SceneHandle> ResourcePackage::LoadSceneSync(const std::shared_ptr<AssetInfo>& assetInfo,
                                                            engine::LoadSceneMode sceneMode, int32_t) {
    return LoadInternal<SceneHandle>(assetInfo, AssetInfo::ELoadMethod::LoadScene, true,
                                     [sceneMode](PackageResourceManager& manager, const auto& info) {
                                         return manager.LoadSceneAsync(info, engine::LoadSceneParameters(sceneMode),
                                                                       false, 0);
                                     });
}
std::shared_ptr<SceneHandle> ResourcePackage::LoadSceneAsync(const std::string& location,
                                                             engine::LoadSceneMode sceneMode, int32_t physicsMode,
                                                             bool suspendLoad, uint32_t priority) {
    return LoadSceneAsync(ConvertLocationToAssetInfo(location, nullptr), sceneMode, physicsMode, suspendLoad, priority);
}
std::shared_ptr<SceneHandle> ResourcePackage::LoadSceneAsync(const std::shared_ptr<AssetInfo>& assetInfo,
                                                             engine::LoadSceneMode sceneMode, int32_t, bool suspendLoad,
                                                             uint32_t priority) {
    return LoadInternal<SceneHandle>(
        assetInfo, AssetInfo::ELoadMethod::LoadScene, false,
        [sceneMode, suspendLoad, priority](PackageResourceManager& manager, const auto& info) {
            return manager.LoadSceneAsync(info, engine::LoadSceneParameters(sceneMode), suspendLoad, priority);
        });
}

// --- Downloaders, unpackers, importers ---

std::shared_ptr<ResourceDownloaderOperation> ResourcePackage::CreateResourceDownloader(
    int32_t downloadingMaxNumber, int32_t failedTryAgain, const std::vector<std::string>& excludeTags) {
    if (!_playModeImpl) return CreateRefusedDownloader(downloadingMaxNumber, failedTryAgain);
    return _playModeImpl->CreateResourceDownloaderByAll(downloadingMaxNumber, failedTryAgain, excludeTags);
}
std::shared_ptr<ResourceDownloaderOperation> ResourcePackage::CreateResourceDownloader(const std::string& tag,
                                                                                       int32_t downloadingMaxNumber,
                                                                                       int32_t failedTryAgain) {
    return CreateResourceDownloader(std::vector<std::string>{tag}, downloadingMaxNumber, failedTryAgain);
}
std::shared_ptr<ResourceDownloaderOperation> ResourcePackage::CreateResourceDownloader(
    const std::vector<std::string>& tags, int32_t downloadingMaxNumber, int32_t failedTryAgain) {
    if (!_playModeImpl) return CreateRefusedDownloader(downloadingMaxNumber, failedTryAgain);
    return _playModeImpl->CreateResourceDownloaderByTags(tags, downloadingMaxNumber, failedTryAgain);
}

std::shared_ptr<ResourceDownloaderOperation> ResourcePackage::CreateBundleDownloader(const std::string& location,
                                                                                     bool recursiveDownload,
                                                                                     int32_t downloadingMaxNumber,
                                                                                     int32_t failedTryAgain) {
    return CreateBundleDownloader(std::vector<std::string>{location}, recursiveDownload, downloadingMaxNumber,
                                  failedTryAgain);
}
std::shared_ptr<ResourceDownloaderOperation> ResourcePackage::CreateBundleDownloader(const std::string& location,
                                                                                     int32_t downloadingMaxNumber,
                                                                                     int32_t failedTryAgain) {
    return CreateBundleDownloader(location, false, downloadingMaxNumber, failedTryAgain);
}
std::shared_ptr<ResourceDownloaderOperation> ResourcePackage::CreateBundleDownloader(
    const std::vector<std::string>& locations, bool recursiveDownload, int32_t downloadingMaxNumber,
    int32_t failedTryAgain) {
    if (!_playModeImpl) return CreateRefusedDownloader(downloadingMaxNumber, failedTryAgain);
    std::vector<std::shared_ptr<AssetInfo>> assetInfos;
    assetInfos.reserve(locations.size());
    for (const auto& location : locations) assetInfos.push_back(ConvertLocationToAssetInfo(location, nullptr));
    return _playModeImpl->CreateResourceDownloaderByPaths(assetInfos, recursiveDownload, downloadingMaxNumber,
                                                          failedTryAgain);
}
std::shared_ptr<ResourceDownloaderOperation> ResourcePackage::CreateBundleDownloader(
    const std::vector<std::string>& locations, int32_t downloadingMaxNumber, int32_t failedTryAgain) {
    return CreateBundleDownloader(locations, false, downloadingMaxNumber, failedTryAgain);
}
std::shared_ptr<ResourceDownloaderOperation> ResourcePackage::CreateBundleDownloader(
    const std::shared_ptr<AssetInfo>& assetInfo, bool recursiveDownload, int32_t downloadingMaxNumber,
    int32_t failedTryAgain) {
    return CreateBundleDownloader(std::vector<std::shared_ptr<AssetInfo>>{assetInfo}, recursiveDownload,
                                  downloadingMaxNumber, failedTryAgain);
}
std::shared_ptr<ResourceDownloaderOperation> ResourcePackage::CreateBundleDownloader(
    const std::shared_ptr<AssetInfo>& assetInfo, int32_t downloadingMaxNumber, int32_t failedTryAgain) {
    return CreateBundleDownloader(assetInfo, false, downloadingMaxNumber, failedTryAgain);
}
std::shared_ptr<ResourceDownloaderOperation> ResourcePackage::CreateBundleDownloader(
    const std::vector<std::shared_ptr<AssetInfo>>& assetInfos, bool recursiveDownload, int32_t downloadingMaxNumber,
    int32_t failedTryAgain) {
    if (!_playModeImpl) return CreateRefusedDownloader(downloadingMaxNumber, failedTryAgain);
    return _playModeImpl->CreateResourceDownloaderByPaths(assetInfos, recursiveDownload, downloadingMaxNumber,
                                                          failedTryAgain);
}
std::shared_ptr<ResourceDownloaderOperation> ResourcePackage::CreateBundleDownloader(
    const std::vector<std::shared_ptr<AssetInfo>>& assetInfos, int32_t downloadingMaxNumber, int32_t failedTryAgain) {
    return CreateBundleDownloader(assetInfos, false, downloadingMaxNumber, failedTryAgain);
}

std::shared_ptr<ResourceUnpackerOperation> ResourcePackage::CreateResourceUnpacker(int32_t unpackingMaxNumber,
                                                                                   int32_t failedTryAgain) {
    if (!_playModeImpl) return CreateRefusedUnpacker(unpackingMaxNumber, failedTryAgain);
    return _playModeImpl->CreateResourceUnpackerByAll(unpackingMaxNumber, failedTryAgain);
}
std::shared_ptr<ResourceUnpackerOperation> ResourcePackage::CreateResourceUnpacker(const std::string& tag,
                                                                                   int32_t unpackingMaxNumber,
                                                                                   int32_t failedTryAgain) {
    return CreateResourceUnpacker(std::vector<std::string>{tag}, unpackingMaxNumber, failedTryAgain);
}
std::shared_ptr<ResourceUnpackerOperation> ResourcePackage::CreateResourceUnpacker(const std::vector<std::string>& tags,
                                                                                   int32_t unpackingMaxNumber,
                                                                                   int32_t failedTryAgain) {
    if (!_playModeImpl) return CreateRefusedUnpacker(unpackingMaxNumber, failedTryAgain);
    return _playModeImpl->CreateResourceUnpackerByTags(tags, unpackingMaxNumber, failedTryAgain);
}

std::shared_ptr<ResourceImporterOperation> ResourcePackage::CreateResourceImporter(
    const std::vector<std::string>& filePaths, int32_t importerMaxNumber, int32_t failedTryAgain) {
    if (!_playModeImpl) return CreateRefusedImporter(importerMaxNumber, failedTryAgain);
    return _playModeImpl->CreateResourceImporterByFilePaths(filePaths, importerMaxNumber, failedTryAgain);
}
std::shared_ptr<ResourceImporterOperation> ResourcePackage::CreateResourceImporter(
    const std::vector<SandboxImportFileInfo>& fileInfos, int32_t importerMaxNumber, int32_t failedTryAgain) {
    if (!_playModeImpl) return CreateRefusedImporter(importerMaxNumber, failedTryAgain);
    return _playModeImpl->CreateResourceImporterByFileInfos(fileInfos, importerMaxNumber, failedTryAgain);
}

}  // namespace qel
