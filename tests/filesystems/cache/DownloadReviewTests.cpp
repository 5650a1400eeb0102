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

}  // namespace
}  // namespace qel::test
