#include "tests/filesystems/cache/DownloadFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace qel::test {
namespace {

using namespace std::chrono_literals;

constexpr size_t BundleSize = 200000;
constexpr int32_t TryAgain = 3;  // at most four attempts
constexpr int32_t WatchDogSeconds = 5;

struct Expected {
    bool succeeded;
    size_t requests;
    const char* lastRange;  // the last request's Range header
};

struct FaultCase {
    const char* what;
    std::vector<std::pair<int, ContentFault>> faults;  // attempt (0: every one), fault
    Expected normal;
    Expected resumable;
    const char* errorPart = "";  // in the text of a failed download
    uint64_t stallAt = 0;        // the watchdog must end the attempt stalled after these bytes
};

class DownloadFaultTest : public DownloadFixture {
public:
    // Attempts alternate main (odd) and fallback (even); each server counts
    // its own attempts, so an attempt of the download maps to one of them.
    void AddFault(const PackageBundle& bundle, int attempt, const ContentFault& fault) {
        if (attempt == 0) {
            _main->AddFault(Path(bundle), 0, fault);
            _fallback->AddFault(Path(bundle), 0, fault);
        } else {
            (attempt % 2 ? *_main : *_fallback).AddFault(Path(bundle), (attempt + 1) / 2, fault);
        }
    }
    // Frames until the download ends. The clock stands while a transfer runs
    // (a loaded machine must not trip the watchdog) and moves 0.6 s a frame
    // between attempts, so retries pause as they would. With `stallAt`, a
    // transfer that has those bytes and then receives nothing for a while
    // gets the watchdog's time; only that attempt's transfer does, since the
    // resumed one starts at the same count and may be slow to get going.
    bool Run(const std::shared_ptr<FSDownloadFileOperation>& op, const PackageBundle& bundle, uint64_t stallAt,
             int64_t& mostBytes) {
        int64_t lastBytes = -1;
        auto lastChange = std::chrono::steady_clock::now();
        std::shared_ptr<NativeDownloadFileOperation> stalled;  // held, so a new attempt cannot share its address
        return WaitUntil([&] { return op->IsDone(); },
                         [&] {
                             const auto downloader = Downloader(bundle);
                             const bool transferring = downloader && !downloader->IsDone();
                             engine::Time::SetManualFrameSeconds(transferring ? 0.0 : 0.6);
                             if (transferring && stallAt > 0 && (!stalled || stalled == downloader)) {
                                 const auto bytes = static_cast<int64_t>(downloader->DownloadedBytes());
                                 const auto now = std::chrono::steady_clock::now();
                                 if (bytes != lastBytes) lastBytes = bytes, lastChange = now;
                                 else if (bytes >= static_cast<int64_t>(stallAt) && now - lastChange > 300ms) {
                                     stalled = downloader;
                                     Frame();  // the watchdog's sample with the bytes
                                     engine::Time::Advance(WatchDogSeconds + 1.0);
                                     lastChange = now;
                                 }
                             }
                             Frame();
                             mostBytes = std::max(mostBytes, op->DownloadedBytes);
                         });
    }
};

// Every fault ends in a byte-identical cached file or in a clear failure
// with nothing cached, within the attempts allowed, for both kinds.
TEST_F(DownloadFaultTest, EveryFaultEndsIntactOrCleanWithinTheAttempts) {
    const auto drop = ContentFault::DropAfter(70000);
    const std::vector<FaultCase> cases = {
        // a connection cut mid-body: the resumable kind continues where it stopped
        {"dropped once", {{1, drop}}, {true, 2, ""}, {true, 2, "bytes=70000-"}},
        // each cut still brings the resumable kind 70000 bytes closer; the normal kind never gets there
        {"dropped every time",
         {{0, drop}},
         {false, 4, ""},
         {true, 3, "bytes=140000-"},
         "transfer closed with 130000 bytes remaining"},
        // the error's body must not end up in the file
        {"500 then success", {{1, ContentFault::Status(500, std::string(90000, 'E'))}}, {true, 2, ""}, {true, 2, ""}},
        {"500 every time",
         {{0, ContentFault::Status(500)}},
         {false, 4, ""},
         {false, 4, ""},
         "500 Internal Server Error"},
        // a permanent status is not retried
        {"404", {{0, ContentFault::Status(404)}}, {false, 1, ""}, {false, 1, ""}, "404 Not Found"},
        // the check catches it; the resumable kind must not resume from the bad file
        {"flipped byte once", {{1, ContentFault::FlipByte(150000)}}, {true, 2, ""}, {true, 2, ""}},
        {"flipped byte every time",
         {{0, ContentFault::FlipByte(10)}},
         {false, 3, ""},
         {false, 3, ""},
         "Failed to verify bundle "},
        // complete by its own length, but shorter than the bundle
        {"short body", {{1, ContentFault::WrongContentLength(-5000)}}, {true, 2, ""}, {true, 2, ""}},
        // the connection closes before the length announced
        {"body shorter than its length", {{1, ContentFault::WrongContentLength(5000)}}, {true, 2, ""}, {true, 2, ""}},
        // refused by the length before a byte is written
        {"too long a body", {{1, ContentFault::Pad(5000)}}, {true, 2, ""}, {true, 2, ""}},
        // a 200 to a resume restarts the file from zero
        {"range ignored", {{1, drop}, {2, ContentFault::IgnoreRange()}}, {true, 2, ""}, {true, 2, "bytes=70000-"}},
        // a 206 that answers another range than asked is no data; the partial file stays as it was
        {"wrong Content-Range",
         {{1, drop}, {2, ContentFault::WrongContentRange(-1000)}},
         {true, 3, ""},
         {true, 3, "bytes=70000-"}},
        {"stall", {{1, ContentFault::Stall(20s, 70000)}}, {true, 2, ""}, {true, 2, "bytes=70000-"}, "", 70000},
    };
    StartCache([](DefaultCacheFileSystem& f) { f.SetDownloadWatchDogTime(WatchDogSeconds); });
    int n = 100;
    for (const bool resumable : {false, true}) {
        _fs->SetResumeDownloadMinimumSize(resumable ? 1 : std::numeric_limits<int64_t>::max());
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (resumable ? " (resumable)" : " (normal)"));
            const Expected& expected = resumable ? c.resumable : c.normal;
            const auto bundle = Served(n++, BundleSize);
            for (const auto& [attempt, fault] : c.faults) AddFault(bundle, attempt, fault);
            auto op = Download(bundle, TryAgain);
            int64_t mostBytes = 0;
            ASSERT_TRUE(Run(op, bundle, c.stallAt, mostBytes));

            EXPECT_LE(mostBytes, static_cast<int64_t>(BundleSize)) << "progress never counts more than the file";
            EXPECT_EQ(RequestCount(bundle), expected.requests);
            const auto requests = (expected.requests % 2 ? *_main : *_fallback).Requests(Path(bundle));
            ASSERT_FALSE(requests.empty());
            EXPECT_EQ(requests.back().Header("Range"), expected.lastRange);
            if (expected.succeeded) {
                EXPECT_EQ(op->Status(), EOperationStatus::Succeeded) << op->Error();
                EXPECT_TRUE(CachedIntact(bundle)) << "the cached file equals the source";
                EXPECT_FALSE(Exists(_fs->GetTempFilePath(bundle))) << "no temporary file stays";
                continue;
            }
            EXPECT_EQ(op->Status(), EOperationStatus::Failed);
            EXPECT_NE(op->Error().find(c.errorPart), std::string::npos) << op->Error();
            EXPECT_FALSE(_fs->Exists(bundle));
            EXPECT_FALSE(Exists(BundleFolder(bundle.FileHash))) << "nothing is left in the cache";
            // Only the resumable kind keeps a partial file, and only a true prefix of the bundle.
            const auto partial = FileUtility::ReadAllBytes(_fs->GetTempFilePath(bundle));
            if (!resumable || !partial) {
                EXPECT_FALSE(Exists(_fs->GetTempFilePath(bundle)));
            } else {
                const auto& source = _contents.at(bundle.FileHash);
                ASSERT_LT(partial->size(), source.size());
                EXPECT_TRUE(std::equal(partial->begin(), partial->end(), source.begin()))
                    << "a kept partial file is the bundle's start";
            }
        }
    }
}

}  // namespace
}  // namespace qel::test
