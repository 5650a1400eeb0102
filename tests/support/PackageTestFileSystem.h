#pragma once
// A file system for package tests and benchmarks, created by class name
// through the factory registry, as real ones are. What it owns, holds and
// answers, and how its operations end, comes from a PackageTestSetup that
// the test shares with it (the "TEST_SETUP" parameter); the setup also
// records what was asked of it. Bundle files load from Setup.Root as the
// BundleTestFileSystem loads them. Main thread only.

#include "core/filesystem/FileSystemParameters.h"
#include "core/manifest/PackageManifest.h"
#include "tests/support/BundleTestFileSystem.h"

#include <map>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

namespace qel::test {

class PackageTestFileSystem;

struct PackageTestSetup {
    // --- Behaviour (written by the test) ---
    std::string Root;                                // folder of the bundle files
    bool OwnsAll = true;                             // else it owns only the bundles named in Owned
    std::unordered_set<std::string> Owned;           // bundle names
    std::unordered_set<std::string> Held;            // present locally (Exists); a finished download adds its bundle
    bool Remote = false;                             // NeedDownload: owned and not held
    std::unordered_set<std::string> Unpack, Import;  // NeedUnpack, NeedImport by bundle name
    int InitFrames = 0;                              // updates before its initialisation ends
    std::string InitError;                           // not empty: the initialisation fails with it
    std::string Version = "v1";                      // the version request's answer
    std::string VersionError;                        // not empty: the version request fails with it
    // Manifests by version; a version missing here fails "Not found manifest : " + version.
    std::map<std::string, std::shared_ptr<const PackageManifest>> Manifests;
    int ManifestFrames = 0;                        // updates before a manifest load ends
    std::string ClearError;                        // not empty: clearing fails with it
    int DownloadFrames = 1;                        // updates a download takes
    std::unordered_set<std::string> DownloadFail;  // bundle names whose download fails

    // --- Records (written by the file systems) ---
    // "Create", "Init", "Version", "Manifest " + version, "Clear " + mode,
    // "Download " + bundle name, "Destroy", in call order.
    std::vector<std::string> Calls;
    std::vector<std::shared_ptr<PackageTestFileSystem>> Instances;  // in creation order
    std::vector<std::pair<std::string, int32_t>> DownloadOptions;   // bundle name, FailedTryAgain
};

class PackageTestFileSystem : public BundleTestFileSystem {
public:
    static constexpr const char* ClassName = "qel::test::PackageTestFileSystem";
    static constexpr const char* SetupParameter = "TEST_SETUP";

    // Adds the class to the factory registry (again after a reset).
    static void Register();
    // Parameters that create one file system over the setup.
    static FileSystemParameters Parameters(const std::shared_ptr<PackageTestSetup>& setup);

    PackageTestFileSystem() : BundleTestFileSystem({}) {}

    bool Destroyed = false;

    const std::string& FileRoot() const override;
    std::shared_ptr<FSInitializeFileSystemOperation> InitializeFileSystemAsync() override;
    std::shared_ptr<FSLoadPackageManifestOperation> LoadPackageManifestAsync(const std::string& packageVersion,
                                                                             int32_t timeout) override;
    std::shared_ptr<FSRequestPackageVersionOperation> RequestPackageVersionAsync(bool appendTimeTicks,
                                                                                 int32_t timeout) override;
    std::shared_ptr<FSClearCacheFilesOperation> ClearCacheFilesAsync(const std::shared_ptr<const PackageManifest>&,
                                                                     const ClearCacheFilesOptions& options) override;
    std::shared_ptr<FSDownloadFileOperation> DownloadFileAsync(const PackageBundle& bundle,
                                                               const DownloadFileOptions& options) override;
    void SetParameter(const std::string& name, const std::any& value) override;
    void OnCreate(const std::string& packageName, const std::string& packageRoot) override;
    void OnDestroy() override;
    bool OwnsBundle(const PackageBundle& bundle) override;
    bool Exists(const PackageBundle& bundle) override;
    bool NeedDownload(const PackageBundle& bundle) override;
    bool NeedUnpack(const PackageBundle& bundle) override;
    bool NeedImport(const PackageBundle& bundle) override;
    std::string GetBundleFilePath(const PackageBundle& bundle) override;

    PackageTestSetup& Setup() const { return *_setup; }

private:
    std::shared_ptr<PackageTestSetup> _setup;
};

}  // namespace qel::test
