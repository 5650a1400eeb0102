#include "core/filesystem/ICopyLocalFileServices.h"
#include "tests/filesystems/cache/DownloadFixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <limits>
#include <optional>
#include <stdexcept>

namespace qel::test {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

class FileDownloaderTest : public DownloadFixture {
public:
    // Every bundle takes the resumable kind.
    std::shared_ptr<DefaultCacheFileSystem> StartResumable() {
        return StartCache([](DefaultCacheFileSystem& f) { f.SetResumeDownloadMinimumSize(0); });
    }
    std::vector<uint8_t> Prefix(const PackageBundle& bundle, size_t size) const {
        const auto& content = _contents.at(bundle.FileHash);
        return {content.begin(), content.begin() + static_cast<std::ptrdiff_t>(size)};
    }
};

// Resumed downloads: what is appended, what restarts, what the count says.
TEST_F(FileDownloaderTest, ResumeAppendsOnlyAMatchingPartialResponse) {
    struct Case {
        const char* what;
        bool partialIsGarbage;    // the temp file holds bytes that are not the bundle's
        bool serverIgnoresRange;  // answers 200 with the whole file
        bool fullSizePartial;     // the temp file already has the full size
        const char* rangeHeader;  // sent with the request
    };
    const Case cases[] = {
        {"206 continues the file", false, false, false, "bytes=1000-"},
        {"200 restarts the file", true, true, false, "bytes=1000-"},
        {"a full-size temp file is deleted first", true, false, true, ""},
    };
    StartResumable();
    int n = 30;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto bundle = Served(n++, 4000);
        std::vector<uint8_t> partial = c.fullSizePartial ? Content(4000, 99) : Prefix(bundle, 1000);
        if (c.partialIsGarbage)
            for (auto& b : partial) b = static_cast<uint8_t>(~b);
        WriteFile(_fs->GetTempFilePath(bundle), partial);
        if (c.serverIgnoresRange) _main->AddFault(Path(bundle), 0, ContentFault::IgnoreRange());
        auto op = Download(bundle, 0);
        ASSERT_TRUE(RunToEnd(op));
        EXPECT_EQ(op->Status(), EOperationStatus::Succeeded) << op->Error();
        EXPECT_TRUE(CachedIntact(bundle));
        const auto requests = _main->Requests(Path(bundle));
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].Header("Range"), c.rangeHeader);
        EXPECT_EQ(op->DownloadedBytes, 4000) << "never more than the file's size";
    }
}

// An error status never leaves its body in the partial file, which stays
// for the next attempt unless its response code is listed for a restart.
TEST_F(FileDownloaderTest, ErrorStatusLeavesThePartialFileAsItWas) {
    struct Case {
        std::optional<std::vector<int64_t>> restartCodes;
        bool partialKept;
    };
    const Case cases[] = {
        {std::nullopt, true},                     // no list: kept for the next attempt
        {std::vector<int64_t>{404, 500}, false},  // a listed code: the next attempt starts from zero
    };
    StartResumable();
    int n = 40;
    for (const auto& c : cases) {
        SCOPED_TRACE(n);
        _fs->SetResumeDownloadResponseCodes(c.restartCodes);
        const auto bundle = Served(n++, 3000);
        const auto partial = Prefix(bundle, 1000);
        WriteFile(_fs->GetTempFilePath(bundle), partial);
        // A body longer than the range start, or the server would answer 416 instead.
        _main->AddFault(Path(bundle), 1, ContentFault::Status(500, std::string(5000, 'E')));
        auto op = Download(bundle, 0);
        ASSERT_TRUE(RunToEnd(op));
        EXPECT_EQ(op->Status(), EOperationStatus::Failed);
        if (c.partialKept) EXPECT_EQ(FileUtility::ReadAllBytes(_fs->GetTempFilePath(bundle)), partial);
        else EXPECT_FALSE(Exists(_fs->GetTempFilePath(bundle)));
    }
}

// Any 416 deletes the partial file and starts over once, within the same
// attempt and without Range.
TEST_F(FileDownloaderTest, RangeNotSatisfiableStartsOverOnceWithoutRange) {
    StartResumable();
    const auto bundle = Served(45, 3000);
    WriteFile(_fs->GetTempFilePath(bundle), Prefix(bundle, 1000));
    _main->AddFault(Path(bundle), 1, ContentFault::Status(416));
    auto op = Download(bundle, 0);
    ASSERT_TRUE(RunToEnd(op));
    EXPECT_EQ(op->Status(), EOperationStatus::Succeeded) << op->Error();
    EXPECT_TRUE(CachedIntact(bundle));
    const auto requests = _main->Requests(Path(bundle));
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].Header("Range"), "bytes=1000-");
    EXPECT_EQ(requests[1].Header("Range"), "");

    const auto again = Served(46, 3000);
    WriteFile(_fs->GetTempFilePath(again), Prefix(again, 1000));
    _main->AddFault(Path(again), 0, ContentFault::Status(416));
    auto twice = Download(again, 5);
    ASSERT_TRUE(RunToEnd(twice));
    EXPECT_EQ(twice->Status(), EOperationStatus::Failed) << "a second 416 is final";
    EXPECT_EQ(_main->Requests(Path(again)).size(), 2u);
}

// A write that fails (disk full) is final, whatever the retry setting.
TEST_F(FileDownloaderTest, DiskFullIsFinal) {
    StartResumable();
    const auto bundle = Served(43, 3000);
    const std::string temp = _fs->GetTempFilePath(bundle);
    fs::create_directories(fs::path(temp).parent_path());
    fs::create_symlink("/dev/full", temp);
    engine::Time::SetManualFrameSeconds(0.6);
    auto op = Download(bundle, std::numeric_limits<int32_t>::max());
    ASSERT_TRUE(RunToEnd(op));
    EXPECT_EQ(op->Status(), EOperationStatus::Failed);
    EXPECT_EQ(RequestCount(bundle), 1u);
    EXPECT_FALSE(_fs->Exists(bundle));
    EXPECT_FALSE(Exists(temp)) << "a full disk keeps no partial file: it would only hold the space";
}

// Write-failure texts: the normal kind names the temp file, the resumable
// and local kinds do not. A blocked bundle folder makes the write fail.
TEST_F(FileDownloaderTest, WriteFailureTexts) {
    struct Case {
        const char* what;
        int64_t resumeMinimum;
        bool import;
        bool withPath;
    };
    const Case cases[] = {
        {"normal", std::numeric_limits<int64_t>::max(), false, true},
        {"resumable", 0, false, false},
        {"local", std::numeric_limits<int64_t>::max(), true, false},
    };
    StartCache();
    engine::Time::SetManualFrameSeconds(0.6);
    int n = 50;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        _fs->SetResumeDownloadMinimumSize(c.resumeMinimum);
        const auto bundle = Served(n++, 1000);
        // A file where the bundle's prefix folder must go.
        WriteFile(Root() + "/BundleFiles/" + bundle.FileHash.substr(0, 2), {1});
        auto op = c.import ? Download(bundle, 3, ServeRoot() + "/" + bundle.FileName()) : Download(bundle, 3);
        ASSERT_TRUE(RunToEnd(op));
        std::string expected = "qel::DefaultCacheFileSystem failed to write file !";
        if (c.withPath) {
            expected += ' ';
            expected += _fs->GetTempFilePath(bundle);
        }
        EXPECT_EQ(op->Error(), expected);
        EXPECT_LE(RequestCount(bundle), 1u) << "a failed write is final";
        fs::remove(Root() + "/BundleFiles/" + bundle.FileHash.substr(0, 2));
    }
}

// The engine moves an aborted transfer's partial file aside at once: a new
// attempt on the same hash right after writes a file that survives.
TEST_F(FileDownloaderTest, NewAttemptAfterAbortKeepsItsFile) {
    for (int64_t resumeMinimum : {std::numeric_limits<int64_t>::max(), int64_t{0}}) {
        SCOPED_TRACE(resumeMinimum);
        StartCache([&](DefaultCacheFileSystem& f) { f.SetResumeDownloadMinimumSize(resumeMinimum); });
        const auto bundle = Served(60 + static_cast<int>(resumeMinimum & 1), 200000);
        _main->ClearFaults();
        _main->AddFault(Path(bundle), 1, ContentFault::Stall(2s, 50000));
        auto first = Download(bundle, 0);
        ASSERT_TRUE(RunUntil([&] {
            const auto d = Downloader(bundle);
            return d && d->DownloadedBytes() > 0;
        }));
        first->AbortOperation();
        Frame();  // the centre aborts the unreferenced transfer
        EXPECT_FALSE(Downloader(bundle));
        auto second = Download(bundle, 0);
        ASSERT_TRUE(RunToEnd(second));
        EXPECT_EQ(second->Status(), EOperationStatus::Succeeded) << second->Error();
        EXPECT_TRUE(CachedIntact(bundle));
        _fs->OnDestroy();
        fs::remove_all(Root());
    }
}

// The watchdog aborts a transfer that receives nothing for longer than its
// time; that is a failed attempt (retried), not an abort of the download.
TEST_F(FileDownloaderTest, WatchdogFailsAStalledAttemptWhichIsRetried) {
    StartCache([](DefaultCacheFileSystem& f) { f.SetDownloadWatchDogTime(5); });
    const auto bundle = Served(70, 4000);
    _main->AddFault(Path(bundle), 1, ContentFault::Stall(20s, 100));
    auto op = Download(bundle, 1);
    ASSERT_TRUE(RunUntil([&] {
        const auto d = Downloader(bundle);
        return d && d->DownloadedBytes() > 0;
    }));
    const auto stalled = Downloader(bundle);
    Frame();  // the watchdog's sample with the bytes
    engine::Time::Advance(4.0);
    Frame();
    EXPECT_FALSE(stalled->IsDone()) << "4 s without bytes is within the limit";
    engine::Time::Advance(1.5);
    Frame();
    EXPECT_TRUE(stalled->IsDone());
    EXPECT_FALSE(stalled->IsAborted()) << "a watchdog abort is a failed attempt";
    // Long frames only for the pause before the retry: the retry itself runs
    // on short ones, or a loaded machine's slow first byte would trip the watchdog.
    engine::Time::SetManualFrameSeconds(0.6);
    ASSERT_TRUE(RunUntil([&] {
        const auto d = Downloader(bundle);
        return op->IsDone() || (d && d != stalled);
    }));
    engine::Time::SetManualFrameSeconds(0.001);
    ASSERT_TRUE(RunToEnd(op));
    EXPECT_EQ(op->Status(), EOperationStatus::Succeeded) << op->Error();
    EXPECT_TRUE(CachedIntact(bundle));
}

class RecordingCopy : public ICopyLocalFileServices {
public:
    enum class Mode { Copy, CopyWrongBytes, Throw, Nothing };
    explicit RecordingCopy(Mode mode) : _mode(mode) {}
    void CopyFile(const CopyFileSourceInfo& source, const std::string& destFilePath) override {
        ++Calls;
        LastSource = source;
        if (_mode == Mode::Throw) throw std::runtime_error("no such asset");
        if (_mode == Mode::Nothing) return;
        fs::copy_file(engine::WebRequest::LocalFilePath(source.SourceFileURL), destFilePath);
        if (_mode == Mode::CopyWrongBytes) fs::resize_file(destFilePath, fs::file_size(destFilePath) - 1);
    }
    int Calls = 0;
    CopyFileSourceInfo LastSource;

private:
    Mode _mode;
};

// The copy service brings local files in; its failures, and a failed check
// after a copy, are final.
TEST_F(FileDownloaderTest, CopyServiceOutcomes) {
    struct Case {
        RecordingCopy::Mode mode;
        EOperationStatus status;
        const char* errorStart;
        int calls;
    };
    const Case cases[] = {
        {RecordingCopy::Mode::Copy, EOperationStatus::Succeeded, "", 1},
        {RecordingCopy::Mode::Throw, EOperationStatus::Failed, "Failed copy local file : no such asset", 4},
        {RecordingCopy::Mode::Nothing, EOperationStatus::Failed, "Failed copy local file : jar:file://", 4},
        // a local file that fails its check will fail it again: not retried
        {RecordingCopy::Mode::CopyWrongBytes, EOperationStatus::Failed, "Failed to verify file : ", 1},
    };
    StartCache();
    engine::Time::SetManualFrameSeconds(0.6);
    int n = 80;
    for (const auto& c : cases) {
        SCOPED_TRACE(n);
        auto service = std::make_shared<RecordingCopy>(c.mode);
        _fs->SetCopyLocalFileServices(service);
        const auto bundle = Served(n++, 1200);
        auto op = Download(bundle, 3, ServeRoot() + "/" + bundle.FileName());
        ASSERT_TRUE(RunToEnd(op));
        EXPECT_EQ(op->Status(), c.status);
        EXPECT_EQ(op->Error().rfind(c.errorStart, 0), 0u) << op->Error();
        EXPECT_EQ(_fs->Exists(bundle), c.status == EOperationStatus::Succeeded);
        EXPECT_EQ(service->Calls, c.calls);
        EXPECT_EQ(service->LastSource.PackageName, "pkg");
        EXPECT_EQ(service->LastSource.BundleName, bundle.BundleName);
    }
}

}  // namespace
}  // namespace qel::test
