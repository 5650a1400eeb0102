#include "tests/filesystems/cache/DownloadFixture.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <set>

namespace qel::test {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

class DownloadCenterTest : public DownloadFixture {
public:
    static ino_t Inode(const std::string& path) {
        struct stat st {};
        return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
    }
    static std::set<std::string> Names(const std::string& folder) {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
        return names;
    }
};

// With concurrency 2 and one start a frame, ten waiting downloaders start
// one per update in insertion order until two run.
TEST_F(DownloadCenterTest, StartsWithinTheLimitsInInsertionOrder) {
    StartCache([](DefaultCacheFileSystem& f) {
        f.SetDownloadMaxConcurrency(2);
        f.SetDownloadMaxRequestPerFrame(1);
    });
    std::vector<PackageBundle> bundles;
    std::vector<std::shared_ptr<FSDownloadFileOperation>> ops;
    for (int i = 0; i < 10; ++i) {
        bundles.push_back(Served(100 + i, 500));
        _main->AddFault(Path(bundles.back()), 0, ContentFault::Stall(10s, 100));
        ops.push_back(Download(bundles.back(), 0));
    }
    auto running = [&] {
        std::vector<int> started;
        for (int i = 0; i < 10; ++i)
            if (Downloader(bundles[i]) && Downloader(bundles[i])->Status() != EOperationStatus::None)
                started.push_back(i);
        return started;
    };
    Frame();  // the operations create their downloaders after the centre's update
    EXPECT_EQ(running(), std::vector<int>{});
    Frame();
    EXPECT_EQ(running(), std::vector<int>({0}));
    Frame();
    EXPECT_EQ(running(), std::vector<int>({0, 1}));
    Frame();
    EXPECT_EQ(running(), std::vector<int>({0, 1})) << "no more than two at once";
    ops[0]->AbortOperation();
    Frame();  // the centre aborts the unreferenced one and starts the next
    EXPECT_EQ(running(), std::vector<int>({1, 2}));
    EXPECT_FALSE(Downloader(bundles[0])) << "an aborted downloader leaves the map";
    _main->ClearFaults();
}

TEST_F(DownloadCenterTest, ConcurrentTransfersStayWithinTheLimit) {
    StartCache([](DefaultCacheFileSystem& f) { f.SetDownloadMaxConcurrency(2); });
    std::vector<PackageBundle> bundles;
    std::vector<std::shared_ptr<FSDownloadFileOperation>> ops;
    for (int i = 0; i < 8; ++i) {
        bundles.push_back(Served(120 + i, 100000));
        _main->AddFault(Path(bundles.back()), 0, ContentFault::Throttle(2000000));
        ops.push_back(Download(bundles.back(), 0));
    }
    // Counted on our side after every frame: the server may still hold a
    // finished transfer's connection for a moment.
    int maxRunning = 0;
    ASSERT_TRUE(RunUntil([&] {
        int running = 0;
        bool allDone = true;
        for (size_t i = 0; i < ops.size(); ++i) {
            const auto d = Downloader(bundles[i]);
            if (d && d->Status() == EOperationStatus::Processing) ++running;
            allDone = allDone && ops[i]->IsDone();
        }
        maxRunning = std::max(maxRunning, running);
        return allDone;
    }));
    for (size_t i = 0; i < ops.size(); ++i) {
        EXPECT_EQ(ops[i]->Status(), EOperationStatus::Succeeded) << ops[i]->Error();
        EXPECT_TRUE(CachedIntact(bundles[i]));
    }
    EXPECT_EQ(maxRunning, 2) << "two at once, never more";
    EXPECT_EQ(_fs->DownloadCenter()->DownloaderCount(), 0u) << "finished downloaders are removed";
}

// Aborting every holder makes the centre abort the transfer at its next update.
TEST_F(DownloadCenterTest, UnreferencedDownloaderIsAbortedAtTheNextUpdate) {
    StartCache();
    const auto bundle = Served(130, 5000);
    _main->AddFault(Path(bundle), 0, ContentFault::Stall(10s, 100));
    auto first = Download(bundle, 0);
    auto second = Download(bundle, 0);
    Frame();
    const auto downloader = Downloader(bundle);
    ASSERT_TRUE(downloader);
    EXPECT_EQ(downloader->RefCount(), 2);
    first->AbortOperation();
    second->AbortOperation();
    EXPECT_FALSE(downloader->IsDone()) << "only the centre aborts it";
    Frame();
    EXPECT_EQ(downloader->Status(), EOperationStatus::Failed);
    EXPECT_TRUE(downloader->IsAborted());
    EXPECT_FALSE(Downloader(bundle));
    _main->ClearFaults();
}

// Promotion moves the verified file (no second copy of the bytes) and
// leaves exactly the data file and its record in the bundle folder.
TEST_F(DownloadCenterTest, PromotionMovesTheFileAndChecksItsSize) {
    StartCache();
    const auto bundle = Served(140, 3000);
    const std::string temp = _fs->GetTempFilePath(bundle);
    WriteFile(temp, _contents.at(bundle.FileHash));
    const ino_t inode = Inode(temp);
    ASSERT_TRUE(_fs->WriteCacheBundleFile(bundle, temp));
    EXPECT_FALSE(Exists(temp)) << "moved, not copied";
    EXPECT_EQ(Inode(_fs->GetBundleDataFilePath(bundle)), inode);
    EXPECT_EQ(Names(BundleFolder(bundle.FileHash)), (std::set<std::string>{"__data", "__info"}));
    EXPECT_TRUE(CachedIntact(bundle));

    const auto shortOne = Served(141, 3000);
    WriteFile(_fs->GetTempFilePath(shortOne), Content(2999, 1));
    EXPECT_FALSE(_fs->WriteCacheBundleFile(shortOne, _fs->GetTempFilePath(shortOne)));
    EXPECT_FALSE(_fs->Exists(shortOne)) << "a file of another size never enters the cache";
    EXPECT_FALSE(Exists(BundleFolder(shortOne.FileHash) + "/__data"));

    const auto linked = Served(142, 3000);
    const std::string target = _dir.File("target");
    WriteFile(target, _contents.at(linked.FileHash));
    fs::create_symlink(target, _fs->GetTempFilePath(linked));
    EXPECT_FALSE(_fs->WriteCacheBundleFile(linked, _fs->GetTempFilePath(linked))) << "a link is not promoted";
    EXPECT_FALSE(_fs->Exists(linked));
}

// A crash between the data file's rename and the record leaves a folder
// without __info (maybe with the record's temporary file): the start-up
// deletes it, so no half entry is ever adopted.
TEST_F(DownloadCenterTest, StartupDeletesAFolderWithoutRecord) {
    const std::string leftovers[] = {
        "",                  // crashed before the record was begun
        "__info.tmp4242-1",  // crashed while writing the record
    };
    for (const auto& leftover : leftovers) {
        SCOPED_TRACE(leftover);
        const auto content = Content(600, 3);
        const std::string hash = Hash(150);
        WriteFile(BundleFolder(hash) + "/__data", content);
        if (!leftover.empty()) WriteFile(BundleFolder(hash) + "/" + leftover, {1, 2, 3});
        auto fileSystem = Create();
        Start(fileSystem);
        EXPECT_EQ(fileSystem->FileCount(), 0);
        EXPECT_FALSE(Exists(BundleFolder(hash)));
        fileSystem->OnDestroy();
    }
}

}  // namespace
}  // namespace qel::test
