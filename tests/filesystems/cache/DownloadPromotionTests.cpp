// The move of a verified download into the cache runs on the pool worker
// that verified it; the main thread only records the finished folder.

#include "engine/threads/ThreadPool.h"
#include "tests/filesystems/cache/DownloadFixture.h"
#include "tests/support/PoolBlocker.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <limits>
#include <mutex>

namespace qel::test {
namespace {

namespace fs = std::filesystem;

class DownloadPromotionTest : public DownloadFixture {
protected:
    // Frames until the downloader has queued its verification (behind a held pool).
    bool RunUntilVerifying(const PackageBundle& bundle) {
        return RunUntil([&] {
            const auto downloader = Downloader(bundle);
            return downloader && !downloader->Children().empty();
        });
    }
    // The bundle folder holds the whole file and its record, nothing else.
    void ExpectCompleteFolder(const PackageBundle& bundle) const {
        const std::string folder = BundleFolder(bundle.FileHash);
        EXPECT_EQ(FileUtility::ReadAllBytes(folder + "/__data"), _contents.at(bundle.FileHash));
        uint32_t crc = 0;
        int64_t size = 0;
        ASSERT_NO_THROW(DefaultCacheFileSystem::ReadBundleInfoFile(folder + "/__info", crc, size));
        EXPECT_EQ(crc, bundle.FileCRC);
        EXPECT_EQ(size, bundle.FileSize);
        std::error_code ec;
        size_t entries = 0;
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) ++entries;
        EXPECT_EQ(entries, 2u) << "no claimed or temporary name left in the folder";
        EXPECT_FALSE(fs::exists(_fs->GetTempFilePath(bundle)));
    }
};

TEST_F(DownloadPromotionTest, ThePoolPromotesTheFileAndTheMainThreadOnlyRecordsIt) {
    struct Case {
        const char* kind;
        int64_t resumeMinimum;
    };
    const Case cases[] = {{"normal", std::numeric_limits<int64_t>::max()}, {"resumable", 0}};
    int n = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        StartCache([&](DefaultCacheFileSystem& f) { f.SetResumeDownloadMinimumSize(c.resumeMinimum); });
        const auto bundle = Served(n++, 300000);
        PoolBlocker blocker;
        auto op = Download(bundle, 0);
        ASSERT_TRUE(RunUntilVerifying(bundle));
        for (int i = 0; i < 20; ++i) Frame();
        EXPECT_FALSE(op->IsDone()) << "nothing is promoted on the main thread while the pool is held";
        EXPECT_FALSE(fs::exists(BundleFolder(bundle.FileHash)));

        blocker.Release();
        engine::ThreadPool::WaitForIdle();
        // No frame ran since: the worker alone put the folder in place.
        ExpectCompleteFolder(bundle);
        EXPECT_FALSE(_fs->Exists(bundle)) << "recorded by the main thread on its next poll";

        ASSERT_TRUE(RunToEnd(op));
        EXPECT_EQ(op->Status(), EOperationStatus::Succeeded) << op->Error();
        EXPECT_TRUE(CachedIntact(bundle));
        op.reset();
        _fs->OnDestroy();
        _fs.reset();
    }
}

// Aborted and dropped while its job waits: the abort deletes the finished
// temp file, so the worker finds nothing to claim and promotes nothing;
// nothing is left behind and the next start-up finds no entry.
TEST_F(DownloadPromotionTest, ADownloaderAbortedBeforeItsPromotionLeavesNothing) {
    StartCache();
    const auto bundle = Served(1, 300000);
    {
        PoolBlocker blocker;
        auto op = Download(bundle, 0);
        ASSERT_TRUE(RunUntilVerifying(bundle));
        op->AbortOperation();
        op.reset();
        ASSERT_TRUE(RunUntil([&] { return Downloader(bundle) == nullptr; }));
        Frame();
    }
    engine::ThreadPool::WaitForIdle();
    EXPECT_FALSE(fs::exists(BundleFolder(bundle.FileHash))) << "no half folder";
    EXPECT_FALSE(fs::exists(_fs->GetTempFilePath(bundle))) << "no temp file";
    EXPECT_FALSE(_fs->Exists(bundle));

    _fs->OnDestroy();
    _fs.reset();
    StartCache();
    EXPECT_FALSE(_fs->Exists(bundle)) << "an aborted download never becomes an entry";
}

// A new download of the bundle starts at the temp name while the dropped
// one's job still waits: that job must not take the new, growing file.
TEST_F(DownloadPromotionTest, ADroppedJobNeverTakesTheNextDownloadsFile) {
    StartCache();
    const auto bundle = Served(1, 300000);
    PoolBlocker blocker;
    auto first = Download(bundle, 0);
    ASSERT_TRUE(RunUntilVerifying(bundle));
    first->AbortOperation();
    first.reset();
    ASSERT_TRUE(RunUntil([&] { return Downloader(bundle) == nullptr; }));

    auto second = Download(bundle, 0);
    ASSERT_TRUE(RunUntilVerifying(bundle));
    blocker.Release();
    ASSERT_TRUE(RunToEnd(second));
    EXPECT_EQ(second->Status(), EOperationStatus::Succeeded) << second->Error();
    EXPECT_TRUE(CachedIntact(bundle));
    engine::ThreadPool::WaitForIdle();
    ExpectCompleteFolder(bundle);
}

}  // namespace
}  // namespace qel::test
