/*
 * Exercises the downloaders that a play mode's factories hand out: what they list when made and
 * how they end once begun. A factory returns an operation in status None; BeginDownload starts it
 * and OperationSystem::Update then drives it, so the tests must keep running updates. The expected
 * counts follow from the five-bundle manifest together with what each fixture file system owns and
 * holds. The same calls are also tried with no active manifest, with the play mode gone, and on a
 * pre-download that has not yet succeeded.
 */
#include "core/package/PreDownloadContentOperation.h"
#include "core/package/ResourceDownloaderOperation.h"
#include "core/package/ResourceImporterOperation.h"
#include "core/package/ResourceUnpackerOperation.h"
#include "core/package/UpdatePackageManifestOperation.h"
#include "tests/core/package/PlayModeTestBase.h"

#include <gtest/gtest.h>

namespace qel::test {
namespace {

using engine::LogType;

class PlayModeDownloadersTest : public PlayModeTestBase {
protected:
    // A built-in-like file system that owns and holds base and hero, and a
    // cache-like main one that must download the rest.
    void SetUpHostLike() {
        _builtin = NewSetup();
        _builtin->OwnsAll = false;
        // Bundles 0 and 1 are both owned and held here, so routing stops at this file system and
        // they never count as downloads. With OwnsAll off, bundles 2, 3 and 4 are left to the
        // cache-like one.
        _builtin->Owned = _builtin->Held = {"base.bundle", "hero.bundle"};
        _cache = NewSetup();
        _cache->Remote = true;
        _cache->Manifests["v1"] = PlayModeTestManifest("v1");
        // Both versions list the same bundles and differ only in PackageVersion, so v2 needs the
        // same three downloads as v1.
        _cache->Manifests["v2"] = PlayModeTestManifest("v2");
        Initialize({_builtin, _cache});
    }

    std::shared_ptr<PackageTestSetup> _builtin, _cache;
};

TEST_F(PlayModeDownloadersTest, DownloaderOverTheActiveManifestFetchesThroughTheOwningFileSystem) {
    SetUpHostLike();
    ASSERT_EQ(Run(_impl->UpdatePackageManifestAsync("v1", 60))->Status(), EOperationStatus::Succeeded);
    const auto downloader = _impl->CreateResourceDownloaderByAll(10, 3, {});
    EXPECT_EQ(downloader->Status(), EOperationStatus::None) << "factories never begin a downloader";
    EXPECT_EQ(downloader->TotalDownloadCount(), 3) << "sword, level and misc need a download";
    downloader->BeginDownload();
    // Run is not used here because it would start the operation a second time. The cap of 20
    // updates makes a stuck downloader fail the next assertion instead of hanging the test.
    for (int i = 0; i < 20 && !downloader->IsDone(); ++i) OperationSystem::Update();
    ASSERT_EQ(downloader->Status(), EOperationStatus::Succeeded) << downloader->Error();
    EXPECT_EQ(_cache->DownloadOptions.size(), 3u);
    EXPECT_EQ(_cache->DownloadOptions[0].second, 3) << "the retry count reaches the file system";
    // Needs a new downloader: a list is worked out when the factory is called, so only a later
    // call can see what the first download left in the cache.
    EXPECT_TRUE(_impl->CreateResourceDownloaderByAll(10, 3, {})->TotalDownloadCount() == 0)
        << "once cached, nothing is left to download";
}

TEST_F(PlayModeDownloadersTest, EveryFactoryWithoutAManifestGivesADownloaderThatFailsWhenBegun) {
    SetUpHostLike();
    const std::vector<std::shared_ptr<DownloaderOperation>> downloaders = {
        _impl->CreateResourceDownloaderByAll(1, 0, {}),
        _impl->CreateResourceDownloaderByTags({"hero"}, 1, 0),
        _impl->CreateResourceDownloaderByPaths({}, true, 1, 0),
        _impl->CreateResourceUnpackerByAll(1, 0),
        _impl->CreateResourceUnpackerByTags({"hero"}, 1, 0),
        _impl->CreateResourceImporterByFilePaths({"/tmp/base.bundle"}, 1, 0),
        _impl->CreateResourceImporterByFileInfos({}, 1, 0),
    };
    for (const auto& downloader : downloaders) {
        ASSERT_NE(downloader, nullptr);
        EXPECT_EQ(downloader->Status(), EOperationStatus::None);
        downloader->BeginDownload();
    }
    // All seven were begun beforehand, so this single pass must be enough for each of them to end
    // in failure.
    OperationSystem::Update();
    for (const auto& downloader : downloaders) {
        EXPECT_EQ(downloader->Status(), EOperationStatus::Failed) << downloader->ClassName();
        EXPECT_EQ(downloader->Error(), "Can not found active package manifest !") << downloader->ClassName();
    }
}

TEST_F(PlayModeDownloadersTest, DownloaderOfAPlayModeThatHasGoneFailsWhenBegun) {
    SetUpHostLike();
    ASSERT_EQ(Run(_impl->UpdatePackageManifestAsync("v1", 60))->Status(), EOperationStatus::Succeeded);
    const auto downloader = _impl->CreateResourceDownloaderByAll(10, 3, {});
    // The downloader was made with three bundles still to fetch, so it has real work pending when
    // its file systems and then its play mode disappear.
    _impl->DestroyFileSystem();
    _impl.reset();  // the package dropped its play mode
    downloader->BeginDownload();
    OperationSystem::Update();
    EXPECT_EQ(downloader->Status(), EOperationStatus::Failed);
    EXPECT_TRUE(_cache->DownloadOptions.empty()) << "nothing may download into a destroyed file system";
}

TEST_F(PlayModeDownloadersTest, PreDownloadFactoriesListThePreloadedManifestOnlyAfterSuccess) {
    SetUpHostLike();
    ASSERT_EQ(Run(_impl->UpdatePackageManifestAsync("v1", 60))->Status(), EOperationStatus::Succeeded);
    const auto preDownload = _impl->PreDownloadContentAsync("v2", 60);
    // Not begun yet: every factory warns once and gives an empty downloader.
    Log().Clear();
    EXPECT_EQ(preDownload->CreateResourceDownloader(10, 3)->TotalDownloadCount(), 0);
    EXPECT_EQ(preDownload->CreateResourceDownloader("hero", 10, 3)->TotalDownloadCount(), 0);
    EXPECT_EQ(preDownload->CreateBundleDownloader("Assets/Hero.prefab", false, 10, 3)->TotalDownloadCount(), 0);
    // The log was cleared just before the three calls, so an exact list of three also catches a
    // factory that warns twice or not at all.
    EXPECT_EQ(Log().Messages(LogType::Warning),
              std::vector<std::string>(3, "PreDownloadContentOperation status is not succeed !"));

    ASSERT_EQ(Run(preDownload)->Status(), EOperationStatus::Succeeded);
    const auto all = preDownload->CreateResourceDownloader(10, 3);
    EXPECT_EQ(all->TotalDownloadCount(), 3);
    EXPECT_EQ(all->Status(), EOperationStatus::None);
    // Hero's bundle is local as well, so sword is used here: its list would be sword and base, and
    // base drops out.
    EXPECT_EQ(preDownload->CreateBundleDownloader("Assets/Sword.prefab", false, 10, 3)->TotalDownloadCount(), 1)
        << "sword is fetched, its base dependency is held by the built-in one";
    EXPECT_EQ(_impl->ActiveManifest()->PackageVersion, "v1") << "a pre-download never activates its manifest";
}

}  // namespace
}  // namespace qel::test
