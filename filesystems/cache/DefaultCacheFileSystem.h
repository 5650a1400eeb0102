#pragma once
// The sandbox cache of one package: downloaded bundle files and the
// package's hash and manifest files under the persistent data folder.
//
// Layout under the package root (every path is built by one helper that
// refuses names from outside which would leave the root):
//   BundleFiles/P/H/__data[ext]  the bundle file; H = FileHash (lowercase hex), P = its first two characters
//   BundleFiles/P/H/__info       12 bytes: u32 CRC-32, i64 size, as the manifest gave them
//   TempFiles/H                  a download in progress or finished, not yet verified
//   ManifestFiles/...            footprint, hash and manifest files, last valid version
// A bundle is cached exactly when its FileHash is a key of the record map;
// the start-up (CacheFSInitializeOperation) rebuilds that map from the
// folder. Created by name through FileSystemParameters::CreateFileSystem
// and owned by its package. Main thread only; the pool's workers use only
// the static ReadBundleInfoFile, PromoteBundleFile and FileVerifyHelper,
// never this object.

#include "core/filesystem/EFileVerifyLevel.h"
#include "core/filesystem/ICopyLocalFileServices.h"
#include "core/filesystem/IDecryptionServices.h"
#include "core/filesystem/IFileSystem.h"
#include "core/filesystem/IRemoteServices.h"
#include "core/manifest/IManifestRestoreServices.h"
#include "core/utility/BufferWriter.h"
#include "core/utility/InsertionOrderedMap.h"
#include "filesystems/cache/EFileVerifyResult.h"
#include "filesystems/cache/EUpgradeInstallClearMode.h"
#include "filesystems/cache/RecordFileElement.h"

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace qel {

class DownloadCenterOperation;

class DefaultCacheFileSystem : public IFileSystem, public std::enable_shared_from_this<DefaultCacheFileSystem> {
public:
    DefaultCacheFileSystem();
    ~DefaultCacheFileSystem() override;

    // --- IFileSystem state ---
    const std::string& PackageName() const override { return _packageName; }
    const std::string& FileRoot() const override { return _packageRoot; }
    int32_t FileCount() const override { return static_cast<int32_t>(_records.size()); }

    // --- IFileSystem operations (returned unstarted) ---
    std::shared_ptr<FSInitializeFileSystemOperation> InitializeFileSystemAsync() override;
    std::shared_ptr<FSLoadPackageManifestOperation> LoadPackageManifestAsync(const std::string& packageVersion,
                                                                             int32_t timeout) override;
    std::shared_ptr<FSRequestPackageVersionOperation> RequestPackageVersionAsync(bool appendTimeTicks,
                                                                                 int32_t timeout) override;
    std::shared_ptr<FSClearCacheFilesOperation> ClearCacheFilesAsync(
        const std::shared_ptr<const PackageManifest>& manifest, const ClearCacheFilesOptions& options) override;
    std::shared_ptr<FSDownloadFileOperation> DownloadFileAsync(const PackageBundle& bundle,
                                                               const DownloadFileOptions& options) override;
    std::shared_ptr<FSLoadBundleOperation> LoadBundleFile(const PackageBundle& bundle) override;

    // --- IFileSystem life cycle ---
    void SetParameter(const std::string& name, const std::any& value) override;
    void OnCreate(const std::string& packageName, const std::string& packageRoot) override;
    void OnDestroy() override;  // aborts and drops the download center

    // --- IFileSystem queries ---
    bool OwnsBundle(const PackageBundle& bundle) override;  // always true
    bool Exists(const PackageBundle& bundle) override;      // a record exists
    bool NeedDownload(const PackageBundle& bundle) override;
    bool NeedUnpack(const PackageBundle& bundle) override;  // always false
    bool NeedImport(const PackageBundle& bundle) override;
    std::string GetBundleFilePath(const PackageBundle& bundle) override;
    // Empty for a bundle that is not cached (or a missing file).
    std::vector<uint8_t> ReadBundleFileData(const PackageBundle& bundle) override;
    std::string ReadBundleFileText(const PackageBundle& bundle) override;

    // --- Settings (parameters; read by the start-up and the downloads) ---
    const std::shared_ptr<DownloadCenterOperation>& DownloadCenter() const { return _downloadCenter; }
    // Set by OnDestroy: a start-up still running then must not give it a new download centre.
    bool IsDestroyed() const { return _isDestroyed; }
    void SetDownloadCenter(std::shared_ptr<DownloadCenterOperation> center) { _downloadCenter = std::move(center); }
    const std::shared_ptr<IRemoteServices>& RemoteServices() const { return _remoteServices; }
    void SetRemoteServices(std::shared_ptr<IRemoteServices> services) { _remoteServices = std::move(services); }
    EUpgradeInstallClearMode InstallClearMode() const { return _installClearMode; }
    void SetInstallClearMode(EUpgradeInstallClearMode mode) { _installClearMode = mode; }
    EFileVerifyLevel FileVerifyLevel() const { return _fileVerifyLevel; }
    void SetFileVerifyLevel(EFileVerifyLevel level) { _fileVerifyLevel = level; }
    int32_t FileVerifyMaxConcurrency() const { return _fileVerifyMaxConcurrency; }
    void SetFileVerifyMaxConcurrency(int32_t value) { _fileVerifyMaxConcurrency = value; }
    bool AppendFileExtension() const { return _appendFileExtension; }
    void SetAppendFileExtension(bool value) { _appendFileExtension = value; }
    bool DisableOnDemandDownload() const { return _disableOnDemandDownload; }
    void SetDisableOnDemandDownload(bool value) { _disableOnDemandDownload = value; }
    int32_t DownloadMaxConcurrency() const { return _downloadMaxConcurrency; }
    void SetDownloadMaxConcurrency(int32_t value) { _downloadMaxConcurrency = value; }
    int32_t DownloadMaxRequestPerFrame() const { return _downloadMaxRequestPerFrame; }
    void SetDownloadMaxRequestPerFrame(int32_t value) { _downloadMaxRequestPerFrame = value; }
    int32_t DownloadWatchDogTime() const { return _downloadWatchDogTime; }
    void SetDownloadWatchDogTime(int32_t seconds) { _downloadWatchDogTime = seconds; }
    int64_t ResumeDownloadMinimumSize() const { return _resumeDownloadMinimumSize; }
    void SetResumeDownloadMinimumSize(int64_t bytes) { _resumeDownloadMinimumSize = bytes; }
    // Empty when not set.
    const std::optional<std::vector<int64_t>>& ResumeDownloadResponseCodes() const {
        return _resumeDownloadResponseCodes;
    }
    void SetResumeDownloadResponseCodes(std::optional<std::vector<int64_t>> codes) {
        _resumeDownloadResponseCodes = std::move(codes);
    }
    const std::shared_ptr<IDecryptionServices>& DecryptionServices() const { return _decryptionServices; }
    void SetDecryptionServices(std::shared_ptr<IDecryptionServices> services) {
        _decryptionServices = std::move(services);
    }
    const std::shared_ptr<IManifestRestoreServices>& ManifestServices() const { return _manifestServices; }
    void SetManifestServices(std::shared_ptr<IManifestRestoreServices> services) {
        _manifestServices = std::move(services);
    }
    const std::shared_ptr<ICopyLocalFileServices>& CopyLocalFileServices() const { return _copyLocalFileServices; }
    void SetCopyLocalFileServices(std::shared_ptr<ICopyLocalFileServices> services) {
        _copyLocalFileServices = std::move(services);
    }

    // --- Records ---
    std::vector<std::string> GetAllCachedBundleGUIDs() const;                          // a copy, in the order recorded
    const RecordFileElement* GetRecordFileElement(const PackageBundle& bundle) const;  // null when not cached
    bool IsRecordBundleFile(const std::string& bundleGUID) const;
    // False (and logged) when the GUID is recorded already or is not a valid file hash.
    bool RecordBundleFile(const std::string& bundleGUID, RecordFileElement element);
    // After a cached file was moved (a raw bundle renamed to the current extension); false for an unknown GUID.
    bool MoveRecordDataFilePath(const std::string& bundleGUID, std::string dataFilePath);
    // Drops the record first, then deletes its folder; false for an unknown GUID.
    bool DeleteCacheBundleFile(const std::string& bundleGUID);

    // --- Paths (memoised per FileHash; empty, with a logged error, for a
    // FileHash that is not lowercase hex or an extension that is not a plain suffix) ---
    std::string GetTempFilePath(const PackageBundle& bundle);
    std::string GetBundleDataFilePath(const PackageBundle& bundle);
    std::string GetBundleInfoFilePath(const PackageBundle& bundle);
    std::string GetCacheBundleFileLoadPath(const PackageBundle& bundle) { return GetBundleDataFilePath(bundle); }
    // Empty for a version whose file name would leave the manifest folder.
    std::string GetCachePackageHashFilePath(const std::string& packageVersion) const;
    std::string GetCachePackageManifestFilePath(const std::string& packageVersion) const;
    std::string GetSandboxAppFootprintFilePath() const;
    const std::string& GetCacheBundleFilesRoot() const { return _cacheBundleFilesRoot; }
    const std::string& GetCacheManifestFilesRoot() const { return _cacheManifestFilesRoot; }
    const std::string& GetTempFilesRoot() const { return _tempFilesRoot; }
    static std::string GetDefaultCachePackageRoot(const std::string& packageName);
    // The one rule for a cache key: 2 to 128 characters of lowercase hex.
    static bool IsValidFileHash(std::string_view fileHash);

    // --- Files ---
    // Against the manifest's size and CRC, at High; CacheNotFound without a record.
    EFileVerifyResult VerifyCacheFile(const PackageBundle& bundle) const;
    // Moves a verified download into the cache (synced, renamed), then writes
    // its record; false (logged) on any error, a file of another size than
    // the manifest's included. Throws "Should never get here !" for a bundle
    // that is cached already (callers check Exists first).
    bool WriteCacheBundleFile(const PackageBundle& bundle, const std::string& tempFilePath);
    // The promotion itself, on any thread (touches only the files): checks
    // that sourcePath is a regular file of dataFileSize bytes, syncs it,
    // renames it to dataFilePath (its folder must exist), syncs the folder,
    // then writes the record (temporary name, sync, rename) and syncs the
    // folder again. Throws on any error.
    static void PromoteBundleFile(const std::string& sourcePath, const std::string& dataFilePath,
                                  const std::string& infoFilePath, uint32_t dataFileCRC, int64_t dataFileSize);
    // Writes the 12-byte record (replacing the file whole); throws on an I/O error.
    void WriteBundleInfoFile(const std::string& filePath, uint32_t dataFileCRC, int64_t dataFileSize);
    // Reads the first 12 bytes only; a shorter file throws std::out_of_range,
    // a missing one std::system_error. Any thread: touches only the file.
    static void ReadBundleInfoFile(const std::string& filePath, uint32_t& dataFileCRC, int64_t& dataFileSize);
    // Start-up only (before the records exist): delete the whole folder;
    // false when something could not be deleted (logged as a warning).
    bool DeleteAllBundleFiles();
    // Everything in the manifest folder except the footprint file, which
    // the start-up rewrites last so an interrupted clear is done again, and
    // the files kept for the running start-up (below).
    bool DeleteAllManifestFiles();

    // --- Files kept through an upgrade clear ---
    // A file another file system of the same package start-up made or
    // checked in a cache manifest folder before the cache started (the
    // built-in manifest copies); the cache's clear after an upgrade leaves
    // it. Kept until released, by the file system that kept it. Main thread.
    static void KeepOnUpgradeClear(const std::string& filePath);
    static void ReleaseKeepOnUpgradeClear(const std::string& filePath);

    // --- Encrypted bundles (the caller checks that the service is set) ---
    DecryptResult LoadEncryptedAssetBundle(const PackageBundle& bundle);
    DecryptResult LoadEncryptedAssetBundleAsync(const PackageBundle& bundle);
    DecryptResult LoadEncryptedAssetBundleFallback(const PackageBundle& bundle);

protected:
    // For a kind with other folder names; called by its OnCreate after the base's.
    void SetCacheBundleFilesRoot(std::string root) { _cacheBundleFilesRoot = std::move(root); }
    void SetCacheManifestFilesRoot(std::string root) { _cacheManifestFilesRoot = std::move(root); }
    void SetTempFilesRoot(std::string root) { _tempFilesRoot = std::move(root); }

private:
    using PathMemo = std::unordered_map<std::string, std::string>;
    // The layout path of a bundle file, or empty (logged) when the name is refused.
    std::string BundleFilePath(const PackageBundle& bundle, const char* fileName, bool withExtension);
    std::string ManifestFolderPath(const std::string& fileName) const;
    DecryptFileInfo MakeDecryptFileInfo(const PackageBundle& bundle);

    InsertionOrderedMap<std::string, RecordFileElement> _records;  // written by the start-up, writes and deletes
    PathMemo _bundleDataFilePathMapping;                           // written on first request per FileHash
    PathMemo _bundleInfoFilePathMapping;
    PathMemo _tempFilePathMapping;
    std::string _packageRoot;  // written by OnCreate
    std::string _tempFilesRoot;
    std::string _cacheBundleFilesRoot;
    std::string _cacheManifestFilesRoot;

    std::shared_ptr<DownloadCenterOperation> _downloadCenter;  // written by the start-up
    bool _isDestroyed = false;                                 // written by OnDestroy
    std::string _packageName;                                  // written by OnCreate
    std::shared_ptr<IRemoteServices> _remoteServices;
    EUpgradeInstallClearMode _installClearMode = EUpgradeInstallClearMode::ClearAllManifestFiles;
    EFileVerifyLevel _fileVerifyLevel = EFileVerifyLevel::Medium;
    int32_t _fileVerifyMaxConcurrency = std::numeric_limits<int32_t>::max();
    bool _appendFileExtension = false;
    bool _disableOnDemandDownload = false;
    int32_t _downloadMaxConcurrency = std::numeric_limits<int32_t>::max();
    int32_t _downloadMaxRequestPerFrame = std::numeric_limits<int32_t>::max();
    int32_t _downloadWatchDogTime = std::numeric_limits<int32_t>::max();
    int64_t _resumeDownloadMinimumSize = std::numeric_limits<int64_t>::max();
    std::optional<std::vector<int64_t>> _resumeDownloadResponseCodes;
    std::shared_ptr<IDecryptionServices> _decryptionServices;
    std::shared_ptr<IManifestRestoreServices> _manifestServices;
    std::shared_ptr<ICopyLocalFileServices> _copyLocalFileServices;
    BufferWriter _sharedBuffer{1024};  // reused for every __info write
};

}  // namespace qel
