/*
 * Drives package downloaders frame by frame, chiefly against a file system whose downloads end
 * when the test says so, and checks starts, events, totals and the final status. Make turns name
 * and size pairs into a manifest and a download list, and hooks callbacks that append to Trace. A
 * test begins the downloader, sets bytes or outcomes through Download(name), then calls Frame: the
 * scheduler updates the downloader, which updates its file downloads. Make reads FileSystem at the
 * time of the call, so tests that loop over cases put a new one in place first.
 */
#include "core/filesystem/DownloadFileOptions.h"
#include "core/manifest/PackageBundle.h"
#include "core/manifest/PackageManifest.h"
#include "core/operations/OperationSystem.h"
#include "core/package/DownloaderOperation.h"
#include "core/package/ResourceDownloaderOperation.h"
#include "core/package/ResourceImporterOperation.h"
#include "core/package/ResourceUnpackerOperation.h"
#include "core/resource/BundleInfo.h"
#include "tests/support/BundleTestFileSystem.h"
#include "tests/support/EngineFixture.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace qel::test {
namespace {

// A file download the test drives: each update takes the bytes and the
// outcome the test has set.
class ControlledDownload : public FSDownloadFileOperation {
public:
    ControlledDownload(const PackageBundle& bundle, int32_t failedTryAgain)
        : FSDownloadFileOperation(bundle), FailedTryAgain(failedTryAgain) {}

    // Stored here and copied to DownloadedBytes in the next update, so a test has to run a frame
    // before the downloader can see the bytes.
    void Receive(int64_t bytes) { _bytes = bytes; }
    void Succeed() { _outcome = EOperationStatus::Succeeded; }
    void Fail(std::string error) {
        _outcome = EOperationStatus::Failed;
        _failure = std::move(error);
    }

    // Kept as received, so a test can check that the downloader passed its own retry count on.
    int32_t FailedTryAgain;
    int Updates = 0;
    int Aborts = 0;

protected:
    void InternalStart() override {}
    void InternalUpdate() override {
        ++Updates;
        // Copied before the outcome is looked at, so bytes set in the same frame as an outcome
        // still arrive: Receive(40) and then Fail gives a failed download with 40 bytes.
        DownloadedBytes = _bytes;
        // None means the test has not decided yet: the bytes move on, but the download keeps
        // running.
        if (_outcome == EOperationStatus::None) return;
        SetStatus(_outcome);
        SetError(_failure);
    }
    void InternalAbort() override { ++Aborts; }

private:
    int64_t _bytes = 0;
    EOperationStatus _outcome = EOperationStatus::None;
    std::string _failure;
};

// Hands out controlled downloads and keeps them by bundle name.
class DownloadTestFileSystem : public BundleTestFileSystem {
public:
    DownloadTestFileSystem() : BundleTestFileSystem("") {}

    std::shared_ptr<FSDownloadFileOperation> DownloadFileAsync(const PackageBundle& bundle,
                                                               const DownloadFileOptions& options) override {
        auto download = std::make_shared<ControlledDownload>(bundle, options.FailedTryAgain);
        // Asking for the same name again replaces the map entry but adds a second line to Created.
        // The map therefore gives the latest download, and the list shows how often and in what
        // order files were asked for.
        Downloads[bundle.BundleName] = download;
        Created.push_back(bundle.BundleName);
        return download;
    }

    std::map<std::string, std::shared_ptr<ControlledDownload>> Downloads;
    std::vector<std::string> Created;  // bundle names, in the order asked for
};

// The callbacks hooked by Record capture this fixture and write to its logs, so a downloader must
// not raise events after the fixture has gone.
class DownloaderTest : public EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        // Needed before a test begins a downloader, because BeginDownload queues it in the
        // scheduler and Frame updates that same scheduler.
        OperationSystem::Initialize();
    }

public:  // the case tables below drive the fixture from lambdas
    // Bundles of one manifest, served by the test file system (or another).
    std::vector<BundleInfo> List(const std::vector<std::pair<std::string, int64_t>>& bundles,
                                 std::shared_ptr<IFileSystem> fileSystem = nullptr) {
        if (!fileSystem) fileSystem = FileSystem;
        auto manifest = std::make_shared<PackageManifest>();
        manifest->FileVersion = "2025.9.30";
        manifest->BuildBundleType = EBuildBundleType::AssetBundle;
        manifest->PackageName = "DefaultPackage";
        manifest->PackageVersion = "v1";
        manifest->PrepareAssetList(0);
        // The count is announced before the bundles are filled in, and Initialize follows the last
        // one. No assets are needed, as these tests work on bundles alone.
        manifest->PrepareBundleList(bundles.size());
        for (size_t i = 0; i < bundles.size(); ++i) {
            PackageBundle bundle;
            bundle.BundleName = bundles[i].first;
            // Derived from the position so that no two bundles of a list share a hash: index 0
            // gives 31 zeros and a 1.
            bundle.FileHash = fmt::format("{:032x}", i + 1);
            bundle.FileSize = bundles[i].second;
            manifest->FillBundle(std::move(bundle));
        }
        manifest->Initialize();
        std::vector<BundleInfo> list;
        // The entries share one manifest and one file system. Their order matters to the tests,
        // since the downloader takes files from the end of the list.
        for (const auto& bundle : manifest->BundleList) list.emplace_back(fileSystem, manifest, bundle);
        return list;
    }

    // Hooks the recording callbacks before the caller can begin the downloader, so no event is
    // missed. A test that assigns its own callback afterwards replaces the recording one for that
    // event alone.
    std::shared_ptr<ResourceDownloaderOperation> Make(const std::vector<std::pair<std::string, int64_t>>& bundles,
                                                      int32_t maxNumber = 10, int32_t failedTryAgain = 3) {
        auto downloader =
            std::make_shared<ResourceDownloaderOperation>("DefaultPackage", List(bundles), maxNumber, failedTryAgain);
        Record(*downloader);
        return downloader;
    }

    // Every callback writes one line to Trace.
    void Record(DownloaderOperation& downloader) {
        downloader.DownloadUpdateCallback = [this](DownloadUpdateData d) {
            // The full event is kept next to the text line, so that numeric checks need not parse
            // it. The line gives progress, then file counts, then byte counts.
            Updates.push_back(d);
            Trace.push_back(fmt::format("update {} {}/{} {}/{}", d.Progress, d.CurrentDownloadCount,
                                        d.TotalDownloadCount, d.CurrentDownloadBytes, d.TotalDownloadBytes));
        };
        downloader.DownloadFileBeginCallback = [this](DownloadFileData d) {
            Trace.push_back(fmt::format("begin {} {}", d.FileName, d.FileSize));
        };
        downloader.DownloadErrorCallback = [this](DownloadErrorData d) {
            Trace.push_back(fmt::format("error {} {}", d.FileName, d.ErrorInfo));
        };
        downloader.DownloadFinishCallback = [this](DownloadFinishData d) {
            Trace.push_back(fmt::format("finish {} {}", d.PackageName, d.Succeeded));
        };
    }

    static void Frame() { OperationSystem::Update(); }
    static void Frames(int count) {
        for (int i = 0; i < count; ++i) Frame();
    }
    // Uses at, which throws for a name not yet asked for. A test that looks too early fails here,
    // where operator[] would add a null entry to the map.
    ControlledDownload& Download(const std::string& name) { return *FileSystem->Downloads.at(name); }
    // Counts on the file system's side, so the result does not depend on the downloader's own
    // bookkeeping.
    size_t Running() const {
        size_t running = 0;
        for (const auto& [name, download] : FileSystem->Downloads) running += download->IsDone() ? 0 : 1;
        return running;
    }

    std::shared_ptr<DownloadTestFileSystem> FileSystem = std::make_shared<DownloadTestFileSystem>();
    std::vector<std::string> Trace;
    std::vector<DownloadUpdateData> Updates;
};

// The names differ by their number, because the file system keeps its downloads by name and
// Running would miss any that were replaced.
std::vector<std::pair<std::string, int64_t>> Files(int count, int64_t size = 10) {
    std::vector<std::pair<std::string, int64_t>> files;
    for (int i = 0; i < count; ++i) files.emplace_back(fmt::format("f{}.bundle", i), size);
    return files;
}

TEST_F(DownloaderTest, ConcurrencyIsClampedToOneThroughSixtyFour) {
    const struct {
        int32_t maxNumber;
        size_t running;
    } cases[] = {
        {0, 1},     // zero would never start anything
        {-5, 1},    // negative likewise
        {3, 3},     // in range: kept
        {64, 64},   // the top of the range
        {100, 64},  // above: capped at the loader limit
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.maxNumber);
        // A new file system for each case, or Running would search among downloads left from the
        // case before.
        FileSystem = std::make_shared<DownloadTestFileSystem>();
        // 70 files exceed the top limit of 64, and at one start per frame 80 frames are enough to
        // start them all. Nothing but the limit can therefore hold the count down.
        auto downloader = Make(Files(70), c.maxNumber);
        downloader->BeginDownload();
        Frames(80);  // downloads never end: the limit is what stops new starts
        EXPECT_EQ(Running(), c.running);
        EXPECT_EQ(downloader->Status(), EOperationStatus::Processing);
        // Ends this case's downloader, which would otherwise stay scheduled and be updated along
        // with the next one.
        downloader->CancelDownload();
        Frame();
    }
}

TEST_F(DownloaderTest, StartsOneFilePerUpdateFromTheEndAndUpdatesItsDownloadsItself) {
    auto downloader = Make({{"A", 1}, {"B", 2}, {"C", 3}}, 10, 7);
    Frames(3);
    EXPECT_TRUE(FileSystem->Created.empty()) << "a downloader that is not begun never starts a file";

    downloader->BeginDownload();
    // The second call comes while the downloader is still queued, the one further down while it is
    // already running. Neither may queue it again or start the list over.
    downloader->BeginDownload();
    EXPECT_EQ(OperationSystem::NewOperations().size(), 1u) << "begun twice, scheduled once";
    Frame();
    EXPECT_EQ(FileSystem->Created, std::vector<std::string>({"C"}));
    Frame();
    downloader->BeginDownload();
    Frame();
    EXPECT_EQ(FileSystem->Created, std::vector<std::string>({"C", "B", "A"}));
    EXPECT_EQ(Trace, std::vector<std::string>({"begin C 3", "begin B 2", "begin A 1"}));

    EXPECT_EQ(downloader->Children().size(), 3u) << "started downloads are its children";
    EXPECT_EQ(Download("C").FailedTryAgain, 7) << "the retry count goes to every file download";
    // Frame 1 starts C. Frame 2 updates C and starts B. Frame 3 updates C and B and starts A. That
    // leaves C with 2 updates and A with 0; a scheduler that also updated them would give higher
    // numbers.
    EXPECT_EQ(Download("C").Updates, 2) << "updated once per frame by the downloader, never by the scheduler";
    EXPECT_EQ(Download("A").Updates, 0) << "started at the end of the update, after the others were polled";
    EXPECT_EQ(OperationSystem::Operations().size(), 1u) << "only the downloader is scheduled";
}

TEST_F(DownloaderTest, EmptyListOfEachKindSucceedsInTheFirstUpdate) {
    // Held by their common base type, so one set of steps covers all three. The names below are
    // matched to them by index and must stay in the same order.
    const std::vector<std::shared_ptr<DownloaderOperation>> kinds = {
        ResourceDownloaderOperation::CreateEmptyDownloader("DefaultPackage", 10, 3),
        ResourceUnpackerOperation::CreateEmptyUnpacker("DefaultPackage", 10, 3),
        ResourceImporterOperation::CreateEmptyImporter("DefaultPackage", 10, 3),
    };
    const char* names[] = {"ResourceDownloaderOperation", "ResourceUnpackerOperation", "ResourceImporterOperation"};
    for (size_t i = 0; i < kinds.size(); ++i) {
        auto& downloader = *kinds[i];
        SCOPED_TRACE(names[i]);
        Trace.clear();
        Record(downloader);
        EXPECT_EQ(downloader.ClassName(), names[i]);
        EXPECT_EQ(downloader.TotalDownloadCount(), 0);
        EXPECT_EQ(downloader.TotalDownloadBytes(), 0);
        // A frame before the begin shows that a scheduler pass alone does not set an unbegun
        // downloader going.
        Frame();
        EXPECT_EQ(downloader.Status(), EOperationStatus::None) << "factories do not begin it";
        downloader.BeginDownload();
        EXPECT_EQ(downloader.PackageName(), "DefaultPackage");
        Frame();
        EXPECT_EQ(downloader.Status(), EOperationStatus::Succeeded);
        EXPECT_EQ(Trace, std::vector<std::string>({"finish DefaultPackage true"})) << "no update event";
    }
}

TEST_F(DownloaderTest, OneFailureStopsStartsAndFailsOnceTheOthersEnd) {
    // With a limit of 3 the starts are C, B and A. D, at the front of the list, is the file that
    // must stay unstarted once B has failed.
    auto downloader = Make({{"D", 100}, {"A", 100}, {"B", 100}, {"C", 100}}, 3);
    downloader->BeginDownload();
    Frames(3);
    ASSERT_EQ(Running(), 3u);
    // Drops the begin lines, so that the next check compares just the events of the failing
    // update.
    Trace.clear();

    Download("B").Receive(40);
    Download("B").Fail("connection reset");
    Download("C").Receive(100);
    Frame();
    // B's 40 bytes and C's 100 make 140 of 400, which is 0.35. C has all its bytes but has not
    // ended, so the file count is still 0.
    EXPECT_EQ(Trace, std::vector<std::string>({"update 0.35 0/4 140/400"}))
        << "the failed file counts in the update it fails; D is not started";
    Download("C").Succeed();
    Frame();
    EXPECT_EQ(downloader->Status(), EOperationStatus::Processing) << "A still runs";
    Trace.clear();

    Download("A").Receive(100);
    Download("A").Succeed();
    Frame();
    // B's 40 bytes no longer count after the update in which it failed: C and A give 200 of 400,
    // and 2 of 4 files. The order is fixed too: last update, then the error, then the finish.
    EXPECT_EQ(Trace, std::vector<std::string>(
                         {"update 0.5 2/4 200/400", "error B connection reset", "finish DefaultPackage false"}));
    EXPECT_EQ(downloader->Status(), EOperationStatus::Failed);
    EXPECT_EQ(downloader->Error(), "Failed to download file : B");
    EXPECT_EQ(FileSystem->Created, std::vector<std::string>({"C", "B", "A"}));
    // The frames after the end would show an event raised a second time.
    Frames(2);
    EXPECT_EQ(Trace.size(), 3u) << "error and finish are raised once";
}

TEST_F(DownloaderTest, FileSystemWithoutADownloadFailsTheFileInsteadOfCrashing) {
    auto plain = std::make_shared<BundleTestFileSystem>("");  // gives no download operation
    // Built without Make, which takes its bundles from FileSystem, so the callbacks have to be
    // hooked by hand.
    auto downloader = std::make_shared<ResourceDownloaderOperation>("DefaultPackage", List({{"A", 10}}, plain), 10, 3);
    Record(*downloader);
    downloader->BeginDownload();
    Frames(2);
    EXPECT_EQ(downloader->Status(), EOperationStatus::Failed);
    EXPECT_EQ(downloader->Error(), "Failed to download file : A");
    // Fixes the number of lines and the last one, but not the text of the line before it.
    ASSERT_EQ(Trace.size(), 2u);
    EXPECT_EQ(Trace.back(), "finish DefaultPackage false");
}

TEST_F(DownloaderTest, ProgressStaysWithinZeroAndOne) {
    constexpr int64_t Max = std::numeric_limits<int64_t>::max();
    const struct {
        const char* what;
        std::vector<std::pair<std::string, int64_t>> files;
        std::vector<int64_t> received;  // per file, in list order
        // Checked before the begin, so the total must come from the list alone. Negative sizes add
        // 0, and a sum past the largest int64_t stays at that value: Max and Max give Max.
        int64_t totalBytes;
        float progress;  // of the last event, all files done
    } cases[] = {
        {"quarter", {{"A", 1000}}, {250}, 1000, 0.25f},
        {"negative size counts as 0", {{"A", 1000}, {"B", -500}}, {250, 0}, 1000, 0.25f},
        {"bytes beyond the size are capped", {{"A", 1000}}, {5000}, 1000, 1.0f},
        {"negative bytes count as 0", {{"A", 1000}, {"B", 1000}}, {-700, 1000}, 2000, 0.5f},
        {"sizes that would overflow the sum", {{"A", Max}, {"B", Max}}, {Max, Max}, Max, 1.0f},
        {"zero total: no division by zero", {{"A", 0}, {"B", 0}}, {0, 0}, 0, 1.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FileSystem = std::make_shared<DownloadTestFileSystem>();
        Updates.clear();
        auto downloader = Make(c.files);
        EXPECT_EQ(downloader->TotalDownloadBytes(), c.totalBytes);
        downloader->BeginDownload();
        // One frame for each file, since one starts per update. After that Download finds every
        // name, and the bytes can be set on all of them before the next update.
        Frames(static_cast<int>(c.files.size()));
        for (size_t i = 0; i < c.files.size(); ++i) Download(c.files[i].first).Receive(c.received[i]);
        // Brings the received bytes in. In the quarter case this is the one event so far: 250 of
        // 1000, or 0.25.
        Frame();
        Frame();  // nothing changed: no event
        // Taken before the downloads succeed, because the finished files raise an event of their
        // own through the changed file count.
        const size_t events = Updates.size();
        for (size_t i = 0; i < c.files.size(); ++i) Download(c.files[i].first).Succeed();
        Frame();
        EXPECT_EQ(downloader->Status(), EOperationStatus::Succeeded);
        ASSERT_FALSE(Updates.empty());
        EXPECT_FLOAT_EQ(Updates.back().Progress, c.progress);
        // Looks at the events on the way as well as the last one. With -700 and 1000 bytes
        // received, for instance, the sum must be 1000 of 2000 and not 300.
        for (const auto& u : Updates) {
            EXPECT_TRUE(u.Progress >= 0.0f && u.Progress <= 1.0f) << u.Progress;
            EXPECT_TRUE(u.CurrentDownloadBytes >= 0 && u.CurrentDownloadBytes <= u.TotalDownloadBytes)
                << u.CurrentDownloadBytes;
        }
        // Picks the quarter case by its data. With a single file the number of events is easy to
        // foretell: one when the bytes arrive and none for the frame after it.
        if (c.files.size() == 1 && c.received[0] == 250) {
            EXPECT_EQ(events, 1u) << "an update in which nothing changed raises no event";
            EXPECT_FLOAT_EQ(Updates[0].Progress, 0.25f);
        }
    }
}

TEST_F(DownloaderTest, PauseStopsStartsOnlyAndResumeGoesOnFromTheEnd) {
    // A limit of 2 lets C and B start in two frames and leaves A waiting, so there is still a
    // start for the pause to hold back.
    auto downloader = Make({{"A", 10}, {"B", 10}, {"C", 10}}, 2);
    downloader->BeginDownload();
    Frames(2);
    downloader->PauseDownload();
    Download("C").Receive(10);
    Download("C").Succeed();
    Download("B").Receive(10);
    Download("B").Succeed();
    // Both slots are free after the first of these frames, and the others would be enough to start
    // A. Only the pause explains that two files were asked for.
    Frames(3);
    EXPECT_EQ(downloader->CurrentDownloadCount(), 2) << "running downloads finish and count while paused";
    EXPECT_EQ(downloader->CurrentDownloadBytes(), 20);
    EXPECT_EQ(FileSystem->Created.size(), 2u) << "no start while paused";
    EXPECT_EQ(downloader->Status(), EOperationStatus::Processing) << "A is still to come";

    downloader->ResumeDownload();
    Frame();
    EXPECT_EQ(FileSystem->Created, std::vector<std::string>({"C", "B", "A"}));
    // Comes after A has started. If the end were tied to the pause flag, the downloader would hang
    // here with its list used up.
    downloader->PauseDownload();  // nothing left to start: pausing does not hold the end back
    Download("A").Succeed();
    Frame();
    EXPECT_EQ(downloader->Status(), EOperationStatus::Succeeded);
}

TEST_F(DownloaderTest, CancelAbortsRunningDownloadsWithoutCallbacks) {
    auto downloader = Make({{"A", 10}, {"B", 10}, {"C", 10}}, 2);
    downloader->BeginDownload();
    Frames(2);
    Trace.clear();
    downloader->CancelDownload();
    // Read with no frame in between, so the cancel has to set the status and abort the running
    // downloads within the call itself.
    EXPECT_EQ(downloader->Status(), EOperationStatus::Failed);
    EXPECT_EQ(downloader->Error(), "User cancel.");
    for (const char* name : {"C", "B"}) {
        EXPECT_EQ(Download(name).Aborts, 1) << name;
        // The file downloads carry the abort's own text, which differs from the one the downloader
        // reports.
        EXPECT_EQ(Download(name).Error(), "user abort") << name;
    }
    // A would start in these frames if the cancel had merely freed the two slots, and events would
    // show up in Trace.
    Frames(2);
    EXPECT_TRUE(Trace.empty()) << "no callback on cancel";
    EXPECT_EQ(FileSystem->Created.size(), 2u);
    EXPECT_TRUE(downloader->IsFinalized());
    // Cancelling again must leave the ended downloader as it is, including its error.
    downloader->CancelDownload();
    EXPECT_EQ(downloader->Error(), "User cancel.");
}

TEST_F(DownloaderTest, CancelBeforeBeginStillCompletesForAwaiting) {
    auto downloader = Make({{"A", 10}});
    // The task and the handler are both taken before the cancel, so the test covers code that was
    // already waiting when it came.
    auto task = downloader->Task();
    int completed = 0;
    downloader->Completed().Add([&](AsyncOperationBase&) { ++completed; });
    downloader->CancelDownload();
    // No frame has run since the cancel. The downloader was not begun and is not in the scheduler,
    // so the cancel itself has to raise the completion, and raise it once.
    EXPECT_EQ(completed, 1) << "completion runs although no scheduler pass will see it";
    EXPECT_TRUE(task.IsCompleted()) << "an awaiter would wait forever";
    EXPECT_EQ(downloader->Error(), "User cancel.");
    downloader->BeginDownload();
    Frames(2);
    EXPECT_TRUE(FileSystem->Created.empty()) << "a cancelled downloader is never begun";
    EXPECT_TRUE(Trace.empty());
}

TEST_F(DownloaderTest, CallbackThatCancelsEndsTheUpdateAtOnce) {
    // Each case cancels from a different place inside one update.
    const struct {
        const char* what;
        // Called after the first frame, when B is running and A has not been asked for. Cases that
        // need both files running step the frames further themselves.
        std::function<void(DownloaderTest&, const std::shared_ptr<DownloaderOperation>&)> arm;
        size_t created;  // downloads asked for in the end
    } cases[] = {
        {"update event while files remain",
         [](DownloaderTest&, const std::shared_ptr<DownloaderOperation>& d) {
             // The callback is stored in the downloader itself, so it holds a raw pointer: a
             // shared_ptr there would make a cycle and keep the downloader alive. The cancel falls
             // between the poll of B and the start of A, hence 1 file created.
             d->DownloadUpdateCallback = [raw = d.get()](DownloadUpdateData) { raw->CancelDownload(); };
         },
         1},
        {"update event of the last file",
         [](DownloaderTest& t, const std::shared_ptr<DownloaderOperation>& d) {
             t.Frame();
             t.Frame();
             d->DownloadUpdateCallback = [raw = d.get()](DownloadUpdateData u) {
                 // Waits for the event in which both files are counted. That is the update that
                 // would otherwise go on to succeed, so the cancel has to win over it.
                 if (u.CurrentDownloadCount == 2) raw->CancelDownload();
             };
             t.Download("B").Succeed();
             t.Download("A").Succeed();
         },
         2},
        {"completion of a file download",
         [](DownloaderTest& t, const std::shared_ptr<DownloaderOperation>& d) {
             t.Frame();
             t.Frame();
             // Here the cancel arrives from below, while the downloader is in the middle of
             // updating its file downloads. A is set to succeed in the same frame, so going on
             // after the cancel could still end in success.
             t.Download("B").Completed().Add([raw = d.get()](AsyncOperationBase&) { raw->CancelDownload(); });
             t.Download("B").Succeed();
             t.Download("A").Succeed();
         },
         2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FileSystem = std::make_shared<DownloadTestFileSystem>();
        auto downloader = Make({{"A", 10}, {"B", 10}}, 2);
        // Replaces the recording callback with a fixed word that the check at the end can look
        // for.
        downloader->DownloadFinishCallback = [this](DownloadFinishData) { Trace.push_back("finish"); };
        Trace.clear();
        downloader->BeginDownload();
        Frame();
        c.arm(*this, downloader);
        Download("B").Receive(5);
        Frames(3);
        EXPECT_EQ(downloader->Status(), EOperationStatus::Failed);
        EXPECT_EQ(downloader->Error(), "User cancel.") << "no success after a cancel";
        EXPECT_EQ(FileSystem->Created.size(), c.created) << "no start after a cancel";
        for (const auto& line : Trace) EXPECT_NE(line, "finish");
    }
}

TEST_F(DownloaderTest, FailsOnceItsPackageIsGone) {
    // Only the lifetime of the owner matters here, so a plain int will do. The test holds the one
    // lasting reference: the downloader must not keep the owner alive, or reset would go
    // unnoticed.
    auto owner = std::make_shared<int>(0);
    auto late = Make({{"A", 10}});
    late->SetOwner(owner);
    owner.reset();
    late->BeginDownload();
    Frame();
    EXPECT_EQ(late->Status(), EOperationStatus::Failed) << "begun after its package went";
    EXPECT_EQ(late->Error(), "The package DefaultPackage was destroyed or initialized again.");
    EXPECT_TRUE(FileSystem->Created.empty()) << "nothing asked of a destroyed file system";
    // A finish event without an error event: no single file failed, the downloader as a whole did.
    EXPECT_EQ(Trace, std::vector<std::string>({"finish DefaultPackage false"}));

    owner = std::make_shared<int>(0);
    auto running = Make({{"A", 10}, {"B", 10}, {"C", 10}}, 2);
    running->SetOwner(owner);
    running->BeginDownload();
    Frames(2);
    owner.reset();
    Frames(3);
    EXPECT_EQ(running->Status(), EOperationStatus::Failed);
    EXPECT_EQ(running->Error(), "The package DefaultPackage was destroyed or initialized again.");
    EXPECT_EQ(FileSystem->Created, std::vector<std::string>({"C", "B"})) << "no start once it is gone";
    // Frame 1 starts C; frame 2 updates C and starts B. The owner goes after that, so C stays at 1
    // update and B at 0, although three more frames have run.
    const std::pair<const char*, int> updatesBefore[] = {{"C", 1}, {"B", 0}};
    for (const auto& [name, updates] : updatesBefore) {
        EXPECT_EQ(Download(name).Aborts, 1) << name << " is aborted";
        EXPECT_EQ(Download(name).Updates, updates) << name << " is not updated once it is gone";
    }

    // Destroyed by the game from inside an update event: the start that
    // would follow in the same update must not reach its file system.
    FileSystem = std::make_shared<DownloadTestFileSystem>();
    owner = std::make_shared<int>(0);
    auto inCallback = Make({{"A", 10}, {"B", 10}});
    inCallback->SetOwner(owner);
    // Captures the local by reference, so reset drops the test's own pointer and the owner is gone
    // before the event returns.
    inCallback->DownloadUpdateCallback = [&owner](DownloadUpdateData) { owner.reset(); };
    inCallback->BeginDownload();
    Frame();
    // The 5 bytes are what raises the event: a frame in which nothing changed would not call the
    // callback, and the owner would stay.
    Download("B").Receive(5);
    Frames(2);
    EXPECT_EQ(FileSystem->Created, std::vector<std::string>({"B"}));
    EXPECT_EQ(inCallback->Status(), EOperationStatus::Failed);
    EXPECT_EQ(Download("B").Aborts, 1);
}

TEST_F(DownloaderTest, BeginErrorFailsWithItWhenBegun) {
    auto downloader = Make({{"A", 10}});
    // Stored without any effect on the status. The frame below runs first to show that the error
    // waits for the begin.
    downloader->SetBeginError("No active manifest.");
    Frame();
    EXPECT_EQ(downloader->Status(), EOperationStatus::None) << "only when begun";
    downloader->BeginDownload();
    Frames(2);
    EXPECT_EQ(downloader->Status(), EOperationStatus::Failed) << "never succeeds with nothing";
    EXPECT_EQ(downloader->Error(), "No active manifest.");
    EXPECT_TRUE(FileSystem->Created.empty());
    // A has a valid entry in the list but is not tried, so the finish event stands alone, with no
    // begin or error line.
    EXPECT_EQ(Trace, std::vector<std::string>({"finish DefaultPackage false"}));
}

TEST_F(DownloaderTest, ThrowingCallbackFailsTheDownloaderAndAbortsItsDownloads) {
    auto downloader = Make({{"A", 10}, {"B", 10}});
    // Raised for B, which the file system has already handed out by then. That leaves a running
    // download to clean up, while A has not been asked for.
    downloader->DownloadFileBeginCallback = [](DownloadFileData) { throw std::runtime_error("game error"); };
    downloader->BeginDownload();
    // The exception must not get out of the scheduler's update, or the test would end here. Its
    // text becomes the downloader's error instead.
    Frames(3);
    EXPECT_EQ(downloader->Status(), EOperationStatus::Failed);
    EXPECT_EQ(downloader->Error(), "game error");
    EXPECT_EQ(Download("B").Aborts, 1) << "nobody updates it any more, so it must not keep running";
    EXPECT_EQ(FileSystem->Created.size(), 1u);
}

}  // namespace
}  // namespace qel::test
