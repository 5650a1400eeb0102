#pragma once
// The file system of web builds that keeps nothing locally: version, hash
// and manifest files come from the content server through the remote
// services (main and fallback URL alternating by the failed-request
// count), bundles load straight from their URLs (optionally kept in the
// engine's versioned web cache), encrypted ones through the game's web
// decryption service. It claims every bundle and reports each present, so
// nothing is ever downloaded into a cache; it refuses synchronous loads.
//
// Created by name (FileSystemParameters), parameters before OnCreate;
// owned by its package. Holds the services it was given. Without remote
// services its requests fail with "The IRemoteServices is null !". Main
// thread only.

#include "core/filesystem/IFileSystem.h"
#include "core/filesystem/IRemoteServices.h"
#include "core/filesystem/IWebDecryptionServices.h"
#include "core/manifest/IManifestRestoreServices.h"

#include <memory>
#include <string>

namespace qel {

class DefaultWebRemoteFileSystem : public IFileSystem, public std::enable_shared_from_this<DefaultWebRemoteFileSystem> {
public:
    static constexpr const char* ClassName = "qel::DefaultWebRemoteFileSystem";

    // --- IFileSystem state ---
    const std::string& PackageName() const override { return _packageName; }
    const std::string& FileRoot() const override { return _fileRoot; }  // always empty
    int32_t FileCount() const override { return 0; }

    // --- IFileSystem operations (returned unstarted) ---
    std::shared_ptr<FSInitializeFileSystemOperation> InitializeFileSystemAsync() override;
    std::shared_ptr<FSLoadPackageManifestOperation> LoadPackageManifestAsync(const std::string& packageVersion,
                                                                             int32_t timeout) override;
    std::shared_ptr<FSRequestPackageVersionOperation> RequestPackageVersionAsync(bool appendTimeTicks,
                                                                                 int32_t timeout) override;
    // Nothing is cached: succeeds at once.
    std::shared_ptr<FSClearCacheFilesOperation> ClearCacheFilesAsync(
        const std::shared_ptr<const PackageManifest>& manifest, const ClearCacheFilesOptions& options) override;
    // Throws NotImplemented: nothing is downloaded into a cache.
    std::shared_ptr<FSDownloadFileOperation> DownloadFileAsync(const PackageBundle& bundle,
                                                               const DownloadFileOptions& options) override;
    std::shared_ptr<FSLoadBundleOperation> LoadBundleFile(const PackageBundle& bundle) override;

    // --- IFileSystem life cycle ---
    void SetParameter(const std::string& name, const std::any& value) override;
    void OnCreate(const std::string& packageName, const std::string& packageRoot) override;  // the root is ignored
    void OnDestroy() override {}

    // --- IFileSystem queries ---
    bool OwnsBundle(const PackageBundle&) override { return true; }
    bool Exists(const PackageBundle&) override { return true; }
    bool NeedDownload(const PackageBundle&) override { return false; }
    bool NeedUnpack(const PackageBundle&) override { return false; }
    bool NeedImport(const PackageBundle&) override { return false; }
    // These three throw NotImplemented: a web bundle has no file.
    std::string GetBundleFilePath(const PackageBundle& bundle) override;
    std::vector<uint8_t> ReadBundleFileData(const PackageBundle& bundle) override;
    std::string ReadBundleFileText(const PackageBundle& bundle) override;

    // --- Settings (parameters) ---
    bool DisableNativeWebCache() const { return _disableNativeWebCache; }
    const std::shared_ptr<IRemoteServices>& RemoteServices() const { return _remoteServices; }
    const std::shared_ptr<IWebDecryptionServices>& DecryptionServices() const { return _decryptionServices; }
    const std::shared_ptr<IManifestRestoreServices>& ManifestServices() const { return _manifestServices; }

private:
    std::string _packageName;  // written by OnCreate
    std::string _fileRoot;
    bool _disableNativeWebCache = false;
    std::shared_ptr<IRemoteServices> _remoteServices;
    std::shared_ptr<IWebDecryptionServices> _decryptionServices;
    std::shared_ptr<IManifestRestoreServices> _manifestServices;
};

}  // namespace qel
