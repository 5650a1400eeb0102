#include "core/package/RequestPackageVersionOperation.h"
#include "core/package/ResourceDownloaderOperation.h"
#include "core/package/UpdatePackageManifestOperation.h"
#include "core/resource/UnloadAllAssetsOperation.h"
#include "tests/filesystems/GameContentFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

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

        EXPECT_EQ(LoadText(*package, "Assets/core.asset"), "core v1");
        EXPECT_FALSE(fs::exists(CacheBundlePath(core))) << "loaded in place from the built-in folder";
        EXPECT_EQ(LoadText(*package, "Assets/level.asset"), "level v2") << "the cache's copy, not the built-in v1";
        EXPECT_EQ(LoadText(*package, "Assets/extra.asset"), "extra v2");
        EXPECT_EQ(LoadText(*package, "Assets/secret.asset"), "secret v1");
        ASSERT_FALSE(_decryption->Paths.empty());
        EXPECT_EQ(_decryption->Paths.back(), UnpackBundlePath(secret)) << "opened from the unpack area";
        EXPECT_EQ(ReadBytes(UnpackBundlePath(secret)), _bundleBytes.at(secret.FileHash));
        EXPECT_EQ(Requests(core) + Requests(secret), 0u) << "loads of built-in bundles stay off the network";
        StopPackage(package);
    }

    _server->Stop();
    const auto package = StartPackage(HostParameters());
    Succeed(package->UpdateLocalPackageManifestAsync("v2", false), "activation of the cached v2");
    EXPECT_EQ(package->GetPackageVersion(), "v2");
    EXPECT_EQ(LoadText(*package, "Assets/level.asset"), "level v2");
    EXPECT_EQ(LoadText(*package, "Assets/extra.asset"), "extra v2");
    EXPECT_EQ(LoadText(*package, "Assets/core.asset"), "core v1");
    EXPECT_EQ(LoadText(*package, "Assets/secret.asset"), "secret v1");
    EXPECT_EQ(_decryption->Paths.back(), UnpackBundlePath(secret));
    StopPackage(package);
}

// A new build (another build identifier) clears the cache's manifests from
// before, but not the built-in copies its own start-up made: the package
// comes up offline on the built-in version, and downloaded bundles stay.
TEST_F(HostModeEndToEndTest, ARestartAfterAnUpgradeComesUpOnTheBuiltinCopies) {
    LayOut();
    StartServer();
    {
        const auto package = StartPackage(HostParameters());
        UpdateToServerVersion(*package);
        if (HasFatalFailure()) return;
        StopPackage(package);
    }
    _server->Stop();
    ASSERT_TRUE(fs::exists(CacheManifestPath("v2", ".bytes")));

    engine::Application::SetBuildGuid("build-2");
    const auto package = StartPackage(HostParameters());
    EXPECT_TRUE(fs::exists(CacheManifestPath("v1", ".hash"))) << "copied in this start, kept by its clear";
    EXPECT_EQ(ReadBytes(CacheManifestPath("v1", ".bytes")), _manifestBytes.at("v1"));
    EXPECT_FALSE(fs::exists(CacheManifestPath("v2", ".bytes"))) << "the old build's manifest is cleared";
    EXPECT_TRUE(fs::exists(CacheBundlePath(BundleOf(*_v2, "level.bundle")))) << "the default clear keeps bundles";

    const auto v2 = package->UpdateLocalPackageManifestAsync("v2", false);
    ASSERT_TRUE(Finish(v2));
    EXPECT_EQ(v2->Status(), EOperationStatus::Failed);
    EXPECT_EQ(v2->Error(), "Can not found cache package hash file : " + CacheManifestPath("v2", ".hash"));
    Succeed(package->UpdateLocalPackageManifestAsync("v1", false), "activation of the copied v1");
    EXPECT_EQ(LoadText(*package, "Assets/level.asset"), "level v1");
    EXPECT_EQ(LoadText(*package, "Assets/core.asset"), "core v1");
    StopPackage(package);
}

// Offline mode: the built-in file system alone, no server anywhere.
TEST_F(HostModeEndToEndTest, AnOfflinePackageLoadsItsBuiltinAssets) {
    LayOut();
    const auto package = StartPackage(OfflineParameters());
    Succeed(package->UpdateLocalPackageManifestAsync("v1", true), "offline activation");
    EXPECT_EQ(LoadText(*package, "Assets/core.asset"), "core v1");
    EXPECT_EQ(LoadText(*package, "Assets/level.asset"), "level v1");
    EXPECT_EQ(LoadText(*package, "Assets/secret.asset"), "secret v1");
    ASSERT_FALSE(_decryption->Paths.empty());
    EXPECT_EQ(_decryption->Paths.back(), UnpackBundlePath(BundleOf(*_v1, "secret.bundle")));
    StopPackage(package);
}

}  // namespace
}  // namespace qel::test
