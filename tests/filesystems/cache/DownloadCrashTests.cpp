/*
 * Kills running pre-downloads with SIGKILL and checks that the cache on disk survives. The parent
 * test publishes bundles on its throttled server, then starts batches of copies of its own binary,
 * each running only the child test against that server with a cache root of its own. Root and
 * server URL travel in one environment variable, which also tells the child test that it may run.
 * Once a batch is dead, the parent opens each root with full verification, finishes the
 * pre-download in its own process and verifies again.
 */
#include "tests/filesystems/cache/PreDownloadFixture.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace qel::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Serves both sides: the parent puts it before "=" in the child's environment, and the child looks
// it up by the same name.
constexpr const char* ChildSetting = "QEL_TEST_CRASH_CHILD";  // "<cache root>|<server URL>"
constexpr int Runs = 20;
// Runs must be a multiple of this, since a batch is never cut short: 20 and 5 give batches
// starting at 0, 5, 10 and 15, while 7 would end up making 21 runs.
constexpr int RunsAtOnce = 5;
constexpr int BundleCount = 24;
// At this rate 40000 bytes, the resumable threshold below, take 100 ms, against kill delays of up
// to 1200 ms.
constexpr uint64_t ThrottleBytesPerSecond = 400000;

// Half the bundles are large enough for the resumable kind.
const std::vector<std::pair<std::string, std::any>> CacheParameters = {
    {FileSystemParametersDefine::DOWNLOAD_MAX_CONCURRENCY, 4},
    {FileSystemParametersDefine::RESUME_DOWNLOAD_MINIMUM_SIZE, int64_t{40000}},
};

class DownloadCrashTest : public PreDownloadFixture {
public:
    // Starts this test binary on the child test with the setting; its
    // output is dropped (it dies mid-sentence).
    static pid_t SpawnChild(const std::string& setting) {
        // Holds borrowed pointers only, so `environ` and `setting` must stay unchanged until the
        // spawn returns; the null at the end terminates the list.
        std::vector<char*> env;
        for (char** e = environ; *e; ++e) env.push_back(*e);
        env.push_back(const_cast<char*>(setting.c_str()));
        env.push_back(nullptr);
        char self[] = "/proc/self/exe";
        // Without the filter the child would run the whole suite, including the parent test.
        char filter[] = "--gtest_filter=DownloadCrashTest.ChildPreDownload";
        char* argv[] = {self, filter, nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        pid_t pid = -1;
        // posix_spawn returns an error number rather than setting errno; the -1 is what the
        // caller's check for a positive pid catches.
        if (posix_spawn(&pid, self, &actions, nullptr, argv, env.data()) != 0) pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        return pid;
    }

    // The cache at `root` started with the full check: every bundle file it
    // keeps must hold the source's bytes. Returns how many it keeps.
    int ExpectOnlyIntactFiles(const std::string& root, const std::vector<PackageBundle>& bundles) {
        auto parameters = FileSystemParameters::CreateDefaultCacheFileSystemParameters(nullptr, nullptr, root);
        parameters.AddParameter(FileSystemParametersDefine::FILE_VERIFY_LEVEL, EFileVerifyLevel::High);
        const auto cache = std::dynamic_pointer_cast<DefaultCacheFileSystem>(parameters.CreateFileSystem("pkg"));
        const auto start = Start(cache);
        EXPECT_EQ(start->Status(), EOperationStatus::Succeeded) << start->Error();
        int kept = 0;
        for (const auto& bundle : bundles) {
            if (!cache->Exists(bundle)) continue;
            ++kept;
            EXPECT_EQ(FileUtility::ReadAllBytes(cache->GetBundleDataFilePath(bundle)), _contents.at(bundle.FileHash))
                << "a kept file equals its source: " << bundle.BundleName;
        }
        // The loop above looks only at known bundles, so an entry belonging to none of them shows
        // up here as a count above `kept`.
        EXPECT_EQ(cache->FileCount(), kept) << "the cache keeps nothing but the version's bundles";
        // The same root is opened again afterwards, by the second pre-download or the next check,
        // so this instance is shut down first.
        cache->OnDestroy();
        return kept;
    }
};

// The child: a pre-download that runs until the parent kills it.
TEST_F(DownloadCrashTest, ChildPreDownload) {
    const char* setting = std::getenv(ChildSetting);
    // In an ordinary run of the suite the variable is unset, and the test skips instead of
    // downloading.
    if (!setting) GTEST_SKIP() << "runs only as the child of KilledPreDownloadsLeaveOnlyIntactFiles";
    const std::string text = setting;
    // The first bar splits the setting, so the cache root must not contain one.
    const auto bar = text.find('|');
    ASSERT_NE(bar, std::string::npos);
    PreDownload(text.substr(0, bar), text.substr(bar + 1), CacheParameters);
}

// Pre-downloads killed at random moments: a restart with the full check
// keeps only files equal to their source, and a second pre-download
// completes the set. QEL_TEST_CRASH_SEED replays a run.
TEST_F(DownloadCrashTest, KilledPreDownloadsLeaveOnlyIntactFiles) {
    const auto bundles = Publish(BundleCount, 20000, 2000);
    const char* given = std::getenv("QEL_TEST_CRASH_SEED");
    const uint64_t seed = given ? std::strtoull(given, nullptr, 10) : std::random_device{}();
    std::cout << "crash test seed " << seed << " (QEL_TEST_CRASH_SEED=" << seed << " replays it)" << std::endl;
    std::mt19937_64 random(seed);
    // Delays are drawn in run order, so a seed repeats the kill times but not how far each
    // transfer had got by then.
    std::uniform_int_distribution<int> delayMs(0, 1200);

    for (int first = 0; first < Runs; first += RunsAtOnce) {
        // Slow enough that most kills land mid-transfer.
        _main->ClearFaults();
        for (const auto& bundle : bundles)
            _main->AddFault(Path(bundle), 0, ContentFault::Throttle(ThrottleBytesPerSecond));
        struct Child {
            std::string root;
            std::chrono::milliseconds delay;
            pid_t pid;
        };
        std::vector<Child> children;
        // One clock for the batch: a delay counts from here, not from the child's own start, so a
        // very short one can kill a child before it downloads anything.
        const auto started = std::chrono::steady_clock::now();
        for (int run = first; run < first + RunsAtOnce; ++run) {
            const std::string root = _dir.File("run" + std::to_string(run));
            const auto delay = std::chrono::milliseconds(delayMs(random));
            std::cout << "run " << run << ": kill after " << delay.count() << " ms" << std::endl;
            const pid_t pid = SpawnChild(std::string(ChildSetting) + "=" + root + "|" + _main->BaseUrl());
            ASSERT_GT(pid, 0) << "the child starts";
            children.push_back({root, delay, pid});
        }
        // The kills happen one after another, so they must go by rising delay; with 900 ms ahead
        // of 100 ms, the second child would live 800 ms too long.
        std::sort(children.begin(), children.end(), [](const Child& a, const Child& b) { return a.delay < b.delay; });
        for (const auto& child : children) {
            std::this_thread::sleep_until(started + child.delay);
            ::kill(child.pid, SIGKILL);
            // Until it is waited for, a child that already exited keeps its pid, so the kill
            // cannot hit another process. The wait also ensures that nobody writes to the root
            // when the checks open it.
            int status = 0;
            ::waitpid(child.pid, &status, 0);
            // A child that finished first must have ended cleanly.
            EXPECT_TRUE((WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) ||
                        (WIFEXITED(status) && WEXITSTATUS(status) == 0))
                << "status " << status;
        }

        // The second pre-download runs unthrottled.
        _main->ClearFaults();
        for (const auto& child : children) {
            SCOPED_TRACE(child.root);
            const int kept = ExpectOnlyIntactFiles(child.root, bundles);
            std::cout << child.root << ": " << kept << " of " << BundleCount << " bundles kept" << std::endl;
            PreDownload(child.root, _main->BaseUrl(), CacheParameters);
            EXPECT_EQ(ExpectOnlyIntactFiles(child.root, bundles), BundleCount)
                << "the second pre-download completes the set";
        }
    }
}

}  // namespace
}  // namespace qel::test
