#include "core/package/PreDownloadContentOperation.h"
#include "core/package/RequestPackageVersionOperation.h"
#include "core/package/ResourceDownloaderOperation.h"
#include "core/package/ResourceUnpackerOperation.h"
#include "core/package/UpdatePackageManifestOperation.h"
#include "core/resource/UnloadAllAssetsOperation.h"
#include "filesystems/cache/EUpgradeInstallClearMode.h"
#include "tests/filesystems/GameContentFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace qel::test {
namespace {

namespace fs = std::filesystem;

class HostModeEndToEndTest : public GameContentFixture {
public:
    // Fails the test with the operation's text where it fails.
    template <typename Op>
    static void Succeed(const std::shared_ptr<Op>& op, const char* step) {
        ASSERT_TRUE(Finish(op)) << step << ": never ends";
        ASSERT_EQ(op->Status(), EOperationStatus::Succeeded) << step << ": " << op->Error();
    }

    // Online: the server's version, its manifest, then what the cache lacks.
    void UpdateToServerVersion(ResourcePackage& package) {
        const auto version = package.RequestPackageVersionAsync(true, 60);
        Succeed(version, "version request");
        ASSERT_EQ(version->PackageVersion(), "v2");
        // The bundles of v1 go first, or their loaders would keep serving v1's objects.
        Succeed(package.UnloadAllAssetsAsync(), "unload before the update");
        Succeed(package.UpdatePackageManifestAsync("v2", 60), "manifest update");
        ASSERT_EQ(package.GetPackageVersion(), "v2");
        const auto downloader = package.CreateResourceDownloader(2, 0);
        EXPECT_EQ(downloader->TotalDownloadCount(), 2) << "level and extra changed; core and secret are built in";
        downloader->BeginDownload();
        Succeed(downloader, "pre-download");
    }
};

// Built-in first, cache second, the server for what changed; then a
// restart on the same folders activates v2 from the cache with the server gone.
TEST_F(HostModeEndToEndTest, BuiltinV1UpdatesToServerV2AndRestartsOffline) {
    LayOut();
    StartServer();
    const PackageBundle core = BundleOf(*_v2, "core.bundle");
    const PackageBundle level = BundleOf(*_v2, "level.bundle");
    const PackageBundle extra = BundleOf(*_v2, "extra.bundle");
    const PackageBundle secret = BundleOf(*_v2, "secret.bundle");
    {
        const auto package = StartPackage(HostParameters());
        Succeed(package->UpdateLocalPackageManifestAsync("v1", true), "offline activation of the built-in v1");
        EXPECT_EQ(LoadText(*package, "Assets/level.asset"), "level v1");
        EXPECT_TRUE(_server->Requests().empty()) << "the built-in version needs no server";

        UpdateToServerVersion(*package);
        if (HasFatalFailure()) return;
        EXPECT_EQ(Requests(core), 0u) << "unchanged: served from the built-in copy";
        EXPECT_EQ(Requests(secret), 0u) << "unchanged: unpacked from the built-in copy";
        EXPECT_EQ(Requests(BundleOf(*_v1, "level.bundle")), 0u);
        EXPECT_EQ(Requests(level), 1u);
        EXPECT_EQ(Requests(extra), 1u);
        EXPECT_EQ(ReadBytes(CacheBundlePath(level)), _bundleBytes.at(level.FileHash));
        EXPECT_EQ(ReadBytes(CacheBundlePath(extra)), _bundleBytes.at(extra.FileHash));

        // All at once, as a game loads a level: built-in, cached and unpacked-on-demand bundles side by side.
        EXPECT_EQ(LoadTexts(*package,
                            {"Assets/core.asset", "Assets/level.asset", "Assets/extra.asset", "Assets/secret.asset"}),
                  (std::vector<std::string>{"core v1", "level v2", "extra v2", "secret v1"}))
            << "level is the cache's copy, not the built-in v1";
        EXPECT_FALSE(fs::exists(CacheBundlePath(core))) << "loaded in place from the built-in folder";
        ASSERT_FALSE(_decryption->Paths.empty());
        EXPECT_EQ(_decryption->Paths.back(), UnpackBundlePath(secret)) << "opened from the unpack area";
        EXPECT_EQ(ReadBytes(UnpackBundlePath(secret)), _bundleBytes.at(secret.FileHash));
        EXPECT_EQ(Requests(core) + Requests(secret), 0u) << "loads of built-in bundles stay off the network";
        StopPackage(package);
    }

    _server->Stop();
    const auto package = StartPackage(HostParameters());
    // Offline now: asking the server fails with the request's text, and the cache still serves v2.
    const auto version = package->RequestPackageVersionAsync(false, 60);
    ASSERT_TRUE(Finish(version));
    EXPECT_EQ(version->Status(), EOperationStatus::Failed);
    const std::string url = _server->Url("pkg.version");
    // Only the prefix: under a parallel run another test's server may take the freed port.
    EXPECT_EQ(version->Error().rfind("URL : " + url + " Error : ", 0), 0u) << version->Error();
    Succeed(package->UpdateLocalPackageManifestAsync("v2", false), "activation of the cached v2");
    EXPECT_EQ(package->GetPackageVersion(), "v2");
    EXPECT_EQ(LoadText(*package, "Assets/level.asset"), "level v2");
    EXPECT_EQ(LoadText(*package, "Assets/extra.asset"), "extra v2");
    EXPECT_EQ(LoadText(*package, "Assets/core.asset"), "core v1");
    EXPECT_EQ(LoadText(*package, "Assets/secret.asset"), "secret v1");
    EXPECT_EQ(_decryption->Paths.back(), UnpackBundlePath(secret));
    StopPackage(package);
}

// A new build (another build identifier) clears the cache as its mode
// says, but never the built-in copies its own start-up made: the package
// comes up offline on the built-in version whatever was cleared.
TEST_F(HostModeEndToEndTest, ARestartAfterAnUpgradeComesUpOnTheBuiltinCopies) {
    struct Case {
        EUpgradeInstallClearMode mode;
        bool manifestsKept;  // the old build's v2 manifest
        bool bundlesKept;    // the downloaded v2 bundles
    };
    const Case cases[] = {
        {EUpgradeInstallClearMode::ClearAllManifestFiles, false, true},  // the default
        {EUpgradeInstallClearMode::ClearAllCacheFiles, false, false},
        {EUpgradeInstallClearMode::ClearAllBundleFiles, true, false},
        {EUpgradeInstallClearMode::None, true, true},
    };
    LayOut();
    for (const Case& c : cases) {
        const std::string mode = std::to_string(static_cast<int>(c.mode));
        auto parameters = [&] {
            auto p = HostParameters();
            p.CacheFileSystemParameters->AddParameter(FileSystemParametersDefine::INSTALL_CLEAR_MODE, c.mode);
            return p;
        };
        fs::remove_all(_dir.File("persist"));
        engine::Application::SetBuildGuid("build-1");
        StartServer();
        {
            // Pre-downloaded while the built-in v1 stays active, then activated.
            const auto package = StartPackage(parameters());
            Succeed(package->UpdateLocalPackageManifestAsync("v1", true), "offline activation of the built-in v1");
            const auto content = package->PreDownloadContentAsync("v2", 60);
            Succeed(content, "pre-download of v2's manifest");
            const auto downloader = content->CreateResourceDownloader(2, 0);
            EXPECT_EQ(downloader->TotalDownloadCount(), 2) << "level and extra changed; core and secret are built in";
            downloader->BeginDownload();
            Succeed(downloader, "pre-download of v2's bundles");
            EXPECT_EQ(package->GetPackageVersion(), "v1") << "pre-downloading activates nothing";
            EXPECT_EQ(Requests(BundleOf(*_v2, "core.bundle")) + Requests(BundleOf(*_v2, "secret.bundle")), 0u);
            Succeed(package->UpdatePackageManifestAsync("v2", 60), "manifest update");
            EXPECT_EQ(LoadText(*package, "Assets/extra.asset"), "extra v2");
            StopPackage(package);
        }
        _server->Stop();
        ASSERT_TRUE(fs::exists(CacheManifestPath("v2", ".bytes")));

        engine::Application::SetBuildGuid("build-2");
        const auto package = StartPackage(parameters());
        EXPECT_TRUE(fs::exists(CacheManifestPath("v1", ".hash"))) << mode << ": copied in this start, kept";
        EXPECT_EQ(ReadBytes(CacheManifestPath("v1", ".bytes")), _manifestBytes.at("v1")) << mode;
        EXPECT_EQ(fs::exists(CacheManifestPath("v2", ".bytes")), c.manifestsKept) << mode;
        EXPECT_EQ(fs::exists(CacheBundlePath(BundleOf(*_v2, "level.bundle"))), c.bundlesKept) << mode;

        const auto v2 = package->UpdateLocalPackageManifestAsync("v2", false);
        ASSERT_TRUE(Finish(v2));
        if (c.manifestsKept) {
            EXPECT_EQ(v2->Status(), EOperationStatus::Succeeded) << mode << ": " << v2->Error();
        } else {
            EXPECT_EQ(v2->Error(), "Can not found cache package hash file : " + CacheManifestPath("v2", ".hash"))
                << mode;
        }
        Succeed(package->UpdateLocalPackageManifestAsync("v1", false), "activation of the copied v1");
        EXPECT_EQ(LoadText(*package, "Assets/level.asset"), "level v1") << mode;
        EXPECT_EQ(LoadText(*package, "Assets/core.asset"), "core v1") << mode;
        StopPackage(package);
    }
}

// Offline mode: the built-in file system alone, no server anywhere.
TEST_F(HostModeEndToEndTest, AnOfflinePackageLoadsItsBuiltinAssets) {
    LayOut();
    const auto package = StartPackage(OfflineParameters());
    Succeed(package->UpdateLocalPackageManifestAsync("v1", true), "offline activation");
    // The encrypted bundle is the one to unpack; the unpacker copies it out of the built-in folder.
    const auto unpacker = package->CreateResourceUnpacker(2, 0);
    EXPECT_EQ(unpacker->TotalDownloadCount(), 1);
    unpacker->BeginDownload();
    Succeed(unpacker, "unpack");
    const PackageBundle& secret = BundleOf(*_v1, "secret.bundle");
    EXPECT_EQ(ReadBytes(UnpackBundlePath(secret)), _bundleBytes.at(secret.FileHash));
    EXPECT_EQ(LoadText(*package, "Assets/core.asset"), "core v1");
    EXPECT_EQ(LoadText(*package, "Assets/level.asset"), "level v1");
    EXPECT_EQ(LoadText(*package, "Assets/secret.asset"), "secret v1");
    ASSERT_FALSE(_decryption->Paths.empty());
    EXPECT_EQ(_decryption->Paths.back(), UnpackBundlePath(secret));
    StopPackage(package);
}

// A broken install: bundles the catalog lists are missing from the built-in
// folder. Their loads fail with the read's text, also the encrypted one
// whose unpack on demand would otherwise retry an unreadable file forever.
TEST_F(HostModeEndToEndTest, ABuiltinBundleMissingOnDiskFailsItsLoad) {
    LayOut();
    const PackageBundle& core = BundleOf(*_v1, "core.bundle");
    const PackageBundle& secret = BundleOf(*_v1, "secret.bundle");
    fs::remove(BuiltinRoot() + "/" + core.FileName());
    fs::remove(BuiltinRoot() + "/" + secret.FileName());
    const auto package = StartPackage(OfflineParameters());
    Succeed(package->UpdateLocalPackageManifestAsync("v1", true), "offline activation");
    const std::string path = BuiltinRoot() + "/" + secret.FileName();
    EXPECT_EQ(LoadTexts(*package, {"Assets/core.asset", "Assets/level.asset", "Assets/secret.asset"}),
              (std::vector<std::string>{"failed: Failed to load builtin asset bundle file : core.bundle", "level v1",
                                        "failed: URL : jar:file://" + path + " Error : Cannot open file : " + path}));
    EXPECT_FALSE(fs::exists(UnpackBundlePath(secret)));
    StopPackage(package);
}

}  // namespace
}  // namespace qel::test
