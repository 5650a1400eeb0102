// The update flow against the fault-injecting content server.
#include "core/package/ResourcePackage.h"
#include "core/package/UpdatePackageManifestOperation.h"
#include "tests/facade/FacadeFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace qel::test {
namespace {

namespace fs = std::filesystem;
using engine::LogType;

// Runs whole updates against a local server that offers v2 while the built-in files hold v1. An
// update goes from the version text to the manifest, then to the missing bundles and last to the
// last-valid record; StartDownload() does this in one call, while PrepareUpdateAsync() and
// CommitUpdateAsync() leave the download between them to the game. The new manifest becomes active
// before its bundles arrive, so the active and the recorded version can differ. The update calls
// share a guard that refuses a second one while the first is running.
class EasyPackageUpdateTest : public FacadeFixture {
public:
    void SetUp() override {
        FacadeFixture::SetUp();
        StartServer();
    }
    bool StartsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }
    // Files in the cache's manifest folder.
    static std::vector<std::string> ManifestFiles() {
        std::vector<std::string> names;
        // directory_iterator throws on a missing folder, so that case gives an empty list. The
        // order of entries is unspecified; sort them before comparing more than one name.
        if (fs::exists(CacheRoot() + "/ManifestFiles"))
            for (const auto& entry : fs::directory_iterator(CacheRoot() + "/ManifestFiles"))
                names.push_back(entry.path().filename().string());
        return names;
    }
};

TEST_F(EasyPackageUpdateTest, HappyPathDownloadsWhatChangedRecordsAndLoadsTheNewVersion) {
    const auto facade = Started();
    EXPECT_EQ(LoadText(*facade, "Assets/level.asset"), "level v1");
    // This asks the server and remembers the answer v2, which is why the request count is still 1
    // after StartDownload().
    EXPECT_TRUE(Get(facade->NeedsUpdate()));
    EXPECT_EQ(VersionRequests(), 1u);

    Progress progress;
    Get(facade->StartDownload(progress.Callback()));
    EXPECT_EQ(facade->LastError(), "");
    EXPECT_EQ(VersionRequests(), 1u) << "StartDownload reuses the version NeedsUpdate learnt";
    EXPECT_EQ(progress.Last(), std::make_pair(1.0f, std::string("Download complete")));
    EXPECT_EQ(LastValid(), "v2") << "exactly the version, no line end";
    EXPECT_FALSE(fs::exists(LastValidPath() + ".tmp"));

    const PackageBundle level = BundleOf(*_v2, "level.bundle");
    const PackageBundle extra = BundleOf(*_v2, "extra.bundle");
    const std::string saveDir = CacheRoot() + "/BundleFiles";
    // v2 has three bundles, but core.bundle is unchanged and built in, so the expected total is
    // the other two.
    const int64_t total = level.FileSize + extra.FileSize;
    std::vector<std::string> begins, updates;
    // Any text that is neither a begin nor a downloading line also goes to begins. That is how
    // "Download complete" gets there, and an unexpected report would break the comparison below.
    for (const auto& text : progress.Texts())
        (StartsWith(text, "begin: ") ? begins : StartsWith(text, "downloading ") ? updates : begins).push_back(text);
    // The two downloads may begin in either order, so both lists are sorted before they are
    // compared.
    std::sort(begins.begin(), begins.end());
    std::vector<std::string> expectedBegins = {
        "begin: extra.bundle (" + std::to_string(extra.FileSize) + " bytes) -> save under: " + saveDir,
        "begin: level.bundle (" + std::to_string(level.FileSize) + " bytes) -> save under: " + saveDir,
        "Download complete"};
    std::sort(expectedBegins.begin(), expectedBegins.end());
    EXPECT_EQ(begins, expectedBegins);
    ASSERT_FALSE(updates.empty());
    // Just the last update is pinned: 2 of 2 files and all bytes. How many updates come before it,
    // and with which counts, depends on timing.
    EXPECT_EQ(updates.back(), "downloading 2/2  " + std::to_string(total) + "/" + std::to_string(total) + " bytes");
    EXPECT_EQ(Requests(level), 1u);
    EXPECT_EQ(Requests(BundleOf(*_v2, "core.bundle")), 0u) << "unchanged bundles come from the built-in copy";

    EXPECT_EQ(LoadText(*facade, "Assets/level.asset"), "level v2") << "the refresh dropped v1's bundle";
    EXPECT_EQ(LoadText(*facade, "Assets/extra.asset"), "extra v2");

    Progress again;
    // v2 is now complete, so the call ends after one report and without any begin line.
    Get(facade->StartDownload(again.Callback()));
    EXPECT_EQ(again.Texts(), std::vector<std::string>{"Already up to date (0 files)"});
    // true here does not mean that something changed: forcing overrides the comparison that gives
    // false on the next line.
    EXPECT_TRUE(Get(facade->NeedsUpdate(true))) << "forced";
    EXPECT_FALSE(Get(facade->NeedsUpdate(false))) << "the server reports the active version";
}

TEST_F(EasyPackageUpdateTest, ForcedDownloadClearsTheCacheAndSaysWhenTheBuiltinFilesHoldEverything) {
    // Server and built-in files agree on v1, so neither download below has a file to fetch.
    WriteText(ServeRoot() + "/pkg.version", "v1");
    const auto facade = Started();
    Progress plain;
    Get(facade->StartDownload(plain.Callback()));
    EXPECT_EQ(plain.Texts(), std::vector<std::string>{"Already up to date (0 files)"});
    EXPECT_EQ(LastValid(), "v1");

    Progress forced;
    Get(facade->StartDownload(forced.Callback(), true));
    // Clearing the cache does not touch the built-in files, so the count is still 0 after a forced
    // run. The Chinese part of the text says that the built-in files already hold everything and
    // that a download needs a different version or content; it has to match exactly.
    EXPECT_EQ(forced.Texts(),
              (std::vector<std::string>{"force: clearing cached bundle files ...",
                                        "Already up to date (0 files; builtin 已含全部，需版本/内容不同才会下载)"}));
    EXPECT_EQ(forced.Last().first, 1.0f);
    EXPECT_EQ(LastValid(), "v1") << "deleted first, saved again at the end";
}

TEST_F(EasyPackageUpdateTest, ServerDownAtStartStillStartsOffline) {
    _server.reset();  // nothing listens at CdnUrl()
    const auto facade = Started();
    EXPECT_TRUE(facade->IsLocallyAvailable());
    EXPECT_EQ(LoadText(*facade, "Assets/level.asset"), "level v1");
    // false covers a failed request as well as an unchanged version; LastError() is what tells the
    // two apart.
    EXPECT_FALSE(Get(facade->NeedsUpdate(false)));
    EXPECT_TRUE(StartsWith(facade->LastError(), "RequestPackageVersion failed: ")) << facade->LastError();
    EXPECT_TRUE(Get(facade->NeedsUpdate(true))) << "forced, even when the request fails";
    Progress progress;
    Get(facade->StartDownload(progress.Callback()));
    // The failure reaches the callback as 0 with the text of LastError(), so a progress display
    // can show the reason without asking the facade.
    EXPECT_EQ(progress.Last(), std::make_pair(0.0f, facade->LastError()));
    EXPECT_EQ(LastValid(), "(none)");
    EXPECT_EQ(LoadText(*facade, "Assets/level.asset"), "level v1");
}

TEST_F(EasyPackageUpdateTest, AFailedDownloadKeepsTheRecordAndARetryCompletes) {
    const PackageBundle level = BundleOf(*_v2, "level.bundle");
    // The count of 1 uses the fault up on the first request, so the retry further down gets the
    // real file.
    _server->AddFault("/" + level.FileName(), 1, ContentFault::Status(500));
    const auto facade = Started();
    Progress progress;
    Get(facade->StartDownload(progress.Callback(), false, 8, 0));
    EXPECT_TRUE(StartsWith(facade->LastError(), "Download failed: ")) << facade->LastError();
    EXPECT_EQ(progress.Last().second, facade->LastError());
    EXPECT_EQ(LastValid(), "(none)") << "nothing complete to record";
    EXPECT_EQ(facade->UnderlyingPackage()->GetPackageVersion(), "v2") << "the new manifest may stay active";

    // v2 is already the active version at this point, so the retry must judge completeness by the
    // bundles on disk. Comparing version names alone would find nothing left to do and record an
    // incomplete version.
    Get(facade->StartDownload(progress.Callback(), false, 8, 0));
    EXPECT_EQ(facade->LastError(), "");
    EXPECT_EQ(LastValid(), "v2");
    EXPECT_EQ(LoadText(*facade, "Assets/level.asset"), "level v2");
}

// A version text that would leave the cache folder or name nothing usable never becomes a file name.
TEST_F(EasyPackageUpdateTest, AMalformedServerVersionIsRefusedAndNothingIsWritten) {
    // Climbs out of the folder at the start, climbs out in the middle, names the parent folder
    // itself, and has a blank inside that trimming would not remove.
    for (const char* version : {"../v2", "v2/../../x", "..", "v 2"}) {
        Restart();
        WriteText(ServeRoot() + "/pkg.version", version);
        const auto facade = Started();
        Progress progress;
        Get(facade->StartDownload(progress.Callback()));
        // The prefix places the refusal in the version step, before the text is used to ask for a
        // manifest.
        EXPECT_TRUE(StartsWith(facade->LastError(), "RequestPackageVersion failed: ")) << version;
        EXPECT_EQ(progress.Last(), std::make_pair(0.0f, facade->LastError())) << version;
        EXPECT_EQ(LastValid(), "(none)") << version;
        // The one file expected here is not a manifest. Exact equality means that any manifest or
        // temporary file written for the bad version would fail the check.
        EXPECT_EQ(ManifestFiles(), std::vector<std::string>{"ApplicationFootPrint.bytes"}) << version;
        EXPECT_EQ(_server->Requests("/pkg_v2.hash").size(), 0u) << version;
        EXPECT_EQ(facade->UnderlyingPackage()->GetPackageVersion(), "v1") << version;
    }
}

TEST_F(EasyPackageUpdateTest, AManifestThatIsNotTheOneAskedForIsRefusedAndTheOldOneStays) {
    struct Case {
        const char* what;
        // Spoils part of the served v2 files. It is run inside the loop after they have been
        // restored, so a case never sees the damage of the one before it.
        std::function<void()> serve;
    } cases[] = {
        {"its hash does not match", [&] { WriteText(ServeRoot() + "/pkg_v2.hash", std::string(32, '0')); }},
        {"it is another version's manifest",
         [&] {
             // Real v1 content under v2's file name, with a hash that fits it. The hash check
             // passes, so the version written inside the manifest has to give it away.
             WriteBytes(ServeRoot() + "/pkg_v2.bytes", _manifestBytes.at("v1"));
             WriteText(ServeRoot() + "/pkg_v2.hash", HashUtility::BytesMD5(_manifestBytes.at("v1")));
         }},
        // The package skips activating the version already active, so this
        // one must be refused before it becomes active, not put back after.
        {"it claims the active version with other content",
         [&] {
             auto draft = Draft({Asset("Assets/level.asset", 0)}, {_v2->BundleList[1]});
             draft->PackageName = "pkg";
             draft->PackageVersion = "v1";
             const auto bytes = Encode(*draft);
             WriteBytes(ServeRoot() + "/pkg_v2.bytes", bytes);
             // The hash is computed from the altered bytes, so the transfer looks intact and the
             // content alone can lead to the refusal.
             WriteText(ServeRoot() + "/pkg_v2.hash", HashUtility::BytesMD5(bytes));
         }},
        {"it is another package's manifest",
         [&] {
             auto draft = Draft({Asset("Assets/level.asset", 0)}, {_v2->BundleList[1]});
             // Here hash and version both fit the request, which leaves the package name as the
             // one thing wrong.
             draft->PackageName = "other";
             draft->PackageVersion = "v2";
             const auto bytes = Encode(*draft);
             WriteBytes(ServeRoot() + "/pkg_v2.bytes", bytes);
             WriteText(ServeRoot() + "/pkg_v2.hash", HashUtility::BytesMD5(bytes));
         }},
    };
    for (const auto& c : cases) {
        Restart();
        // Clears what the previous case left in the cache, so that v2 has to come from the server
        // again. Restoring the served files comes next, and spoiling them last.
        fs::remove_all(CacheRoot());
        WriteVersionFiles(ServeRoot(), "v2");
        c.serve();
        const auto facade = Started();
        Progress progress;
        Get(facade->StartDownload(progress.Callback()));
        // The version request succeeded, since "v2" itself is a valid name; the prefix shows that
        // the manifest step refused.
        EXPECT_TRUE(StartsWith(facade->LastError(), "UpdatePackageManifest failed: "))
            << c.what << ": " << facade->LastError();
        EXPECT_EQ(progress.Last(), std::make_pair(0.0f, facade->LastError())) << c.what;
        EXPECT_EQ(facade->UnderlyingPackage()->GetPackageVersion(), "v1") << c.what;
        // The version alone would not reveal a foreign manifest, so the package name is checked as
        // well, here and after the activation below.
        EXPECT_EQ(facade->UnderlyingPackage()->GetPackageDetails().PackageName, "pkg") << c.what;
        EXPECT_EQ(LoadText(*facade, "Assets/level.asset"), "level v1") << c.what;
        EXPECT_EQ(LastValid(), "(none)") << c.what;

        // Whatever the cache kept under that version's name activates nothing later either.
        EXPECT_FALSE(Get(facade->ActivateManifestVersionAsync("v2"))) << c.what;
        EXPECT_EQ(facade->UnderlyingPackage()->GetPackageDetails().PackageName, "pkg") << c.what;
        EXPECT_EQ(facade->UnderlyingPackage()->GetPackageVersion(), "v1") << c.what;
    }
}

TEST_F(EasyPackageUpdateTest, TwoPhaseUpdateCommitsOnlyACompleteActiveVersion) {
    const auto facade = Started();
    // The call has already made v2's manifest active when it returns the downloader; the bundles
    // are still to be fetched.
    const auto downloader = Get(facade->PrepareUpdateAsync());
    ASSERT_NE(downloader, nullptr) << facade->LastError();
    // Two of v2's three bundles, level and extra, as core.bundle is built in.
    EXPECT_EQ(downloader->TotalDownloadCount(), 2);
    EXPECT_EQ(downloader->Status(), EOperationStatus::None) << "returned unstarted";

    // Called too early on purpose: the commit compares the active manifest with the files at hand
    // and names what is missing, 2 files here, in place of recording v2.
    Get(facade->CommitUpdateAsync());
    EXPECT_EQ(facade->LastError(), "CommitUpdateAsync refused: 2 files (" +
                                       std::to_string(downloader->TotalDownloadBytes()) +
                                       " bytes) of version v2 are still missing.");
    EXPECT_EQ(LastValid(), "(none)") << "an incomplete version is no restart point";

    // Starting the downloader and waiting for it is the game's part; neither the preparation nor
    // the commit does it.
    downloader->BeginDownload();
    ASSERT_TRUE(Finish(downloader));
    ASSERT_EQ(downloader->Status(), EOperationStatus::Succeeded) << downloader->Error();
    Get(facade->CommitUpdateAsync());
    EXPECT_EQ(LastValid(), "v2");
    EXPECT_EQ(LoadText(*facade, "Assets/level.asset"), "level v2");

    // With everything at hand the preparation still returns a downloader, one with 0 files. Null
    // is kept for failure, so callers must not treat the two alike.
    EXPECT_EQ(Get(facade->PrepareUpdateAsync())->TotalDownloadCount(), 0);
    // One request per PrepareUpdateAsync() call; the commits in between add none. StartDownload(),
    // by contrast, can reuse the version that NeedsUpdate() learnt.
    EXPECT_EQ(VersionRequests(), 2u) << "each preparation asks the server again";

    // The game switched the package behind the facade's back: v2 is no longer what runs.
    fs::remove(LastValidPath());
    const auto back = facade->UnderlyingPackage()->UpdateLocalPackageManifestAsync("v1", true);
    ASSERT_TRUE(Finish(back));
    Get(facade->CommitUpdateAsync());
    EXPECT_EQ(facade->LastError(), "CommitUpdateAsync refused: the active version (v1) is not the prepared one (v2).");
    // The record was deleted before the switch, so "(none)" proves that the refused commit wrote
    // nothing. Otherwise the v2 of the earlier commit would still be there.
    EXPECT_EQ(LastValid(), "(none)");
}

TEST_F(EasyPackageUpdateTest, UpdateCallsNeverOverlap) {
    const auto facade = Started();
    Progress progress;
    // Kept as a task and not awaited, so it holds the guard while the other calls are tried.
    auto download = facade->StartDownload(progress.Callback());
    ASSERT_FALSE(download.IsDone());

    Progress second;
    Get(facade->StartDownload(second.Callback()));
    // The refused call reports to its own callback, and that one refusal is all it reports.
    EXPECT_EQ(second.Texts(), std::vector<std::string>{"StartDownload refused: StartDownload is still running."});
    EXPECT_EQ(Get(facade->PrepareUpdateAsync()), nullptr);
    // The refusal names both the refused call and the running one. It also replaces LastError()
    // while the download is still going on.
    EXPECT_EQ(facade->LastError(), "PrepareUpdateAsync refused: StartDownload is still running.");
    Get(facade->CommitUpdateAsync());
    EXPECT_EQ(facade->LastError(), "CommitUpdateAsync refused: StartDownload is still running.");
    EXPECT_FALSE(Get(facade->ActivateManifestVersionAsync("v1")));
    EXPECT_EQ(facade->LastError(), "ActivateManifestVersionAsync refused: StartDownload is still running.");

    ASSERT_TRUE(Await(download));
    // The refused calls neither stopped the running download nor freed its guard, and it ends as
    // usual.
    EXPECT_EQ(progress.Last().second, "Download complete");
    EXPECT_NE(Get(facade->PrepareUpdateAsync()), nullptr) << "the guard is free again";
}

// An exception inside a call (here the game's progress callback) faults
// its task; the guard must not stay taken.
TEST_F(EasyPackageUpdateTest, AFaultedUpdateCallReleasesTheGuard) {
    const auto facade = Started();
    // The callback throws on its first report, which comes from inside the running update.
    auto faulted = facade->StartDownload([](float, const std::string&) { throw std::runtime_error("game bug"); });
    // Await() returning true means that the task has ended, not that it succeeded; the fault is
    // checked separately.
    ASSERT_TRUE(Await(faulted));
    EXPECT_TRUE(faulted.IsFaulted());
    // Were the guard still taken, this would be null with a "still running" refusal, and no update
    // could run again on this facade.
    EXPECT_NE(Get(facade->PrepareUpdateAsync()), nullptr) << facade->LastError();
}

// A server that stops sending mid-file: the watchdog aborts the transfer,
// so the download fails instead of hanging.
TEST_F(EasyPackageUpdateTest, AStalledServerFailsTheDownloadThroughTheWatchdog) {
    // A static setting, shared by facades and not tied to one, so it is set before this test makes
    // its own.
    EasyPackage::SetDownloadWatchDogSecondsForTests(1);
    const PackageBundle level = BundleOf(*_v2, "level.bundle");
    // The server pauses for two minutes against a limit of one second, so the download can end in
    // time only if the transfer is aborted.
    _server->AddFault("/" + level.FileName(), 0, ContentFault::Stall(std::chrono::minutes(2), 10));
    const auto facade = Started();
    auto download = facade->StartDownload(nullptr, false, 8, 0);
    ASSERT_TRUE(Await(download)) << "the stalled transfer must end";
    EXPECT_TRUE(StartsWith(facade->LastError(), "Download failed: ")) << facade->LastError();
    EXPECT_EQ(LastValid(), "(none)");
}

// A failed update keeps the last complete version recorded; a restart brings it back.
TEST_F(EasyPackageUpdateTest, AfterAFailedUpdateARestartReturnsToTheLastCompleteVersion) {
    {
        const auto facade = Started();
        Get(facade->StartDownload());
        ASSERT_EQ(LastValid(), "v2") << facade->LastError();
    }
    // Just level.bundle differs from v2, so it is the one file v3 has to fetch, and the fault on
    // it is enough to keep v3 incomplete.
    auto v3 = Serve("v3", {{"core.bundle", "Assets/core.asset", "core v1"},
                           {"level.bundle", "Assets/level.asset", "level v3"},
                           {"extra.bundle", "Assets/extra.asset", "extra v2"}});
    _server->AddFault("/" + BundleOf(*v3, "level.bundle").FileName(), 0, ContentFault::DropAfter(5));
    Restart();
    {
        const auto facade = Started();
        ASSERT_EQ(facade->ReadLastValidPackageVersion(), "v2");
        // The restart came up on the built-in v1, so the recorded v2 is activated first. The
        // failed update then starts from the state a real boot would have.
        ASSERT_TRUE(Get(facade->ActivateManifestVersionAsync("v2")));
        Get(facade->StartDownload(nullptr, false, 8, 0));
        EXPECT_TRUE(StartsWith(facade->LastError(), "Download failed: ")) << facade->LastError();
        // At this point v3 may be the active manifest, but the record moves on just when a version
        // is complete, so the next restart still has v2 to return to.
        EXPECT_EQ(LastValid(), "v2") << "v3 is not complete";
    }
    Restart();
    _server.reset();  // offline
    const auto facade = Started();
    // The start does not follow the record by itself: it activates the built-in version, and the
    // boot code reads the record and activates it.
    EXPECT_EQ(facade->UnderlyingPackage()->GetPackageVersion(), "v1");
    const std::string version = facade->ReadLastValidPackageVersion();
    ASSERT_EQ(version, "v2");
    ASSERT_TRUE(Get(facade->ActivateManifestVersionAsync(version)));
    // The three loads draw on both sources: level and extra come from the cache, and core from the
    // built-in files, all through v2's manifest.
    EXPECT_EQ(LoadText(*facade, "Assets/level.asset"), "level v2");
    EXPECT_EQ(LoadText(*facade, "Assets/extra.asset"), "extra v2");
    EXPECT_EQ(facade->Load<engine::AssetObject>("Assets/core.asset")->Text(), "core v1");
}

TEST_F(EasyPackageUpdateTest, DownloadsByLocationFetchOnlyWhatTheyNeed) {
    const auto facade = Started();
    // Both start at -1, so a later 0 shows that the call wrote it.
    int64_t bytes = -1;
    int32_t count = -1;
    // An empty list is a valid question with the answer 0, not a failure.
    EXPECT_TRUE(facade->TryGetAssetsDownloadSize({}, bytes, count));
    EXPECT_EQ(std::make_pair(bytes, count), std::make_pair(int64_t{0}, 0));
    EXPECT_TRUE(facade->TryGetAssetsDownloadSize({"Assets/level.asset"}, bytes, count));
    EXPECT_EQ(count, 0) << "built in";

    Progress progress;
    // Nothing to fetch counts as success, with one report and no transfer.
    EXPECT_TRUE(Get(facade->DownloadAssetsAsync({"Assets/level.asset"}, progress.Callback())));
    EXPECT_EQ(progress.Texts(), std::vector<std::string>{"Already downloaded (0 files)"});

    // Used here to make v2's manifest active, since v1 does not know Assets/extra.asset. The
    // downloader itself is never begun.
    auto downloader = Get(facade->PrepareUpdateAsync());  // v2 active, nothing fetched yet
    ASSERT_NE(downloader, nullptr);
    const PackageBundle extra = BundleOf(*_v2, "extra.bundle");
    EXPECT_TRUE(facade->TryGetAssetsDownloadSize({"Assets/extra.asset"}, bytes, count));
    EXPECT_EQ(std::make_pair(bytes, count), std::make_pair(extra.FileSize, 1));
    Progress one;
    EXPECT_TRUE(Get(facade->DownloadAssetsAsync({"Assets/extra.asset"}, one.Callback())));
    EXPECT_EQ(one.Last(), std::make_pair(1.0f, std::string("Download complete")));
    EXPECT_EQ(Requests(BundleOf(*_v2, "level.bundle")), 0u) << "only what the location needs";
    // Recording v2 here would be wrong, as its level.bundle is still missing.
    EXPECT_EQ(LastValid(), "(none)") << "downloads by location record nothing";
}

TEST_F(EasyPackageUpdateTest, DownloadsByLocationReportTheirFailures) {
    // Not awaited, so the first two queries meet a facade whose package is not usable yet.
    const auto facade = Create();
    int64_t bytes = -1;
    int32_t count = -1;
    EXPECT_FALSE(facade->TryGetAssetsDownloadSize({"Assets/level.asset"}, bytes, count)) << "the start still runs";
    // A failed query also sets both values to 0, so callers have to look at the returned bool: 0
    // files with false does not mean that everything is there.
    EXPECT_EQ(std::make_pair(bytes, count), std::make_pair(int64_t{0}, 0));
    EXPECT_EQ(facade->LastError(), "Package is not valid, cannot query download size.");
    EXPECT_EQ(facade->CreateAssetsDownloader({"Assets/level.asset"}), nullptr);
    EXPECT_EQ(facade->LastError(), "Package is not valid, cannot create downloader.");
    ASSERT_TRUE(Await(facade->WhenReady()));

    // Needed before the download below: the location exists in v2 and not in the v1 manifest that
    // the start activated.
    ASSERT_NE(Get(facade->PrepareUpdateAsync()), nullptr);
    const PackageBundle extra = BundleOf(*_v2, "extra.bundle");
    _server->AddFault("/" + extra.FileName(), 0, ContentFault::Status(404));
    Progress progress;
    EXPECT_FALSE(Get(facade->DownloadAssetsAsync({"Assets/extra.asset"}, progress.Callback(), 8, 0)));
    EXPECT_TRUE(StartsWith(facade->LastError(), "DownloadAssets failed: ")) << facade->LastError();
    EXPECT_EQ(progress.Last().second, facade->LastError());
    // The same text reaches the caller in three ways: LastError(), the last progress report and an
    // error in the log.
    EXPECT_TRUE(Log().Contains(LogType::Error, facade->LastError()));
}

}  // namespace
}  // namespace qel::test
