#include "tests/filesystems/cache/DownloadFixture.h"

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <set>
#include <string>

namespace qel::test {
namespace {

namespace fs = std::filesystem;

constexpr uint64_t DiskBytes = 64 * 1024;
constexpr size_t BundleSize = 300000;

// The cache's root on a 64 KiB tmpfs when the test may mount one;
// otherwise files of this process cannot grow past 64 KiB (the file-size
// limit, with its signal ignored), both undone afterwards. ctest runs each
// test in its own process, so the limit touches no other test.
class DownloadDiskFullTest : public DownloadFixture {
public:
    void SetUp() override {
        DownloadFixture::SetUp();
        fs::create_directories(Root());
        const std::string options = "size=" + std::to_string(DiskBytes);
        _mounted = ::getuid() == 0 && ::mount("tmpfs", Root().c_str(), "tmpfs", 0, options.c_str()) == 0;
    }
    // Without the small disk, the limit comes only once the served files are written.
    void LimitFileSize() {
        if (_mounted) return;
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &_oldLimit), 0);
        _oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{DiskBytes, _oldLimit.rlim_max};
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
        _limited = true;
    }
    void TearDown() override {
        DownloadFixture::TearDown();
        if (_mounted) ::umount2(Root().c_str(), MNT_DETACH);
        if (_limited) {
            ::setrlimit(RLIMIT_FSIZE, &_oldLimit);
            std::signal(SIGXFSZ, _oldHandler);
        }
    }

    // Every regular file under the cache's root.
    std::set<std::string> Files() const {
        std::set<std::string> files;
        std::error_code ec;
        for (const auto& entry : fs::recursive_directory_iterator(Root(), ec))
            if (entry.is_regular_file()) files.insert(entry.path().generic_string());
        return files;
    }

    bool _mounted = false;
    bool _limited = false;
    rlimit _oldLimit{};
    void (*_oldHandler)(int) = SIG_DFL;
};

// A full disk fails the download at once with a clear text, leaves no
// partial file behind, and the next start-up finds a clean cache.
TEST_F(DownloadDiskFullTest, FailsAtOnceAndLeavesNothing) {
    StartCache();
    const auto before = Files();
    const PackageBundle bundles[] = {Served(200, BundleSize), Served(201, BundleSize)};
    LimitFileSize();
    for (const bool resumable : {false, true}) {
        SCOPED_TRACE(resumable ? "resumable" : "normal");
        _fs->SetResumeDownloadMinimumSize(resumable ? 1 : std::numeric_limits<int64_t>::max());
        const auto& bundle = bundles[resumable];
        engine::Time::SetManualFrameSeconds(0.6);  // a retry would not wait long
        auto op = Download(bundle, 5);
        ASSERT_TRUE(RunToEnd(op));
        EXPECT_EQ(op->Status(), EOperationStatus::Failed);
        EXPECT_NE(op->Error().find("Cannot write file"), std::string::npos) << op->Error();
        // Let the engine delete what it moved aside.
        WaitUntil([&] { return Files() == before; }, [] {}, std::chrono::seconds(3));
        EXPECT_EQ(Files(), before) << "no partial file is left";
        EXPECT_EQ(RequestCount(bundle), 1u) << "a failed write is final";
    }
    _fs->OnDestroy();
    _fs.reset();

    const auto restarted = Create();
    const auto start = Start(restarted);
    EXPECT_EQ(start->Status(), EOperationStatus::Succeeded) << start->Error();
    EXPECT_EQ(restarted->FileCount(), 0);
    EXPECT_EQ(Files(), before);
    restarted->OnDestroy();
}

}  // namespace
}  // namespace qel::test
