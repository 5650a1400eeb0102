/*
 * Checks the downloader factories at package level, through a package object and through the
 * QelAssets shortcuts. Each factory must return an unstarted operation whether or not the package
 * is initialised; a missing play mode shows only as a failure after BeginDownload. The last test
 * destroys a package while a download is running and expects that download to fail.
 */
#include "core/package/ResourceDownloaderOperation.h"
#include "core/package/ResourceImporterOperation.h"
#include "core/package/ResourcePackage.h"
#include "core/package/ResourceUnpackerOperation.h"
#include "tests/core/package/ResourcePackageTestBase.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qel::test {
namespace {

class ResourcePackageDownloaderTest : public ResourcePackageTestBase {};

// Every factory of the package, over whatever state it is in.
std::vector<std::pair<const char*, std::shared_ptr<DownloaderOperation>>> EveryFactory(ResourcePackage& package) {
    // The containers here and below are explicitly typed because several factories are overloaded:
    // an empty pair of braces, for one, would fit both importer forms.
    const std::vector<std::string> tags = {"tag"};
    return {
        {"downloader by all", package.CreateResourceDownloader(10, 3)},
        {"downloader by tag", package.CreateResourceDownloader("tag", 10, 3)},
        {"downloader by tags", package.CreateResourceDownloader(tags, 10, 3)},
        {"bundle downloader by location", package.CreateBundleDownloader("Assets/Hero.prefab", true, 10, 3)},
        {"bundle downloader by locations",
         package.CreateBundleDownloader(std::vector<std::string>{"Assets/Hero.prefab"}, 10, 3)},
        {"unpacker by all", package.CreateResourceUnpacker(10, 3)},
        {"unpacker by tag", package.CreateResourceUnpacker("tag", 10, 3)},
        {"importer by paths", package.CreateResourceImporter(std::vector<std::string>{}, 10, 3)},
        {"importer by infos", package.CreateResourceImporter(std::vector<SandboxImportFileInfo>{}, 10, 3)},
    };
}

TEST_F(ResourcePackageDownloaderTest, FactoriesReturnUnstartedDownloadersInEveryState) {
    // Created but not initialised, so there is no play mode to build a list from.
    auto package = QelAssets::CreatePackage(Name);
    const std::string noPlayMode = "The package is not initialized ! Please initialize the package first.";
    for (const auto& [what, downloader] : EveryFactory(*package)) {
        ASSERT_NE(downloader, nullptr) << what << ": never null, also before initialisation";
        EXPECT_EQ(downloader->Status(), EOperationStatus::None) << what << ": unstarted";
        downloader->BeginDownload();
        // Each downloader is run to its end before the next begins, so a failure is reported
        // against the factory that made it.
        RunUntilDone(downloader);
        EXPECT_EQ(downloader->Status(), EOperationStatus::Failed) << what;
        EXPECT_EQ(downloader->Error(), noPlayMode) << what;
    }
    _setup->Remote = true;
    package = nullptr;
    // The name must be free before ReadyPackage sets up its package, and the local reference was
    // dropped first so that this test does not keep the old one alive.
    QelAssets::RemovePackage(Name);
    package = ReadyPackage();
    for (const auto& [what, downloader] : EveryFactory(*package)) {
        ASSERT_NE(downloader, nullptr) << what;
        EXPECT_EQ(downloader->Status(), EOperationStatus::None) << what << ": unstarted until BeginDownload";
    }
    auto hero = package->CreateBundleDownloader("Assets/Hero.prefab", true, 10, 3);
    EXPECT_EQ(hero->TotalDownloadCount(), 3) << "the hero's bundle with its dependencies";
}

TEST_F(ResourcePackageDownloaderTest, TheShortcutsPassNoExcludeTagsAndAOneTagList) {
    _setup->Remote = true;
    auto package = ReadyPackage();
    // The static shortcuts take no package and act on the default one, so it has to be set before
    // they are called.
    QelAssets::SetDefaultPackage(package);
    // Compares the two calls with each other instead of a fixed number, so a change to the
    // manifest leaves the test valid.
    EXPECT_EQ(QelAssets::CreateResourceDownloader(10, 3)->TotalDownloadCount(),
              package->CreateResourceDownloader(10, 3, {})->TotalDownloadCount());
    EXPECT_EQ(QelAssets::CreateResourceDownloader("tag", 10, 3)->TotalDownloadCount(),
              package->CreateResourceDownloader(std::vector<std::string>{"tag"}, 10, 3)->TotalDownloadCount());
}

TEST_F(ResourcePackageDownloaderTest, DestroyingThePackageStopsItsRunningDownloader) {
    _setup->Remote = true;
    // Far longer than the two frames run below, so the download is certain to be still going when
    // the package is destroyed.
    _setup->DownloadFrames = 1000;
    auto package = ReadyPackage();
    auto downloader = package->CreateResourceDownloader(10, 3);
    // An empty downloader would have nothing to fetch and could finish by itself, which would
    // leave no running operation to stop.
    ASSERT_GT(downloader->TotalDownloadCount(), 0);
    downloader->BeginDownload();
    Frames(2);
    ASSERT_FALSE(downloader->IsDone());
    RunUntilDone(package->DestroyAsync());
    // One more frame after the destruction has finished, so the abort need not be visible in the
    // very same frame.
    Frame();
    EXPECT_EQ(downloader->Status(), EOperationStatus::Failed) << "aborted with the package's operations";
}

}  // namespace
}  // namespace qel::test
