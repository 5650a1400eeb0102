#include "filesystems/cache/DownloadPackageBundleOperation.h"
#include "filesystems/cache/NativeDownloadLocalFileOperation.h"
#include "tests/filesystems/cache/DownloadFixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <limits>

namespace qel::test {
namespace {

using namespace std::chrono_literals;

class DownloadPackageBundleTest : public DownloadFixture {};

TEST_F(DownloadPackageBundleTest, DownloadsIntoTheCacheAndSkipsCachedBundles) {
    const auto bundle = Served(1, 5000);
    StartCache();
    auto op = Download(bundle, 0);
    ASSERT_TRUE(RunToEnd(op));
    EXPECT_EQ(op->Status(), EOperationStatus::Succeeded) << op->Error();
    EXPECT_TRUE(CachedIntact(bundle));
    EXPECT_EQ(op->DownloadedBytes, 5000);
    EXPECT_FALSE(Exists(_fs->GetTempFilePath(bundle))) << "the temp file went into the cache";

    auto again = Download(bundle, 0);
    Frame();
    EXPECT_EQ(again->Status(), EOperationStatus::Succeeded) << "a cached bundle succeeds in its first update";
    EXPECT_EQ(RequestCount(bundle), 1u) << "without a request";
}

// The retry waits for more than one second of unscaled frame time, however
// the frames are cut and whatever the time scale.
TEST_F(DownloadPackageBundleTest, RetryWaitsMoreThanOneSecondOfUnscaledFrameTime) {
    struct Case {
        double frameSeconds;
        float timeScale;
        int framesToNextDownloader;  // frames after the failure until the next attempt's downloader exists
    };
    const Case cases[] = {
        {1.5, 1.0f, 2},   // one frame over a second, then the attempt
        {1.0, 1.0f, 3},   // exactly one second is not more than one second
        {0.5, 1.0f, 4},   // 1.5 s after three frames
        {0.25, 1.0f, 6},  // 1.25 s after five frames
        {0.5, 0.0f, 4},   // a paused game still retries: unscaled time counts
        {0.5, 4.0f, 4},   // a fast game does not retry sooner
    };
    const auto bundle = Served(2, 300);
    StartCache();
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "frame " << c.frameSeconds << " scale " << c.timeScale);
        _main->ClearFaults();
        _main->AddFault(Path(bundle), 0, ContentFault::Status(503));
        engine::Time::SetTimeScale(c.timeScale);
        engine::Time::SetManualFrameSeconds(0.0);
        auto op = Download(bundle, 1);
        ASSERT_TRUE(RunUntil([&] { return Downloader(bundle) != nullptr; }));
        ASSERT_TRUE(RunUntil([&] { return Downloader(bundle) == nullptr; })) << "the failed attempt is removed";
        ASSERT_FALSE(op->IsDone());
        engine::Time::SetManualFrameSeconds(c.frameSeconds);
        int frames = 0;
        while (!Downloader(bundle) && frames < 20) {
            Frame();
            ++frames;
        }
        EXPECT_EQ(frames, c.framesToNextDownloader);
        EXPECT_EQ(op->Progress(), 0.0f) << "progress starts again at 0";
        EXPECT_EQ(op->DownloadedBytes, 0);
        op->AbortOperation();
        Frame();
    }
}

// URLs alternate main, fallback, main by this operation's own count, and
// there are at most FailedTryAgain + 1 attempts.
TEST_F(DownloadPackageBundleTest, AttemptsAlternateUrlsAndAreBounded) {
    const auto bundle = Served(3, 300);
    StartCache();
    engine::Time::SetManualFrameSeconds(0.6);
    _main->AddFault(Path(bundle), 0, ContentFault::Status(503));
    _fallback->AddFault(Path(bundle), 0, ContentFault::Status(503));
    for (int tryAgain : {0, 2}) {
        SCOPED_TRACE(tryAgain);
        const size_t mainBefore = _main->Requests(Path(bundle)).size();
        const size_t fallbackBefore = _fallback->Requests(Path(bundle)).size();
        auto op = Download(bundle, tryAgain);
        ASSERT_TRUE(RunToEnd(op));
        EXPECT_EQ(op->Status(), EOperationStatus::Failed);
        EXPECT_EQ(_main->Requests(Path(bundle)).size() - mainBefore, tryAgain == 0 ? 1u : 2u);
        EXPECT_EQ(_fallback->Requests(Path(bundle)).size() - fallbackBefore, tryAgain == 0 ? 0u : 1u);
        EXPECT_NE(op->Error().find("URL : "), std::string::npos) << op->Error();
    }
}

// A permanent status is final whatever the retry setting; transient
// failures follow it.
TEST_F(DownloadPackageBundleTest, PermanentFailuresAreFinalTransientOnesRetried) {
    struct Case {
        ContentFault fault;
        size_t attempts;
    };
    const Case cases[] = {
        {ContentFault::Status(404), 1},     // not there: the same answer every time
        {ContentFault::Status(403), 1},     // refused
        {ContentFault::Status(410), 1},     // gone
        {ContentFault::Status(408), 3},     // request timeout is transient
        {ContentFault::Status(429), 3},     // too many requests is transient
        {ContentFault::Status(503), 3},     // server trouble is transient
        {ContentFault::DropAfter(100), 3},  // a dropped connection is transient
    };
    StartCache();
    engine::Time::SetManualFrameSeconds(0.6);
    int n = 10;
    for (const auto& c : cases) {
        const auto bundle = Served(n++, 1000);
        SCOPED_TRACE(bundle.BundleName);
        _main->AddFault(Path(bundle), 0, c.fault);
        _fallback->AddFault(Path(bundle), 0, c.fault);
        auto op = Download(bundle, 2);
        ASSERT_TRUE(RunToEnd(op));
        EXPECT_EQ(op->Status(), EOperationStatus::Failed);
        EXPECT_EQ(RequestCount(bundle), c.attempts);
        EXPECT_FALSE(_fs->Exists(bundle));
    }
}

// On-demand loads retry 2147483647 times: a file that keeps failing its
// check must still stop, with the count in the text.
TEST_F(DownloadPackageBundleTest, VerificationThatKeepsFailingStopsAfterThree) {
    const auto bundle = Served(4, 2000);
    StartCache();
    engine::Time::SetManualFrameSeconds(0.6);
    _main->AddFault(Path(bundle), 0, ContentFault::FlipByte(10));
    _fallback->AddFault(Path(bundle), 0, ContentFault::FlipByte(10));
    auto op = Download(bundle, std::numeric_limits<int32_t>::max());
    ASSERT_TRUE(RunToEnd(op));
    EXPECT_EQ(op->Status(), EOperationStatus::Failed);
    EXPECT_EQ(RequestCount(bundle), 3u);
    EXPECT_NE(op->Error().find("3 times"), std::string::npos) << op->Error();
    EXPECT_FALSE(_fs->Exists(bundle)) << "a file with the wrong CRC never enters the cache";
}

// Cached meanwhile by someone else: the retry succeeds without a request,
// never reaching the duplicate-record error.
TEST_F(DownloadPackageBundleTest, RetryTreatsBundleCachedMeanwhileAsSuccess) {
    const auto bundle = Served(5, 700);
    StartCache();
    _main->AddFault(Path(bundle), 1, ContentFault::Status(503));
    auto op = Download(bundle, 3);
    ASSERT_TRUE(RunUntil([&] { return Downloader(bundle) != nullptr; }));
    ASSERT_TRUE(RunUntil([&] { return Downloader(bundle) == nullptr; }));
    const std::string copy = _dir.File("elsewhere");
    WriteFile(copy, _contents.at(bundle.FileHash));
    ASSERT_TRUE(_fs->WriteCacheBundleFile(bundle, copy));
    engine::Time::SetManualFrameSeconds(0.6);
    ASSERT_TRUE(RunToEnd(op));
    EXPECT_EQ(op->Status(), EOperationStatus::Succeeded) << op->Error();
    EXPECT_EQ(RequestCount(bundle), 1u);
    EXPECT_FALSE(Log().Contains(engine::LogType::Error, "Should never get here !"));
}

// A verified file for a bundle cached while it downloaded is dropped, not written.
TEST_F(DownloadPackageBundleTest, VerifiedFileOfBundleCachedMeanwhileIsDropped) {
    const auto bundle = Served(6, 4000);
    StartCache();
    _main->AddFault(Path(bundle), 1, ContentFault::Stall(300ms, 1000));
    auto op = Download(bundle, 0);
    ASSERT_TRUE(RunUntil([&] {
        const auto d = Downloader(bundle);
        return d && d->DownloadedBytes() > 0;
    }));
    const std::string copy = _dir.File("elsewhere");
    WriteFile(copy, _contents.at(bundle.FileHash));
    ASSERT_TRUE(_fs->WriteCacheBundleFile(bundle, copy));
    ASSERT_TRUE(RunToEnd(op));
    EXPECT_EQ(op->Status(), EOperationStatus::Succeeded) << op->Error();
    EXPECT_TRUE(CachedIntact(bundle));
    EXPECT_FALSE(Exists(_fs->GetTempFilePath(bundle)));
    EXPECT_TRUE(Log().Messages(engine::LogType::Error).empty());
}

// The file system's destruction aborts the centre: the download fails for
// good, it is not retried against a cache that is gone.
TEST_F(DownloadPackageBundleTest, CentreAbortIsFinal) {
    const auto bundle = Served(7, 4000);
    StartCache();
    engine::Time::SetManualFrameSeconds(0.6);
    _main->AddFault(Path(bundle), 0, ContentFault::Stall(20s, 100));
    auto op = Download(bundle, 5);
    ASSERT_TRUE(RunUntil([&] {
        const auto d = Downloader(bundle);
        return d && d->DownloadedBytes() > 0;
    }));
    const auto downloader = Downloader(bundle);
    _fs->OnDestroy();
    for (int i = 0; i < 10; ++i) Frame();
    EXPECT_EQ(op->Status(), EOperationStatus::Failed);
    EXPECT_EQ(op->Error(), "user abort");
    EXPECT_TRUE(downloader->IsAborted());
    for (const auto& warning : Log().Messages(engine::LogType::Warning))
        EXPECT_EQ(warning.find("Try again"), std::string::npos) << "an abort is not retried: " << warning;
    EXPECT_EQ(RequestCount(bundle), 1u);
}

// Downloads of a destroyed cache, or one without a centre, fail at once with a text.
TEST_F(DownloadPackageBundleTest, DownloadWithoutCentreFailsClearly) {
    const auto bundle = Served(8, 100);
    StartCache();
    _fs->OnDestroy();
    auto destroyed = Download(bundle, 0);
    Frame();
    EXPECT_EQ(destroyed->Status(), EOperationStatus::Failed);
    EXPECT_NE(destroyed->Error().find("destroyed"), std::string::npos) << destroyed->Error();

    _fs = Create();  // never started: no centre
    _fs->SetRemoteServices(std::make_shared<TestRemoteServices>(_main->BaseUrl(), _fallback->BaseUrl()));
    auto unstarted = Download(bundle, 0);
    Frame();
    EXPECT_EQ(unstarted->Status(), EOperationStatus::Failed);
    EXPECT_NE(unstarted->Error().find("no download center"), std::string::npos) << unstarted->Error();
}

// Two holders share one transfer; aborting one (even before its first
// update) leaves the other's running.
TEST_F(DownloadPackageBundleTest, AbortingOneHolderKeepsTheSharedTransfer) {
    const auto bundle = Served(9, 3000);
    StartCache();
    auto early = Download(bundle, 0);
    early->AbortOperation();  // before any update: holds nothing yet
    auto first = Download(bundle, 0);
    auto second = Download(bundle, 0);
    Frame();
    const auto downloader = Downloader(bundle);
    ASSERT_TRUE(downloader);
    EXPECT_EQ(downloader->RefCount(), 2);
    first->AbortOperation();
    EXPECT_EQ(downloader->RefCount(), 1);
    ASSERT_TRUE(RunToEnd(second));
    EXPECT_EQ(second->Status(), EOperationStatus::Succeeded) << second->Error();
    EXPECT_TRUE(CachedIntact(bundle));
    EXPECT_EQ(RequestCount(bundle), 1u);
    EXPECT_EQ(early->Status(), EOperationStatus::Failed);
}

TEST_F(DownloadPackageBundleTest, OptionsAndBundleChecksFailWithoutRequest) {
    const auto bundle = Served(20, 100);
    StartCache();
    _fs->SetRemoteServices(std::make_shared<TestRemoteServices>(_main->BaseUrl(), ""));
    auto invalid = Download(bundle, 3);
    Frame();
    EXPECT_EQ(invalid->Error(), "Download file options is invalid !");
    EXPECT_TRUE(Log().Contains(engine::LogType::Log, "Download file options is invalid !"));

    _fs->SetRemoteServices(nullptr);
    auto noRemote = Download(bundle, 3);
    Frame();
    EXPECT_EQ(noRemote->Status(), EOperationStatus::Failed);
    EXPECT_EQ(noRemote->Error(), "The IRemoteServices is null !");

    _fs->SetRemoteServices(std::make_shared<TestRemoteServices>(_main->BaseUrl(), _fallback->BaseUrl()));
    auto negative = bundle;
    negative.FileSize = -1;
    auto op = Download(negative, std::numeric_limits<int32_t>::max());
    Frame();
    EXPECT_EQ(op->Status(), EOperationStatus::Failed) << "a negative size is final";
    EXPECT_EQ(RequestCount(bundle), 0u);
}

// The transfer is bounded by the manifest's size: an endless body fails fast.
TEST_F(DownloadPackageBundleTest, BodyLongerThanTheBundleFailsFast) {
    const auto bundle = Served(21, 500);
    StartCache();
    _main->AddFault(Path(bundle), 0, ContentFault::Endless());
    auto op = Download(bundle, 0);
    ASSERT_TRUE(RunToEnd(op));
    EXPECT_EQ(op->Status(), EOperationStatus::Failed);
    EXPECT_NE(op->Error().find("larger than the expected 500 bytes"), std::string::npos) << op->Error();
    EXPECT_FALSE(_fs->Exists(bundle));
}

// An import reads the local file (the local kind whatever the size),
// through frames or inside a synchronous wait.
TEST_F(DownloadPackageBundleTest, ImportPathCopiesTheLocalFile) {
    StartCache([](DefaultCacheFileSystem& f) { f.SetResumeDownloadMinimumSize(0); });
    for (bool synchronous : {false, true}) {
        SCOPED_TRACE(synchronous);
        const auto bundle = Served(synchronous ? 23 : 22, 800);
        auto op = Download(bundle, 0, ServeRoot() + "/" + bundle.FileName());
        if (synchronous) {
            op->WaitForAsyncComplete();
        } else {
            Frame();
            EXPECT_TRUE(std::dynamic_pointer_cast<NativeDownloadLocalFileOperation>(Downloader(bundle)));
            ASSERT_TRUE(RunToEnd(op));
        }
        EXPECT_EQ(op->Status(), EOperationStatus::Succeeded) << op->Error();
        EXPECT_TRUE(CachedIntact(bundle));
        EXPECT_EQ(RequestCount(bundle), 0u);
    }
}

}  // namespace
}  // namespace qel::test
