#pragma once
// The package's view of its play mode: the active manifest, the file
// systems' teardown, the package operations and the downloader factories.
// Operations and downloaders come back unstarted; the package starts the
// operations, the caller begins the downloaders. Main thread only.

#include "core/filesystem/ClearCacheFilesOptions.h"
#include "core/package/SandboxImportFileInfo.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qel {

class AssetInfo;
class ClearCacheFilesOperation;
class PackageManifest;
class PreDownloadContentOperation;
class RequestPackageVersionOperation;
class ResourceDownloaderOperation;
class ResourceImporterOperation;
class ResourceUnpackerOperation;
class UpdatePackageManifestOperation;

class IPlayMode {
public:
    virtual ~IPlayMode() = default;

    // --- Active manifest ---
    virtual void SetActiveManifest(std::shared_ptr<const PackageManifest> manifest) = 0;
    virtual const std::shared_ptr<const PackageManifest>& ActiveManifest() const = 0;

    // --- Life cycle ---
    // OnDestroy on every file system in list order, then the list is emptied.
    virtual void DestroyFileSystem() = 0;

    // --- Package operations (timeouts in seconds) ---
    virtual std::shared_ptr<RequestPackageVersionOperation> RequestPackageVersionAsync(bool appendTimeTicks,
                                                                                       int32_t timeout) = 0;
    virtual std::shared_ptr<UpdatePackageManifestOperation> UpdatePackageManifestAsync(
        const std::string& packageVersion, int32_t timeout) = 0;
    virtual std::shared_ptr<PreDownloadContentOperation> PreDownloadContentAsync(const std::string& packageVersion,
                                                                                 int32_t timeout) = 0;
    virtual std::shared_ptr<ClearCacheFilesOperation> ClearCacheFilesAsync(const ClearCacheFilesOptions& options) = 0;

    // --- Downloaders over the active manifest ---
    // Empty tag lists mean none. A null asset info in a list is skipped with an error line.
    virtual std::shared_ptr<ResourceDownloaderOperation> CreateResourceDownloaderByAll(
        int32_t downloadingMaxNumber, int32_t failedTryAgain, const std::vector<std::string>& excludeTags) = 0;
    virtual std::shared_ptr<ResourceDownloaderOperation> CreateResourceDownloaderByTags(
        const std::vector<std::string>& tags, int32_t downloadingMaxNumber, int32_t failedTryAgain) = 0;
    virtual std::shared_ptr<ResourceDownloaderOperation> CreateResourceDownloaderByPaths(
        const std::vector<std::shared_ptr<AssetInfo>>& assetInfos, bool recursiveDownload, int32_t downloadingMaxNumber,
        int32_t failedTryAgain) = 0;
    virtual std::shared_ptr<ResourceUnpackerOperation> CreateResourceUnpackerByAll(int32_t unpackingMaxNumber,
                                                                                   int32_t failedTryAgain) = 0;
    virtual std::shared_ptr<ResourceUnpackerOperation> CreateResourceUnpackerByTags(
        const std::vector<std::string>& tags, int32_t unpackingMaxNumber, int32_t failedTryAgain) = 0;
    virtual std::shared_ptr<ResourceImporterOperation> CreateResourceImporterByFilePaths(
        const std::vector<std::string>& filePaths, int32_t importingMaxNumber, int32_t failedTryAgain) = 0;
    virtual std::shared_ptr<ResourceImporterOperation> CreateResourceImporterByFileInfos(
        const std::vector<SandboxImportFileInfo>& fileInfos, int32_t importingMaxNumber, int32_t failedTryAgain) = 0;
};

}  // namespace qel
