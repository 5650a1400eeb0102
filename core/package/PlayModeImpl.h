#pragma once
// A package's play mode: owns its ordered file systems and holds the
// active manifest; routes every bundle to the file system that serves it,
// answers the resource manager's bundle queries, builds the bundle lists
// of downloaders, unpackers and importers, and makes the package
// operations.
//
// Owned by its ResourcePackage (std::shared_ptr, shared with the resource
// manager as its bundle query); operations and downloaders it makes refer
// to it (downloaders only through FileSystemsLife, so they notice a
// package destroyed or initialised again). It alone creates its file systems (through the
// initialisation operation) and destroys them. Main thread only.
//
// Routing: the last file system that owns a bundle and holds it, else the
// first that owns it; none logs "Can not found belong file system : " + name.
// The list builders read the manifest given to them (the active one, or a
// pre-download's) and never throw on its data; a bundle without a file
// system is skipped after the routing's error line.

#include "core/filesystem/FSLoadPackageManifestOperation.h"
#include "core/filesystem/FileSystemParameters.h"
#include "core/package/EPlayMode.h"
#include "core/package/IPlayMode.h"
#include "core/resource/BundleInfo.h"
#include "core/resource/IBundleQuery.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qel {

class IFileSystem;
class InitializationOperation;
class PackageBundle;

class PlayModeImpl final : public IPlayMode, public IBundleQuery, public std::enable_shared_from_this<PlayModeImpl> {
public:
    // Create with std::make_shared: the operations and downloaders it makes refer back to it.
    PlayModeImpl(std::string packageName, EPlayMode playMode);

    const std::string PackageName;
    const EPlayMode PlayMode;

    // --- File systems (play-mode order) ---
    const std::vector<std::shared_ptr<IFileSystem>>& FileSystems() const { return _fileSystems; }
    // The initialisation operation appends each one before it starts it.
    void AddFileSystem(std::shared_ptr<IFileSystem> fileSystem) { _fileSystems.push_back(std::move(fileSystem)); }
    // The last one: answers version requests and loads manifests; null while there is none.
    std::shared_ptr<IFileSystem> GetMainFileSystem() const;
    // A new, unstarted manifest load of the main file system; null, with
    // the reason in `error`, when there is none or it gives no operation.
    std::shared_ptr<FSLoadPackageManifestOperation> CreateMainManifestLoad(const std::string& packageVersion,
                                                                           int32_t timeout, std::string& error) const;
    // Expires when DestroyFileSystem ends the current file systems. Downloaders
    // watch this, not the play mode, which operations and handles keep alive.
    std::weak_ptr<const void> FileSystemsLife() const { return _fileSystemsLife; }

    // --- Initialisation (an unstarted operation over these parameters, in order; empty ones left out) ---
    std::shared_ptr<InitializationOperation> InitializeAsync(
        const std::optional<FileSystemParameters>& fileSystemParameter);
    std::shared_ptr<InitializationOperation> InitializeAsync(
        const std::optional<FileSystemParameters>& fileSystemParameterA,
        const std::optional<FileSystemParameters>& fileSystemParameterB);
    std::shared_ptr<InitializationOperation> InitializeAsync(
        const std::vector<std::optional<FileSystemParameters>>& fileSystemParameterList);

    // --- IPlayMode ---
    void SetActiveManifest(std::shared_ptr<const PackageManifest> manifest) override {
        _activeManifest = std::move(manifest);
    }
    const std::shared_ptr<const PackageManifest>& ActiveManifest() const override { return _activeManifest; }
    void DestroyFileSystem() override;
    std::shared_ptr<RequestPackageVersionOperation> RequestPackageVersionAsync(bool appendTimeTicks,
                                                                               int32_t timeout) override;
    std::shared_ptr<UpdatePackageManifestOperation> UpdatePackageManifestAsync(const std::string& packageVersion,
                                                                               int32_t timeout) override;
    std::shared_ptr<PreDownloadContentOperation> PreDownloadContentAsync(const std::string& packageVersion,
                                                                         int32_t timeout) override;
    std::shared_ptr<ClearCacheFilesOperation> ClearCacheFilesAsync(const ClearCacheFilesOptions& options) override;
    std::shared_ptr<ResourceDownloaderOperation> CreateResourceDownloaderByAll(
        int32_t downloadingMaxNumber, int32_t failedTryAgain, const std::vector<std::string>& excludeTags) override;
    std::shared_ptr<ResourceDownloaderOperation> CreateResourceDownloaderByTags(const std::vector<std::string>& tags,
                                                                                int32_t downloadingMaxNumber,
                                                                                int32_t failedTryAgain) override;
    std::shared_ptr<ResourceDownloaderOperation> CreateResourceDownloaderByPaths(
        const std::vector<std::shared_ptr<AssetInfo>>& assetInfos, bool recursiveDownload, int32_t downloadingMaxNumber,
        int32_t failedTryAgain) override;
    std::shared_ptr<ResourceUnpackerOperation> CreateResourceUnpackerByAll(int32_t unpackingMaxNumber,
                                                                           int32_t failedTryAgain) override;
    std::shared_ptr<ResourceUnpackerOperation> CreateResourceUnpackerByTags(const std::vector<std::string>& tags,
                                                                            int32_t unpackingMaxNumber,
                                                                            int32_t failedTryAgain) override;
    std::shared_ptr<ResourceImporterOperation> CreateResourceImporterByFilePaths(
        const std::vector<std::string>& filePaths, int32_t importingMaxNumber, int32_t failedTryAgain) override;
    std::shared_ptr<ResourceImporterOperation> CreateResourceImporterByFileInfos(
        const std::vector<SandboxImportFileInfo>& fileInfos, int32_t importingMaxNumber,
        int32_t failedTryAgain) override;

    // --- IBundleQuery (through the manifest the asset info came from) ---
    BundleInfo GetMainBundleInfo(const AssetInfo& assetInfo) override;
    std::vector<BundleInfo> GetDependBundleInfos(const AssetInfo& assetInfo) override;
    std::string GetMainBundleName(int32_t bundleID) override;

    // --- Routing ---
    // Null (after the error line) when no file system owns the bundle.
    std::shared_ptr<IFileSystem> GetOwningFileSystem(const PackageBundle& bundle) const;
    // Throws "Can not found belong file system : " + name when none owns it.
    BundleInfo CreateBundleInfo(const std::shared_ptr<const PackageManifest>& manifest,
                                const PackageBundle* bundle) const;

    // --- List builders (a null manifest gives an empty list) ---
    std::vector<BundleInfo> GetDownloadListByAll(const std::shared_ptr<const PackageManifest>& manifest,
                                                 const std::vector<std::string>& excludeTags) const;
    std::vector<BundleInfo> GetDownloadListByTags(const std::shared_ptr<const PackageManifest>& manifest,
                                                  const std::vector<std::string>& tags) const;
    // Main bundles and dependencies without repeats, in first-seen order. Skips a null asset info
    // (error line), an invalid one (its Error as a warning) and one from another manifest (warning).
    std::vector<BundleInfo> GetDownloadListByPaths(const std::shared_ptr<const PackageManifest>& manifest,
                                                   const std::vector<std::shared_ptr<AssetInfo>>& assetInfos,
                                                   bool recursiveDownload) const;
    std::vector<BundleInfo> GetUnpackListByAll(const std::shared_ptr<const PackageManifest>& manifest) const;
    std::vector<BundleInfo> GetUnpackListByTags(const std::shared_ptr<const PackageManifest>& manifest,
                                                const std::vector<std::string>& tags) const;
    // By BundleName, else BundleGUID, else the path's file name; repeats stay; a miss warns.
    std::vector<BundleInfo> GetImporterListByFilePaths(const std::shared_ptr<const PackageManifest>& manifest,
                                                       const std::vector<std::string>& filePaths) const;
    std::vector<BundleInfo> GetImporterListByFileInfos(const std::shared_ptr<const PackageManifest>& manifest,
                                                       const std::vector<SandboxImportFileInfo>& fileInfos) const;

private:
    std::vector<std::shared_ptr<IFileSystem>>
        _fileSystems;  // owned; written by the initialisation and DestroyFileSystem
    std::shared_ptr<const PackageManifest> _activeManifest;                        // written by manifest updates
    std::shared_ptr<const int> _fileSystemsLife = std::make_shared<const int>(0);  // renewed by DestroyFileSystem
};

}  // namespace qel
