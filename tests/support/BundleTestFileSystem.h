#pragma once
// A small file system for tests and benchmarks: serves real bundle
// container files from one folder (file name = bundle name) through the
// IFileSystem contract, loading them with the engine asynchronously. Raw
// bundles (manifest type RawBundle) come back as RawBundleResult. Bundles
// named in Unowned are not its own, those in ThrowOnLoad make
// LoadBundleFile throw; a missing file fails the load. A load asked to
// stop its "download" (AbortDownloadFile) before it ends fails with
// "Abort download file !". The real file systems replace it in later
// work. Main thread only.

#include "core/filesystem/IFileSystem.h"
#include "core/resource/IBundleQuery.h"

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace qel::test {

class BundleTestFileSystem : public IFileSystem, public std::enable_shared_from_this<BundleTestFileSystem> {
public:
    explicit BundleTestFileSystem(std::string root) : _root(std::move(root)) {}

    std::set<std::string> Unowned;      // bundle names it does not own
    std::set<std::string> ThrowOnLoad;  // bundle names whose LoadBundleFile throws
    std::set<std::string> NoResult;     // bundle names whose load succeeds without a result
    // Bundle names whose loaded result misbehaves as a game's may: asked for
    // an asset load, it throws, or gives one that never ends (not even in a
    // synchronous wait).
    std::set<std::string> ThrowOnAssetLoad;
    std::set<std::string> StallAssetLoad;
    int LoadCount = 0;  // file loads started

    const std::string& PackageName() const override { return _packageName; }
    const std::string& FileRoot() const override { return _root; }
    int32_t FileCount() const override { return 0; }
    std::shared_ptr<FSInitializeFileSystemOperation> InitializeFileSystemAsync() override;
    std::shared_ptr<FSLoadPackageManifestOperation> LoadPackageManifestAsync(const std::string&, int32_t) override {
        return nullptr;
    }
    std::shared_ptr<FSRequestPackageVersionOperation> RequestPackageVersionAsync(bool, int32_t) override {
        return nullptr;
    }
    std::shared_ptr<FSClearCacheFilesOperation> ClearCacheFilesAsync(const std::shared_ptr<const PackageManifest>&,
                                                                     const ClearCacheFilesOptions&) override;
    std::shared_ptr<FSDownloadFileOperation> DownloadFileAsync(const PackageBundle&,
                                                               const DownloadFileOptions&) override {
        return nullptr;
    }
    std::shared_ptr<FSLoadBundleOperation> LoadBundleFile(const PackageBundle& bundle) override;
    void SetParameter(const std::string&, const std::any&) override {}
    void OnCreate(const std::string& packageName, const std::string&) override { _packageName = packageName; }
    void OnDestroy() override {}
    bool OwnsBundle(const PackageBundle& bundle) override;
    bool Exists(const PackageBundle& bundle) override;
    bool NeedDownload(const PackageBundle&) override { return false; }
    bool NeedUnpack(const PackageBundle&) override { return false; }
    bool NeedImport(const PackageBundle&) override { return false; }
    std::string GetBundleFilePath(const PackageBundle& bundle) override;
    std::vector<uint8_t> ReadBundleFileData(const PackageBundle& bundle) override;
    std::string ReadBundleFileText(const PackageBundle& bundle) override;

private:
    std::string _root;
    std::string _packageName;
};

// Routes every bundle of one manifest to one file system, as a play mode
// with a single file system does.
class TestBundleQuery : public IBundleQuery {
public:
    TestBundleQuery(std::shared_ptr<BundleTestFileSystem> fileSystem, std::shared_ptr<const PackageManifest> manifest)
        : _fileSystem(std::move(fileSystem)), _manifest(std::move(manifest)) {}

    BundleInfo GetMainBundleInfo(const AssetInfo& assetInfo) override;
    std::vector<BundleInfo> GetDependBundleInfos(const AssetInfo& assetInfo) override;
    std::string GetMainBundleName(int32_t bundleID) override;

private:
    BundleInfo CreateBundleInfo(const PackageBundle& bundle);

    std::shared_ptr<BundleTestFileSystem> _fileSystem;
    std::shared_ptr<const PackageManifest> _manifest;
};

}  // namespace qel::test
