#pragma once
// A package whose built-in folder layout (catalog, version, hash and
// manifest files, bundle files) is reached through web requests instead of
// file reads, for web builds. It owns exactly the bundles its catalog
// ("BuildinCatalog.bytes") lists, fetches the version, hash and manifest
// files by request and loads bundles through the web bundle loaders. It
// never writes anything and keeps no cache of its own; it refuses
// synchronous loads.
//
// Paths become file URLs, except under a root that is already an http or
// https address, which is used as it is. Created by name
// (FileSystemParameters), parameters before OnCreate; owned by its
// package. Main thread only.

#include "core/filesystem/IFileSystem.h"
#include "core/filesystem/IWebDecryptionServices.h"
#include "core/manifest/IManifestRestoreServices.h"

#include <memory>
#include <string>
#include <unordered_map>

namespace qel {

class DefaultWebServerFileSystem : public IFileSystem, public std::enable_shared_from_this<DefaultWebServerFileSystem> {
public:
    static constexpr const char* ClassName = "qel::DefaultWebServerFileSystem";

    // One catalog record; the key is the bundle GUID.
    class BundleFileEntry {
    public:
        explicit BundleFileEntry(std::string fileName) : _fileName(std::move(fileName)) {}
        const std::string& FileName() const { return _fileName; }
        void SetFileName(std::string fileName) { _fileName = std::move(fileName); }

    private:
        std::string _fileName;
    };

    DefaultWebServerFileSystem();

    // --- IFileSystem state ---
    const std::string& PackageName() const override { return _packageName; }
    const std::string& FileRoot() const override { return _webPackageRoot; }
    int32_t FileCount() const override { return 0; }  // the record count is not reported

    // --- IFileSystem operations (returned unstarted) ---
    std::shared_ptr<FSInitializeFileSystemOperation> InitializeFileSystemAsync() override;
    std::shared_ptr<FSLoadPackageManifestOperation> LoadPackageManifestAsync(const std::string& packageVersion,
                                                                             int32_t timeout) override;
    // appendTimeTicks is not used: the version URL carries no suffix.
    std::shared_ptr<FSRequestPackageVersionOperation> RequestPackageVersionAsync(bool appendTimeTicks,
                                                                                 int32_t timeout) override;
    // Nothing is cached: succeeds at once.
    std::shared_ptr<FSClearCacheFilesOperation> ClearCacheFilesAsync(
        const std::shared_ptr<const PackageManifest>& manifest, const ClearCacheFilesOptions& options) override;
    // Throws NotImplemented.
    std::shared_ptr<FSDownloadFileOperation> DownloadFileAsync(const PackageBundle& bundle,
                                                               const DownloadFileOptions& options) override;
    std::shared_ptr<FSLoadBundleOperation> LoadBundleFile(const PackageBundle& bundle) override;

    // --- IFileSystem life cycle ---
    void SetParameter(const std::string& name, const std::any& value) override;
    void OnCreate(const std::string& packageName, const std::string& packageRoot) override;
    void OnDestroy() override {}

    // --- IFileSystem queries ---
    bool OwnsBundle(const PackageBundle& bundle) override;  // the catalog lists its file hash
    bool Exists(const PackageBundle& bundle) override;      // the same
    bool NeedDownload(const PackageBundle&) override { return false; }
    bool NeedUnpack(const PackageBundle&) override { return false; }
    bool NeedImport(const PackageBundle&) override { return false; }
    // These three throw NotImplemented: a web bundle has no file.
    std::string GetBundleFilePath(const PackageBundle& bundle) override;
    std::vector<uint8_t> ReadBundleFileData(const PackageBundle& bundle) override;
    std::string ReadBundleFileText(const PackageBundle& bundle) override;

    // --- Settings (parameters) ---
    bool DisableNativeWebCache() const { return _disableNativeWebCache; }
    const std::shared_ptr<IWebDecryptionServices>& DecryptionServices() const { return _decryptionServices; }
    const std::shared_ptr<IManifestRestoreServices>& ManifestServices() const { return _manifestServices; }

    // --- Paths and URLs ---
    static std::string GetDefaultWebPackageRoot(const std::string& packageName);
    std::string GetWebFileLoadPath(const PackageBundle& bundle);  // memoised by file hash
    std::string GetWebPackageVersionFilePath() const;
    std::string GetWebPackageHashFilePath(const std::string& packageVersion) const;
    std::string GetWebPackageManifestFilePath(const std::string& packageVersion) const;
    std::string GetCatalogBinaryFileLoadPath() const;
    // The request URL of a path under the root: a file URL, or under an
    // http(s) root the root as it is with the rest percent-escaped (all but
    // letters, digits, "-._~" and '/').
    std::string ConvertToRequestURL(const std::string& path) const;

    // --- Start-up (LoadWebServerCatalogFileOperation) ---
    // False (logged "DefaultWebServerFileSystem has element : " + GUID) for
    // a GUID recorded already; the first record stays.
    bool RecordCatalogFile(const std::string& bundleGUID, BundleFileEntry wrapper);

private:
    std::unordered_map<std::string, BundleFileEntry> _wrappers;        // by bundle GUID; filled at start-up
    std::unordered_map<std::string, std::string> _webFilePathMapping;  // by file hash
    std::string _webPackageRoot;                                       // written by OnCreate
    std::string _packageName;                                          // written by OnCreate
    bool _disableNativeWebCache = false;
    std::shared_ptr<IWebDecryptionServices> _decryptionServices;
    std::shared_ptr<IManifestRestoreServices> _manifestServices;
};

}  // namespace qel
