#include "filesystems/cache/CacheFSLoadPackageManifestOperation.h"
#include "tests/filesystems/cache/CacheFixture.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <thread>

namespace qel::test {
namespace {

using Define = FileSystemParametersDefine;
namespace fs = std::filesystem;

class CacheReliabilityTest : public CacheFixture {
public:
    static long PeakKiB() {
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        return usage.ru_maxrss;
    }
    // Every file below a folder with its bytes, links as their targets.
    static std::map<std::string, std::string> Snapshot(const fs::path& folder) {
        std::map<std::string, std::string> files;
        for (const auto& entry : fs::recursive_directory_iterator(folder)) {
            if (entry.is_symlink()) files[entry.path().string()] = "-> " + fs::read_symlink(entry.path()).string();
            else if (entry.is_regular_file())
                files[entry.path().string()] = HashUtility::FileMD5(entry.path().string());
        }
        return files;
    }
    // The bundle folders under BundleFiles, as "prefix/name".
    std::set<std::string> BundleFolders() const {
        std::set<std::string> found;
        for (const auto& prefix : fs::directory_iterator(Root() + "/BundleFiles"))
            for (const auto& folder : fs::directory_iterator(prefix.path()))
                found.insert(prefix.path().filename().string() + "/" + folder.path().filename().string());
        return found;
    }
};

TEST_F(CacheReliabilityTest, HostileLeftoversAreRemovedAndGoodFilesSurviveARestart) {
    // Good bundles, one of them several megabytes.
    std::set<std::string> good;
    for (int i = 0; i < 5; ++i) {
        WriteCached(Hash(i), Content(i == 0 ? (4 << 20) : 1000 + i, static_cast<uint8_t>(i)));
        good.insert(Hash(i).substr(0, 2) + "/" + Hash(i));
    }
    // Outside the root, with files that would verify if they were followed.
    const fs::path outside = _dir.Path() / "outside";
    const auto outsideContent = Content(2000, 7);
    WriteFile((outside / "__data").string(), outsideContent);
    WriteFile((outside / "__info").string(), Info(HashUtility::BytesCRC32Value(outsideContent), 2000));
    WriteFile((outside / (Hash(20)) / "__data").string(), outsideContent);
    WriteFile((outside / (Hash(20)) / "__info").string(), Info(HashUtility::BytesCRC32Value(outsideContent), 2000));
    const auto outsideBefore = Snapshot(outside);

    const std::string bundles = Root() + "/BundleFiles";
    // Records of the wrong size: 13 bytes, and a sparse 3 GiB one.
    WriteCached(Hash(10), Content(100, 1));
    WriteFile(BundleFolder(Hash(10)) + "/__info", [&] {
        auto bytes = Info(HashUtility::BytesCRC32Value(Content(100, 1)), 100);
        bytes.push_back(0);
        return bytes;
    }());
    WriteCached(Hash(11), Content(100, 1));
    fs::resize_file(BundleFolder(Hash(11)) + "/__info", int64_t{3} << 30);
    // Data of the wrong CRC, of the wrong size, and a sparse 5 GiB data file.
    WriteCached(Hash(12), Content(100, 1));
    WriteFile(BundleFolder(Hash(12)) + "/__data", Content(100, 2));
    WriteCached(Hash(13), Content(100, 1));
    WriteFile(BundleFolder(Hash(13)) + "/__data", Content(90, 1));
    WriteCached(Hash(14), Content(100, 1));
    fs::resize_file(BundleFolder(Hash(14)) + "/__data", int64_t{5} << 30);
    // Names like hashes that are not: uppercase, non-hex, wrong prefix.
    const std::string upper = "AB" + std::string(30, 'C');
    WriteCached(upper, Content(100, 1));
    fs::create_directories(bundles + "/zz/zz" + std::string(30, 'z'));
    WriteFile(bundles + "/cd/" + Hash(15) + "/__data", Content(100, 1));  // lives under the wrong prefix
    WriteFile(bundles + "/cd/" + Hash(15) + "/__info", Info(HashUtility::BytesCRC32Value(Content(100, 1)), 100));
    // Links out of the root: a prefix folder, a bundle folder, a data and a record file.
    fs::create_symlink(outside, bundles + "/" + Hash(20).substr(0, 2));
    fs::create_directories(bundles + "/" + Hash(21).substr(0, 2));
    fs::create_symlink(outside / Hash(20), bundles + "/" + Hash(21).substr(0, 2) + "/" + Hash(21));
    fs::create_directories(BundleFolder(Hash(22)));
    fs::create_symlink(outside / "__data", BundleFolder(Hash(22)) + "/__data");
    WriteFile(BundleFolder(Hash(22)) + "/__info", Info(HashUtility::BytesCRC32Value(outsideContent), 2000));
    fs::create_directories(BundleFolder(Hash(23)));
    WriteFile(BundleFolder(Hash(23)) + "/__data", outsideContent);
    fs::create_symlink(outside / "__info", BundleFolder(Hash(23)) + "/__info");
    // Stray files where folders belong.
    WriteFile(bundles + "/stray.txt", {1, 2, 3});
    WriteFile(BundleFolder(Hash(0)).substr(0, bundles.size() + 3) + "/" + Hash(0) + "0", {1});

    const long peakBefore = PeakKiB();
    for (int run = 0; run < 2; ++run) {
        Log().Clear();
        const auto fileSystem = Create({{Define::FILE_VERIFY_LEVEL, EFileVerifyLevel::High}});
        const auto op = Start(fileSystem);
        ASSERT_EQ(op->Status(), EOperationStatus::Succeeded) << op->Error();
        EXPECT_EQ(fileSystem->FileCount(), 5) << "run " << run;
        for (int i = 0; i < 5; ++i) EXPECT_TRUE(fileSystem->IsRecordBundleFile(Hash(i))) << i;
        EXPECT_EQ(BundleFolders(), good) << "only the good bundle folders are left, run " << run;
        for (const auto& entry : fs::recursive_directory_iterator(Root()))
            EXPECT_FALSE(entry.is_symlink()) << entry.path() << " run " << run;
        EXPECT_EQ(Snapshot(outside), outsideBefore) << "nothing outside the root was touched";
        if (run == 1) {
            EXPECT_EQ(Log().Count(engine::LogType::Warning), 0u) << "a clean cache restarts without complaints";
        }
        fileSystem->OnDestroy();
    }
    EXPECT_LT(PeakKiB() - peakBefore, 256 * 1024) << "no record or data file is read whole into memory";
}

TEST_F(CacheReliabilityTest, TopFoldersLinkedOutOfTheRootLoseOnlyTheLink) {
    // Each top folder of the package is a link to a folder outside, which
    // holds what the scan would delete or the start-up would write inside one of ours.
    const fs::path outside = _dir.Path() / "outside";
    for (const char* folder : {"BundleFiles", "ManifestFiles", "TempFiles"}) {
        WriteFile((outside / folder / "stray.txt").string(), {1, 2, 3});                  // scan: a stray file
        WriteFile((outside / folder / "zz" / "not-a-hash" / "__data").string(), {4, 5});  // scan: a non-hash folder
        fs::create_directories(Root());
        fs::create_symlink(outside / folder, Root() + "/" + folder);
    }
    const auto outsideBefore = Snapshot(outside);

    const auto fileSystem = Create();
    const auto op = Start(fileSystem);
    ASSERT_EQ(op->Status(), EOperationStatus::Succeeded) << op->Error();
    EXPECT_EQ(fileSystem->FileCount(), 0);
    EXPECT_EQ(Snapshot(outside), outsideBefore) << "nothing outside the root was deleted or written";
    for (const auto& entry : fs::recursive_directory_iterator(Root()))
        EXPECT_FALSE(entry.is_symlink()) << entry.path() << " is still a link";
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(fileSystem->GetSandboxAppFootprintFilePath())))
        << "the footprint is written inside the root";
    fileSystem->OnDestroy();
}

// Keeps a reader that blocks on a FIFO (the fault) from hanging the suite:
// once the test has had far longer than it needs, it opens the write end of
// each FIFO, which lets a blocked open return, and remembers that it had to.
class FifoReleaser {
public:
    explicit FifoReleaser(std::vector<std::string> fifos)
        : _thread([this, fifos = std::move(fifos)] {
              std::unique_lock lock(_mutex);
              if (_wake.wait_for(lock, std::chrono::seconds(20), [this] { return _done; })) return;
              lock.unlock();
              while (!_stop.load()) {
                  for (const auto& fifo : fifos) {
                      const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
                      if (fd < 0) continue;  // no reader waits on it
                      _released = true;
                      ::close(fd);
                  }
                  std::this_thread::sleep_for(std::chrono::milliseconds(10));
              }
          }) {}
    ~FifoReleaser() { Finish(); }
    // Stops the watch; true when a reader had to be released.
    bool Finish() {
        {
            std::lock_guard lock(_mutex);
            _done = true;
        }
        _wake.notify_all();
        _stop = true;
        if (_thread.joinable()) _thread.join();
        return _released;
    }

private:
    std::mutex _mutex;
    std::condition_variable _wake;
    bool _done = false;
    std::atomic<bool> _stop{false};
    std::atomic<bool> _released{false};
    std::thread _thread;
};

TEST_F(CacheReliabilityTest, FifosInTheCacheNeverBlockAReader) {
    const auto content = Content(100, 1);
    // A data file (read by a worker at High) and the footprint (read by the main thread).
    fs::create_directories(BundleFolder(Hash(1)));
    ASSERT_EQ(::mkfifo((BundleFolder(Hash(1)) + "/__data").c_str(), 0600), 0);
    WriteFile(BundleFolder(Hash(1)) + "/__info", Info(HashUtility::BytesCRC32Value(content), 100));
    WriteCached(Hash(2), content);
    const std::string footprint = Root() + "/ManifestFiles/ApplicationFootPrint.bytes";
    fs::create_directories(Root() + "/ManifestFiles");
    ASSERT_EQ(::mkfifo(footprint.c_str(), 0600), 0);
    const std::string hashFile = Root() + "/ManifestFiles/pkg_1.hash";

    FifoReleaser releaser({BundleFolder(Hash(1)) + "/__data", footprint, hashFile});
    const auto fileSystem = Create({{Define::FILE_VERIFY_LEVEL, EFileVerifyLevel::High}});
    const auto op = Start(fileSystem);
    EXPECT_EQ(op->Status(), EOperationStatus::Succeeded) << op->Error();
    EXPECT_FALSE(Exists(BundleFolder(Hash(1)))) << "a FIFO is no data file";
    EXPECT_TRUE(fileSystem->IsRecordBundleFile(Hash(2)));
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(footprint))) << "an unreadable footprint is written anew";

    // A cached hash file (read by the main thread when the manifest loads).
    ASSERT_EQ(::mkfifo(hashFile.c_str(), 0600), 0);
    const auto load = std::make_shared<CacheFSLoadPackageManifestOperation>(fileSystem, "1", 60, false);
    OperationSystem::StartOperation("pkg", load);
    for (int frame = 0; frame < 100 && !load->IsDone(); ++frame) QelAssets::Update();
    EXPECT_EQ(load->Status(), EOperationStatus::Failed);
    EXPECT_FALSE(Exists(hashFile)) << "the unreadable hash file is cleared";

    EXPECT_FALSE(releaser.Finish()) << "no read waited on a FIFO";
    fileSystem->OnDestroy();
}

}  // namespace
}  // namespace qel::test
