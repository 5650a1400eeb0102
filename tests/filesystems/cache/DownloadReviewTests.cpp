#include "core/filesystem/FSLoadBundleOperation.h"
#include "engine/bundle/BundleContainerWriter.h"
#include "engine/threads/ThreadPool.h"
#include "filesystems/cache/DownloadPackageBundleOperation.h"
#include "tests/filesystems/cache/DownloadFixture.h"
#include "tests/support/PoolBlocker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <limits>
#include <memory>
#include <thread>

namespace qel::test {
namespace {

using namespace std::chrono_literals;

class DownloadReviewTest : public DownloadFixture {
public:
    // An engine bundle served by both servers.
    PackageBundle ServedContainer(int n) {
        engine::BundleContainerWriter writer;
        writer.AddObject("asset", "T", std::string(4000, 'p'));
        const auto content = writer.Build();
        std::string name = "c";  // appended: GCC 12 warns falsely (-Wrestrict) on "c" + ... in Release
        name += std::to_string(n);
        name += ".bundle";
        PackageBundle bundle = Bundle(Hash(n), content, std::move(name));
        WriteFile(ServeRoot() + "/" + bundle.FileName(), content);
        _contents[bundle.FileHash] = content;
        return bundle;
    }
};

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

// A load waited for synchronously while a pre-download of the same file is
// on the wire shares its transfer: the wait ends (it cannot finish a remote
// download), the pre-download still completes into the cache, and a later
// load is served from it.
TEST_F(DownloadReviewTest, SynchronousLoadDuringAPreDownloadOfTheSameFile) {
    const auto bundle = ServedContainer(60);
    StartCache();
    _main->AddFault(Path(bundle), 1, ContentFault::Stall(300ms, 100));
    auto pre = Download(bundle, 0);
    ASSERT_TRUE(RunUntil([&] {
        const auto d = Downloader(bundle);
        return d && d->DownloadedBytes() > 0;
    }));
    auto load = _fs->LoadBundleFile(bundle);
    load->WaitForAsyncComplete();
    ASSERT_TRUE(load->IsDone());
    if (load->Status() == EOperationStatus::Failed) {
        EXPECT_NE(load->Error().find("failed to wait for async complete"), std::string::npos) << load->Error();
    }
    load.reset();

    ASSERT_TRUE(RunToEnd(pre));
    EXPECT_EQ(pre->Status(), EOperationStatus::Succeeded) << pre->Error();
    EXPECT_TRUE(CachedIntact(bundle));
    EXPECT_EQ(RequestCount(bundle), 1u) << "one transfer for both";
    auto again = _fs->LoadBundleFile(bundle);
    again->WaitForAsyncComplete();
    EXPECT_EQ(again->Status(), EOperationStatus::Succeeded) << again->Error();
}

// A cache dropped without OnDestroy leaves its centre in the scheduler with
// no owner to start transfers for: every download, also one still waiting
// for a free slot, must end failed instead of waiting forever.
TEST_F(DownloadReviewTest, DroppedCacheEndsEveryDownload) {
    const auto running = Served(70, 3000);
    const auto waiting = Served(71, 3000);
    StartCache([](DefaultCacheFileSystem& f) { f.SetDownloadMaxConcurrency(1); });
    _main->AddFault(Path(running), 0, ContentFault::Stall(20s, 100));
    auto first = Download(running, 0);
    auto second = Download(waiting, 0);
    ASSERT_TRUE(RunUntil([&] {
        const auto d = Downloader(running);
        return d && d->DownloadedBytes() > 0;
    }));
    ASSERT_EQ(Downloader(waiting)->Status(), EOperationStatus::None) << "held back by the limit";
    _fs.reset();
    for (int i = 0; i < 20 && !(first->IsDone() && second->IsDone()); ++i) Frame();
    EXPECT_EQ(first->Status(), EOperationStatus::Failed);
    EXPECT_EQ(second->Status(), EOperationStatus::Failed) << "a waiting download does not wait forever";
}

// A process killed mid-transfer leaves the engine's working names in the
// temp folder; nothing else ever deletes them, so the start-up does. A
// resumable partial file (named by its hash) stays for its next attempt.
TEST_F(DownloadReviewTest, StartupRemovesTransferLeftoversAndKeepsPartials) {
    const std::string temp = Root() + "/TempFiles/";
    const std::string hash = Hash(80);
    const std::vector<std::string> leftovers = {
        hash + ".part-3",            // a normal transfer's body, killed before its rename
        hash + ".part-0.aborted-2",  // an aborted body, killed before its deletion
        hash + ".aborted-5",         // an aborted resumable file, likewise
    };
    for (const auto& name : leftovers) WriteFile(temp + name, Content(4000, 1));
    WriteFile(temp + hash, Content(1000, 2));
    StartCache();
    for (const auto& name : leftovers) EXPECT_FALSE(Exists(temp + name)) << name;
    EXPECT_TRUE(Exists(temp + hash)) << "a partial file resumes later";
}

// Aborted while its file waits for verification, a downloader leaves a
// whole temp file that no later step of it deletes; it must go with the
// abort (resumable kind too: a full-size file is no partial to resume).
TEST_F(DownloadReviewTest, AbortDuringVerificationLeavesNoTempFile) {
    for (const int64_t resumeMinimum : {std::numeric_limits<int64_t>::max(), int64_t{0}}) {
        SCOPED_TRACE(resumeMinimum == 0 ? "resumable" : "normal");
        const auto bundle = Served(resumeMinimum == 0 ? 91 : 90, 5000);
        StartCache([&](DefaultCacheFileSystem& f) { f.SetResumeDownloadMinimumSize(resumeMinimum); });
        // Every worker held, so the verification stays queued.
        PoolBlocker blocker;
        auto op = Download(bundle, 0);
        // Until the verification is queued: all bytes in is not yet the end of the transfer.
        ASSERT_TRUE(RunUntil([&] {
            const auto downloader = Downloader(bundle);
            return downloader && !downloader->Children().empty();
        }));
        ASSERT_TRUE(Exists(_fs->GetTempFilePath(bundle)));
        op->AbortOperation();
        Frame();  // the centre aborts the downloader nobody holds
        EXPECT_EQ(Downloader(bundle), nullptr);
        EXPECT_FALSE(Exists(_fs->GetTempFilePath(bundle))) << "the downloaded file went with the abort";
        blocker.Release();
        engine::ThreadPool::WaitForIdle();
        EXPECT_FALSE(_fs->Exists(bundle));
        _fs->OnDestroy();
        Frame();
    }
}

}  // namespace
}  // namespace qel::test
