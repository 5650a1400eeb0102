#include "filesystems/cache/DownloadPackageBundleOperation.h"
#include "tests/filesystems/cache/DownloadFixture.h"

#include <gtest/gtest.h>

#include <limits>

namespace qel::test {
namespace {

class DownloadReviewTest : public DownloadFixture {};

// On-demand loads retry 2147483647 times. A server that keeps answering
// with a body the manifest's file cannot be (longer than its size) answers
// the same every time: the attempts must stop like a failing verification.
TEST_F(DownloadReviewTest, BodyThatNeverFitsTheBundleStopsRetrying) {
    struct Case {
        const char* what;
        bool longerFile;        // the server holds a longer file than the manifest says
        bool endless;           // the server streams a body without end
        int64_t resumeMinimum;  // 0: the resumable kind
    };
    const Case cases[] = {
        {"longer file, normal kind", true, false, std::numeric_limits<int64_t>::max()},
        {"endless body, normal kind", false, true, std::numeric_limits<int64_t>::max()},
        {"longer file, resumable kind", true, false, 0},
    };
    int n = 40;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto bundle = Served(++n, 600);
        if (c.longerFile) WriteFile(ServeRoot() + "/" + bundle.FileName(), Content(900, 7));
        if (c.endless) {
            _main->AddFault(Path(bundle), 0, ContentFault::Endless());
            _fallback->AddFault(Path(bundle), 0, ContentFault::Endless());
        }
        StartCache([&](DefaultCacheFileSystem& f) { f.SetResumeDownloadMinimumSize(c.resumeMinimum); });
        engine::Time::SetManualFrameSeconds(0.6);
        auto op = Download(bundle, std::numeric_limits<int32_t>::max());
        ASSERT_TRUE(RunUntil([&] { return op->IsDone() || RequestCount(bundle) > 6; }));
        EXPECT_EQ(op->Status(), EOperationStatus::Failed);
        EXPECT_LE(RequestCount(bundle), static_cast<size_t>(DownloadPackageBundleOperation::MaxVerifyFailures))
            << "attempts stay bounded";
        EXPECT_FALSE(_fs->Exists(bundle));
        _fs->OnDestroy();
        for (int i = 0; i < 3; ++i) Frame();
    }
}

// A downloader that failed in a holder's update stays in the centre's map
// until the centre's next update. A download asked for meanwhile must get a
// fresh transfer, not fail at once with the other attempt's error.
TEST_F(DownloadReviewTest, DownloadAskedRightAfterAFailureGetsAFreshTransfer) {
    const auto bundle = Served(50, 800);
    StartCache();
    _main->AddFault(Path(bundle), 1, ContentFault::Status(503));
    // Driven by hand, so that its update (not the centre's) sees the failure.
    auto first = _fs->DownloadFileAsync(bundle, DownloadFileOptions(0));
    first->StartOperation();
    first->UpdateOperation();
    Frame();  // the centre starts the transfer
    const auto failed = Downloader(bundle);
    ASSERT_TRUE(failed);
    ASSERT_TRUE(WaitUntil([&] {
        first->UpdateOperation();
        return first->IsDone();
    }));
    ASSERT_EQ(first->Status(), EOperationStatus::Failed);
    ASSERT_EQ(Downloader(bundle), failed) << "the centre has not seen the failure yet";

    // Asked in the same pass, before the centre's next update (a bundle
    // loader later in the scheduler's list updates its download at once).
    auto second = _fs->DownloadFileAsync(bundle, DownloadFileOptions(0));
    second->StartOperation();
    second->UpdateOperation();
    ASSERT_TRUE(RunUntil([&] {
        second->UpdateOperation();
        return second->IsDone();
    }));
    EXPECT_EQ(second->Status(), EOperationStatus::Succeeded) << second->Error();
    EXPECT_TRUE(CachedIntact(bundle));
    EXPECT_EQ(RequestCount(bundle), 2u) << "the second download made its own request";
}

}  // namespace
}  // namespace qel::test
