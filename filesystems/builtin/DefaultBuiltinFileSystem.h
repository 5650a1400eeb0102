#pragma once
// The bundle files of a package that ship inside the application package,
// in its built-in folder (by default the streaming folder + "/qel/" +
// package name). Read-only: it never writes there. It owns the bundles its
// catalog (BuildinCatalog.bytes) lists, loads plain engine bundles in
// place, and hands encrypted bundles and raw files to its inner unpack
// file system, which copies them out into the persistent data folder on
// demand. It also reads the built-in version, hash and manifest files and
// can copy the hash and manifest into the cache's manifest folder at
// start-up.
//
// Created by name (FileSystemParameters), parameters before OnCreate;
// owned by its package, and owns the unpack file system, which it
// destroys in OnDestroy. Every path built from outside text (manifest file
// names) stays under the built-in root or is refused. Main thread only.

#include "core/filesystem/EFileVerifyLevel.h"
#include "core/filesystem/ICopyLocalFileServices.h"
#include "core/filesystem/IDecryptionServices.h"
#include "core/filesystem/IFileSystem.h"
#include "core/manifest/IManifestRestoreServices.h"
#include "filesystems/cache/EUpgradeInstallClearMode.h"

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace qel {

class DefaultBuiltinFileSystem : public IFileSystem, public std::enable_shared_from_this<DefaultBuiltinFileSystem> {
public:
    static constexpr const char* ClassName = "qel::DefaultBuiltinFileSystem";

    // One catalog record; the key is the bundle GUID.
    class BundleFileEntry {
    public:
        explicit BundleFileEntry(std::string fileName) : _fileName(std::move(fileName)) {}
        const std::string& FileName() const { return _fileName; }
        void SetFileName(std::string fileName) { _fileName = std::move(fileName); }

    private:
        std::string _fileName;
    };

    DefaultBuiltinFileSystem();
    ~DefaultBuiltinFileSystem() override;

    // --- IFileSystem state ---
    const std::string& PackageName() const override { return _packageName; }
    const std::string& FileRoot() const override { return _packageRoot; }
    int32_t FileCount() const override { return static_cast<int32_t>(_wrappers.size()); }

    // --- IFileSystem operations (returned unstarted) ---
    std::shared_ptr<FSInitializeFileSystemOperation> InitializeFileSystemAsync() override;
    // The timeout is not used: reads inside the application package always allow 60 seconds.
    std::shared_ptr<FSLoadPackageManifestOperation> LoadPackageManifestAsync(const std::string& packageVersion,
                                                                             int32_t timeout) override;
    std::shared_ptr<FSRequestPackageVersionOperation> RequestPackageVersionAsync(bool appendTimeTicks,
                                                                                 int32_t timeout) override;
    // Clears the unpacked copies.
    std::shared_ptr<FSClearCacheFilesOperation> ClearCacheFilesAsync(
        const std::shared_ptr<const PackageManifest>& manifest, const ClearCacheFilesOptions& options) override;
    // A copy out of the application package into the unpack area: the
    // import path becomes the bundle's built-in path.
    std::shared_ptr<FSDownloadFileOperation> DownloadFileAsync(const PackageBundle& bundle,
                                                               const DownloadFileOptions& options) override;
    std::shared_ptr<FSLoadBundleOperation> LoadBundleFile(const PackageBundle& bundle) override;

    // --- IFileSystem life cycle ---
    void SetParameter(const std::string& name, const std::any& value) override;
    void OnCreate(const std::string& packageName, const std::string& packageRoot) override;
    // Destroys the unpack file system (its download centre stops) and
    // releases the manifest copies kept for the cache's start-up.
    void OnDestroy() override;

    // --- IFileSystem queries ---
    bool OwnsBundle(const PackageBundle& bundle) override;
    bool Exists(const PackageBundle& bundle) override;
    bool NeedDownload(const PackageBundle& bundle) override;
    bool NeedUnpack(const PackageBundle& bundle) override;
    bool NeedImport(const PackageBundle& bundle) override;
    std::string GetBundleFilePath(const PackageBundle& bundle) override;
    std::vector<uint8_t> ReadBundleFileData(const PackageBundle& bundle) override;
    std::string ReadBundleFileText(const PackageBundle& bundle) override;

    // --- Settings (parameters) ---
    EUpgradeInstallClearMode InstallClearMode() const { return _installClearMode; }
    void SetInstallClearMode(EUpgradeInstallClearMode mode) { _installClearMode = mode; }
    EFileVerifyLevel FileVerifyLevel() const { return _fileVerifyLevel; }
    void SetFileVerifyLevel(EFileVerifyLevel level) { _fileVerifyLevel = level; }
    int32_t FileVerifyMaxConcurrency() const { return _fileVerifyMaxConcurrency; }
    void SetFileVerifyMaxConcurrency(int32_t value) { _fileVerifyMaxConcurrency = value; }
    bool AppendFileExtension() const { return _appendFileExtension; }
    void SetAppendFileExtension(bool value) { _appendFileExtension = value; }
    bool DisableCatalogFile() const { return _disableCatalogFile; }
    void SetDisableCatalogFile(bool value) { _disableCatalogFile = value; }
    bool CopyBuiltinPackageManifest() const { return _copyBuiltinPackageManifest; }
    void SetCopyBuiltinPackageManifest(bool value) { _copyBuiltinPackageManifest = value; }
    const std::string& CopyBuiltinPackageManifestDestRoot() const { return _copyBuiltinPackageManifestDestRoot; }
    void SetCopyBuiltinPackageManifestDestRoot(std::string root) {
        _copyBuiltinPackageManifestDestRoot = std::move(root);
    }
    const std::string& UnpackFileSystemRoot() const { return _unpackFileSystemRoot; }
    void SetUnpackFileSystemRoot(std::string root) { _unpackFileSystemRoot = std::move(root); }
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

    // --- Paths (empty, logged, for a name that would leave the built-in root) ---
    static std::string GetDefaultBuiltinPackageRoot(const std::string& packageName);
    std::string GetBuiltinFileLoadPath(const PackageBundle& bundle);
    std::string GetBuiltinPackageVersionFilePath() const;
    std::string GetBuiltinPackageHashFilePath(const std::string& packageVersion) const;
    std::string GetBuiltinPackageManifestFilePath(const std::string& packageVersion) const;
    std::string GetCatalogBinaryFileLoadPath() const;
    // The folder the start-up copies the hash and manifest files to.
    std::string GetCopyBuiltinPackageManifestDestRoot() const;

    // --- Start-up (BuiltinFSInitializeOperation) ---
    // False (logged "DefaultBuiltinFileSystem has element : " + GUID) for a
    // GUID recorded already; the first record stays.
    bool RecordCatalogFile(const std::string& bundleGUID, BundleFileEntry wrapper);
    std::shared_ptr<FSInitializeFileSystemOperation> InitializeUnpackFileSystem();
    // A manifest copy in the cache that the cache's upgrade clear of this start-up leaves.
    void KeepCopyOnUpgradeClear(const std::string& filePath);
    // Null before OnCreate; destroyed (not dropped) by OnDestroy.
    const std::shared_ptr<IFileSystem>& UnpackFileSystem() const { return _unpackFileSystem; }

    // --- Encrypted bundles (the caller checks that the service is set) ---
    DecryptResult LoadEncryptedAssetBundle(const PackageBundle& bundle);
    DecryptResult LoadEncryptedAssetBundleAsync(const PackageBundle& bundle);

protected:
    // Owned, and encrypted or raw: served from the unpack file system's copy.
    virtual bool IsUnpackBundleFile(const PackageBundle& bundle);

private:
    std::string BuiltinFilePath(const std::string& fileName) const;

    std::unordered_map<std::string, BundleFileEntry> _wrappers;            // GUID -> record, written by the start-up
    std::unordered_map<std::string, std::string> _builtinFilePathMapping;  // FileHash -> path, on first request
    std::shared_ptr<IFileSystem> _unpackFileSystem;                        // written by OnCreate, dropped by OnDestroy
    std::string _packageRoot;                                              // written by OnCreate
    std::vector<std::string> _keptCopies;                                  // written by the start-up

    std::string _packageName;  // written by OnCreate
    EUpgradeInstallClearMode _installClearMode = EUpgradeInstallClearMode::ClearAllManifestFiles;
    EFileVerifyLevel _fileVerifyLevel = EFileVerifyLevel::Medium;
    int32_t _fileVerifyMaxConcurrency = std::numeric_limits<int32_t>::max();
    bool _appendFileExtension = false;
    bool _disableCatalogFile = false;
    bool _copyBuiltinPackageManifest = false;
    std::string _copyBuiltinPackageManifestDestRoot;
    std::string _unpackFileSystemRoot;
    std::shared_ptr<IDecryptionServices> _decryptionServices;
    std::shared_ptr<IManifestRestoreServices> _manifestServices;
    std::shared_ptr<ICopyLocalFileServices> _copyLocalFileServices;
};

}  // namespace qel
