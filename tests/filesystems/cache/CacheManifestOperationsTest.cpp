/*
 * Tests version requests, manifest loads and the package calls built on them over real HTTP, with
 * two local content servers as main and fallback host. Publish and ServeVersion put files into the
 * servers' folders, CreateRemote builds a cache that points at both, and Run pumps the scheduler
 * until an operation ends. Results are then read from three sides: the operation's status, the
 * servers' request logs and the names in the manifest folder. A failure count shared between file
 * systems decides which server is asked next, so tests that need a known server reset it. Apart
 * from the package test, the file systems are used without their start-up.
 */
#include "core/filesystem/IRemoteServices.h"
#include "core/manifest/ManifestTools.h"
#include "core/package/ClearCacheFilesOperation.h"
#include "core/package/DestroyOperation.h"
#include "core/package/InitializationOperation.h"
#include "core/package/PlayModeParameters.h"
#include "core/package/RequestPackageVersionOperation.h"
#include "core/package/ResourcePackage.h"
#include "core/package/UpdatePackageManifestOperation.h"
#include "core/web/NativeWebRequestOperation.h"
#include "filesystems/cache/CacheFSLoadPackageManifestOperation.h"
#include "filesystems/cache/CacheManifestFileHelper.h"
#include "filesystems/cache/LoadCachePackageManifestOperation.h"
#include "tests/core/manifest/ManifestFixtures.h"
#include "tests/filesystems/cache/CacheFixture.h"
#include "tests/support/ContentServer.h"
#include "tests/support/TestFiles.h"
#include "tests/support/WebWait.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace qel::test {
namespace {

using Define = FileSystemParametersDefine;
using engine::LogType;
namespace fs = std::filesystem;

// Main and fallback URLs on two content servers; an optional query shows
// how the time stamp joins a URL that has one.
class TwoServers : public IRemoteServices {
public:
    // Holds references, so the servers must outlive the services object and the file system that
    // uses it. The query is appended to the finished URL and includes its own "?".
    TwoServers(const ContentServer& main, const ContentServer& fallback, std::string query = {})
        : _main(main), _fallback(fallback), _query(std::move(query)) {}
    std::string GetRemoteMainURL(const std::string& fileName) override { return _main.Url(fileName) + _query; }
    std::string GetRemoteFallbackURL(const std::string& fileName) override { return _fallback.Url(fileName) + _query; }

private:
    const ContentServer& _main;
    const ContentServer& _fallback;
    std::string _query;
};

// Each test gets two fresh servers and an empty cache folder. The servers share no files, so a
// test can damage one host and leave the other good.
class CacheManifestOperationsTest : public CacheFixture {
public:
    void SetUp() override {
        CacheFixture::SetUp();
        // The folders are made first so that the servers have something to open and tests can add
        // files at any time afterwards.
        fs::create_directories(_dir.File("main"));
        fs::create_directories(_dir.File("fallback"));
        _mainServer = std::make_unique<ContentServer>(_dir.File("main"));
        _fallbackServer = std::make_unique<ContentServer>(_dir.File("fallback"));
    }
    void TearDown() override {
        // The servers stop before the base class cleans up, while the folders they serve still
        // exist.
        _mainServer.reset();
        _fallbackServer.reset();
        CacheFixture::TearDown();
    }

    // Start is not called, so the manifest folder contains just what the operations under test put
    // there. That is why the listings in this file do not mention the footprint.
    std::shared_ptr<DefaultCacheFileSystem> CreateRemote(std::string query = {}) {
        std::shared_ptr<IRemoteServices> services =
            std::make_shared<TwoServers>(*_mainServer, *_fallbackServer, std::move(query));
        auto p = FileSystemParameters::CreateDefaultCacheFileSystemParameters(services, nullptr, Root());
        return std::dynamic_pointer_cast<DefaultCacheFileSystem>(p.CreateFileSystem("pkg"));
    }

    // Publishes a version's hash and manifest on both servers; returns the manifest bytes.
    std::vector<uint8_t> Publish(const std::string& version, const std::string& manifestVersion = {}) {
        auto draft = Draft({Asset("Assets/a.prefab", 0, "a")}, {qel::test::Bundle("a.bundle", Hash(1))});
        draft->PackageName = "pkg";
        // The version inside the manifest can differ from the one in the file names. The hash is
        // computed over the final bytes either way, so such a file passes verification and reaches
        // the later version checks.
        draft->PackageVersion = manifestVersion.empty() ? version : manifestVersion;
        const std::vector<uint8_t> bytes = Encode(*draft);
        for (const char* host : {"main", "fallback"}) {
            WriteFile(_dir.File(std::string(host) + "/pkg_" + version + ".bytes"), bytes);
            WriteText(_dir.File(std::string(host) + "/pkg_" + version + ".hash"), HashUtility::BytesMD5(bytes));
        }
        return bytes;
    }
    // Both servers give the same text, so a version result does not tell which one answered; tests
    // read that from the request logs or from RequestURL.
    void ServeVersion(const std::string& text) {
        WriteText(_dir.File("main/pkg.version"), text);
        WriteText(_dir.File("fallback/pkg.version"), text);
    }

    // Keeps the concrete operation type, so callers can read results such as PackageVersion or
    // Manifest without a cast. It checks that the operation ended, not that it succeeded.
    template <typename Op>
    std::shared_ptr<Op> Run(std::shared_ptr<Op> op) {
        OperationSystem::StartOperation("pkg", op);
        EXPECT_TRUE(WaitUntil([&] { return op->IsDone(); }, [] { QelAssets::Update(); })) << "the operation ends";
        return op;
    }
    std::shared_ptr<FSLoadPackageManifestOperation> Load(const std::shared_ptr<DefaultCacheFileSystem>& fileSystem,
                                                         const std::string& version, int32_t timeout = 60) {
        return Run(fileSystem->LoadPackageManifestAsync(version, timeout));
    }

    std::string ManifestPath(const std::string& version) const {
        return Root() + "/ManifestFiles/pkg_" + version + ".bytes";
    }
    std::string HashPath(const std::string& version) const {
        return Root() + "/ManifestFiles/pkg_" + version + ".hash";
    }
    // Every name in the manifest folder.
    std::set<std::string> ManifestFolder() const {
        std::set<std::string> names;
        // With the error code a folder that does not exist gives an empty set. Tests that delete
        // the folder or expect nothing to be written depend on this.
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(Root() + "/ManifestFiles", ec))
            names.insert(entry.path().filename().string());
        return names;
    }
    // The URL the version request sent (its request is the grandchild).
    static std::string RequestURL(const AsyncOperationBase& versionOp) {
        // Follows the fixed nesting of version operation, remote request operation and web
        // request. The call is valid once the request has been created; at() throws if a level is
        // missing.
        const auto& remote = versionOp.Children().at(0);
        return std::dynamic_pointer_cast<NativeWebRequestOperation>(remote->Children().at(0))->URL();
    }
    // Counts both hosts, so zero proves that no server was contacted and not merely that the main
    // one was spared.
    size_t RequestCount() const { return _mainServer->Requests().size() + _fallbackServer->Requests().size(); }

    std::unique_ptr<ContentServer> _mainServer;
    std::unique_ptr<ContentServer> _fallbackServer;
};

// White space at the ends is trimmed first and the rule is applied to the rest. So "\r\n" is
// reported as empty, while a line end or a blank between characters is invalid. The text becomes
// part of file names and URLs, which is why separators and dot names are refused. The length limit
// is tested on both sides: 128 characters pass, 129 do not.
TEST_F(CacheManifestOperationsTest, VersionTextsAreTrimmedAndHeldToTheVersionRule) {
    struct Case {
        std::string served;
        std::string version;  // empty: refused
        std::string error;
    };
    const std::vector<Case> cases = {
        {"v2", "v2", ""},
        // Trimmed: a line end no longer reaches file names (the version
        // used to be handed out with its line end).
        {"v2\r\n", "v2", ""},
        {"  1.0.3+build_7-rc \n", "1.0.3+build_7-rc", ""},
        {"\r\n", "", "Remote package version file content is empty !"},
        {"../x", "", "Remote package version file content is invalid !"},              // leaves the folder
        {"v1\r\nHost: evil", "", "Remote package version file content is invalid !"},  // CR/LF inside
        {"a/b", "", "Remote package version file content is invalid !"},
        {"..", "", "Remote package version file content is invalid !"},
        {".", "", "Remote package version file content is invalid !"},
        {"v 2", "", "Remote package version file content is invalid !"},
        {std::string(128, '1'), std::string(128, '1'), ""},
        {std::string(129, '1'), "", "Remote package version file content is invalid !"},
    };
    // One file system serves all cases in turn. If a refused text counted as a failed request, the
    // next case would go to the fallback server, and the check after the loop would see it.
    const auto fileSystem = CreateRemote();
    for (const auto& c : cases) {
        ServeVersion(c.served);
        const auto op = Run(fileSystem->RequestPackageVersionAsync(false, 60));
        if (c.version.empty()) {
            EXPECT_EQ(op->Status(), EOperationStatus::Failed) << c.served;
            EXPECT_EQ(op->Error(), c.error) << c.served;
        } else {
            EXPECT_EQ(op->Status(), EOperationStatus::Succeeded) << c.served << " : " << op->Error();
            EXPECT_EQ(op->PackageVersion, c.version);
        }
    }
    // Refused content is not a failed request: every request went to the main server.
    EXPECT_EQ(_fallbackServer->Requests().size(), 0u);
    EXPECT_EQ(FailedRequestCounter::GetRequestFailedCount("pkg", "RequestRemotePackageVersionOperation"), 0);
}

// The failure count picks the host: main at 0, fallback at 1, main again at 2. The five requests
// go main, fallback, main, main, fallback, because the third succeeds and leaves the turn where it
// was. An operation does not retry by itself; the next call is the one that changes host.
TEST_F(CacheManifestOperationsTest, VersionRequestsAlternateServersAfterEachFailureAndStampOnlyWhenAsked) {
    ServeVersion("v1");
    // The number is the position of the request at that server, so each host fails its first
    // request for the version file.
    _mainServer->AddFault("/pkg.version", 1, ContentFault::Status(500));
    _fallbackServer->AddFault("/pkg.version", 1, ContentFault::Status(500));
    const auto fileSystem = CreateRemote();

    const auto first = Run(fileSystem->RequestPackageVersionAsync(false, 60));  // main: 500
    EXPECT_EQ(first->Status(), EOperationStatus::Failed);
    const auto second = Run(fileSystem->RequestPackageVersionAsync(false, 60));  // fallback: 500
    EXPECT_EQ(second->Status(), EOperationStatus::Failed);
    const auto third = Run(fileSystem->RequestPackageVersionAsync(true, 60));  // main again
    ASSERT_EQ(third->Status(), EOperationStatus::Succeeded) << third->Error();
    EXPECT_EQ(third->PackageVersion, "v1");
    // A dropped connection on the main server, then success on the fallback.
    _mainServer->AddFault("/pkg.version", 3, ContentFault::DropAfter(1));
    const auto fourth = Run(fileSystem->RequestPackageVersionAsync(false, 60));  // no failure since: main
    EXPECT_EQ(fourth->Status(), EOperationStatus::Failed);
    const auto fifth = Run(fileSystem->RequestPackageVersionAsync(false, 60));
    EXPECT_EQ(fifth->Status(), EOperationStatus::Succeeded) << fifth->Error();
    EXPECT_EQ(RequestURL(*fifth), _fallbackServer->Url("pkg.version"));

    const auto main = _mainServer->Requests("/pkg.version");
    ASSERT_EQ(main.size(), 3u) << "one request per operation, no retry inside";
    EXPECT_EQ(_fallbackServer->Requests("/pkg.version").size(), 2u);
    // Entries 0 and 2 are the first and fourth operations, which asked for no stamp. Entry 1 is
    // the third, whose stamped URL is examined below.
    EXPECT_EQ(main[0].Query, "");
    EXPECT_EQ(main[2].Query, "");
    EXPECT_EQ(RequestURL(*first), _mainServer->Url("pkg.version"));
    EXPECT_EQ(RequestURL(*second), _fallbackServer->Url("pkg.version"));
    // Ticks: 100 ns since year 1; any time after 2020 is past 6.37e17.
    const std::string stamped = RequestURL(*third);
    const std::string prefix = _mainServer->Url("pkg.version") + "?";
    // Finding the prefix at position 0 is a starts-with test. What follows it must be nothing but
    // digits.
    ASSERT_EQ(stamped.rfind(prefix, 0), 0u) << stamped;
    const std::string ticks = stamped.substr(prefix.size());
    ASSERT_FALSE(ticks.empty());
    EXPECT_EQ(ticks.find_first_not_of("0123456789"), std::string::npos) << ticks;
    EXPECT_GT(std::stoll(ticks), 637134336000000000LL);

    // A URL that has a query already gets the stamp after "&".
    FailedRequestCounter::Reset();  // back to the main server
    const auto withQuery = CreateRemote("?token=1");
    const auto joined = Run(withQuery->RequestPackageVersionAsync(true, 60));
    EXPECT_EQ(joined->Status(), EOperationStatus::Succeeded);
    // A present-day tick count has 18 digits and starts with 6, so the prefix ending in "&6" shows
    // that the stamp follows the existing query directly.
    EXPECT_EQ(RequestURL(*joined).rfind(_mainServer->Url("pkg.version") + "?token=1&6", 0), 0u) << RequestURL(*joined);
}

// A first load makes two requests, one for the hash and one for the manifest, and stores both
// files. The restarted file system then has to load from these files alone, as both servers are
// down.
TEST_F(CacheManifestOperationsTest, LoadDownloadsVerifiesCachesAndLoadsOfflineAfterARestart) {
    Publish("v1");
    {
        const auto fileSystem = CreateRemote();
        const auto op = Load(fileSystem, "v1");
        ASSERT_EQ(op->Status(), EOperationStatus::Succeeded) << op->Error();
        ASSERT_TRUE(op->Manifest);
        EXPECT_EQ(op->Manifest->PackageVersion, "v1");
        EXPECT_EQ(ManifestFolder(), (std::set<std::string>{"pkg_v1.bytes", "pkg_v1.hash"})) << "no temporary left";
        EXPECT_EQ(_mainServer->Requests().size(), 2u);
        EXPECT_TRUE(_mainServer->Requests("/pkg_v1.hash").at(0).Query.empty()) << "never a time stamp";
    }
    // Same folder, new file system, servers gone: the cached files serve.
    _mainServer->Stop();
    _fallbackServer->Stop();
    const auto restarted = CreateRemote();
    // With both files cached the download flag must make no difference. The request counts below
    // stay at 2 and 0, so the result did not come from a server.
    for (const bool allowDownload : {true, false}) {
        const auto op = Run(std::make_shared<CacheFSLoadPackageManifestOperation>(restarted, "v1", 60, allowDownload));
        ASSERT_EQ(op->Status(), EOperationStatus::Succeeded) << op->Error();
        EXPECT_EQ(op->Manifest->BundleList.at(0).FileHash, Hash(1));
    }
    EXPECT_EQ(_mainServer->Requests().size(), 2u);
    EXPECT_EQ(_fallbackServer->Requests().size(), 0u);
}

// The servers do have good files for this version, so the failure comes from the flag and not from
// an unreachable host. A manifest without its hash cannot be verified, so it is removed and a
// later load starts from nothing.
TEST_F(CacheManifestOperationsTest, WithoutDownloadMissingFilesFailWithoutARequestAndCostTheOtherFile) {
    const auto bytes = Publish("v1");
    const auto fileSystem = CreateRemote();
    // Only the manifest is cached: the missing hash costs it too.
    WriteFile(ManifestPath("v1"), bytes);
    const auto op = Run(std::make_shared<CacheFSLoadPackageManifestOperation>(fileSystem, "v1", 60, false));
    EXPECT_EQ(op->Status(), EOperationStatus::Failed);
    EXPECT_EQ(op->Error(), "Can not found cache package hash file : " + HashPath("v1"));
    EXPECT_FALSE(Exists(ManifestPath("v1")));
    EXPECT_TRUE(
        Log().Contains(LogType::Warning, "Invalid cache manifest file have been removed : " + ManifestPath("v1")));
    EXPECT_EQ(RequestCount(), 0u);
}

// Covers cached pairs where the manifest or the hash file is bad. In each case both files are
// removed, because a mismatch does not tell which of the two is wrong. The failing load does not
// repair itself even when it may download; the one after it finds nothing cached and fetches both
// files.
TEST_F(CacheManifestOperationsTest, ACachedFileThatDoesNotVerifyIsRemovedAndDownloadedAgain) {
    const auto bytes = Publish("v1");
    const auto fileSystem = CreateRemote();
    struct Case {
        const char* what;
        std::string hash;
        std::vector<uint8_t> manifest;
        std::string error;
    };
    std::vector<uint8_t> flipped = bytes;
    // Changing one bit keeps the length the same, so the damage can be found by the hash but not
    // by a size check.
    flipped[flipped.size() / 2] ^= 0x01;
    const std::vector<Case> cases = {
        {"manifest bytes changed", HashUtility::BytesMD5(bytes), flipped,
         "Failed to verify cache package manifest file!"},
        {"hash file empty", "", bytes, "Cache package hash file content is empty !"},
        {"hash file past its bound", std::string(5000, 'a'), bytes,
         "Cache package hash file is too large : " + HashPath("v1")},
    };
    for (const auto& c : cases) {
        for (const bool allowDownload : {false, true}) {
            WriteText(HashPath("v1"), c.hash);
            WriteFile(ManifestPath("v1"), c.manifest);
            // The warning text is the same in all runs, so an entry from an earlier run would
            // satisfy the check below.
            Log().Clear();
            const auto op =
                Run(std::make_shared<CacheFSLoadPackageManifestOperation>(fileSystem, "v1", 60, allowDownload));
            EXPECT_EQ(op->Status(), EOperationStatus::Failed) << c.what;
            EXPECT_EQ(op->Error(), c.error) << c.what;
            EXPECT_FALSE(Exists(ManifestPath("v1"))) << c.what;
            EXPECT_FALSE(Exists(HashPath("v1"))) << c.what;
            EXPECT_TRUE(Log().Contains(LogType::Warning,
                                       "Invalid cache manifest file have been removed : " + ManifestPath("v1")))
                << c.what;
        }
    }
    // The files were present at the start of each run, so the download steps were skipped even
    // with the flag set.
    EXPECT_EQ(RequestCount(), 0u) << "cached files are never downloaded over";
    const auto again = Load(fileSystem, "v1");
    EXPECT_EQ(again->Status(), EOperationStatus::Succeeded) << again->Error();
    EXPECT_EQ(RequestCount(), 2u);
}

// The hash is fetched and stored before the manifest. A broken hash download therefore leaves the
// folder empty, and a broken manifest transfer leaves the hash, which is complete and can be used
// by the next load. A manifest that arrives whole but does not match costs both files.
TEST_F(CacheManifestOperationsTest, BadDownloadsNeverTakeTheCachedName) {
    const auto bytes = Publish("v1");
    // These two versions exist on the main server alone, which is why the follow-up load on the
    // fallback server is made for v1 only.
    WriteText(_dir.File("main/pkg_v2.hash"), "NOT-HEX\n");
    WriteText(_dir.File("main/pkg_v5.hash"), std::string(5000, 'a'));  // hex, but past any hash's size
    struct Case {
        const char* what;
        std::string path;
        ContentFault fault;
        std::string version;
        std::string error;  // empty: the request layer's text ("URL : ...")
        std::set<std::string> cached;
    };
    // The path "/none" is not requested by these loads, so its fault has no effect; the last two
    // cases fail because of the content served. An empty error means the text comes from the
    // request layer, and just its beginning is compared.
    const std::vector<Case> cases = {
        // A mismatch costs the cached hash too: either file may be the stale one.
        {"flipped manifest byte",
         "/pkg_v1.bytes",
         ContentFault::FlipByte(10),
         "v1",
         "Failed to verify remote package manifest file!",
         {}},
        {"manifest 500", "/pkg_v1.bytes", ContentFault::Status(500), "v1", "", {"pkg_v1.hash"}},
        {"dropped manifest", "/pkg_v1.bytes", ContentFault::DropAfter(bytes.size() / 2), "v1", "", {"pkg_v1.hash"}},
        {"dropped hash", "/pkg_v1.hash", ContentFault::DropAfter(5), "v1", "", {}},
        {"hash 500", "/pkg_v1.hash", ContentFault::Status(500, "oops"), "v1", "", {}},
        {"hash not hex", "/none", ContentFault::Status(200), "v2", "Remote package hash file content is invalid !", {}},
        {"hash past its bound", "/none", ContentFault::Status(200), "v5", "", {}},
    };
    for (const auto& c : cases) {
        // Each case starts at the main server with an empty cache and its own fault alone. Without
        // the reset, an earlier failure could send the load to the fallback server and past the
        // fault.
        FailedRequestCounter::Reset();
        std::error_code ec;
        fs::remove_all(Root() + "/ManifestFiles", ec);
        _mainServer->ClearFaults();
        _mainServer->AddFault(c.path, 0, c.fault);
        const auto fileSystem = CreateRemote();
        const auto op = Load(fileSystem, c.version);
        EXPECT_EQ(op->Status(), EOperationStatus::Failed) << c.what;
        if (!c.error.empty()) EXPECT_EQ(op->Error(), c.error) << c.what;
        else EXPECT_EQ(op->Error().rfind("URL : ", 0), 0u) << c.what << " : " << op->Error();
        EXPECT_EQ(ManifestFolder(), c.cached) << c.what << ": nothing partial, no temporary";
        // The next load asks the fallback server, which serves good files.
        if (c.version == "v1") {
            // The fault on the main server is still in place, so this load succeeds by getting the
            // affected file from the other host. The first case shows that a manifest that fails
            // verification also moves the turn on, not just a failed transfer.
            const auto next = Load(fileSystem, "v1");
            EXPECT_EQ(next->Status(), EOperationStatus::Succeeded) << c.what << " : " << next->Error();
            EXPECT_FALSE(_fallbackServer->Requests(c.path).empty()) << c.what;
            EXPECT_EQ(ManifestFolder(), (std::set<std::string>{"pkg_v1.bytes", "pkg_v1.hash"})) << c.what;
        }
    }
}

// The server stalls for 8 seconds against a timeout of 1 second. The hash was stored before the
// stall and stays. The failure is counted under the manifest download's own name, so the next
// manifest request would go to the fallback server.
TEST_F(CacheManifestOperationsTest, AStalledServerFailsByTheTimeout) {
    Publish("v1");
    _mainServer->AddFault("/pkg_v1.bytes", 0, ContentFault::Stall(std::chrono::seconds(8), 16));
    const auto fileSystem = CreateRemote();
    const auto op = Load(fileSystem, "v1", 1);
    EXPECT_EQ(op->Status(), EOperationStatus::Failed);
    EXPECT_EQ(ManifestFolder(), (std::set<std::string>{"pkg_v1.hash"}));
    EXPECT_EQ(FailedRequestCounter::GetRequestFailedCount("pkg", "DownloadPackageManifestOperation"), 1);
}

// The throttle keeps the transfer slow enough to abort it half way.
TEST_F(CacheManifestOperationsTest, AnAbortedDownloadLeavesNothingBehind) {
    Publish("v1");
    _mainServer->AddFault("/pkg_v1.bytes", 0, ContentFault::Throttle(64));
    const auto fileSystem = CreateRemote();
    auto op = fileSystem->LoadPackageManifestAsync("v1", 60);
    OperationSystem::StartOperation("pkg", op);
    // The stored hash shows that the first download is over, so an open connection now belongs to
    // the manifest. Aborting earlier would test the hash download instead.
    ASSERT_TRUE(WaitUntil([&] { return _mainServer->CurrentConnections() > 0 && Exists(HashPath("v1")); },
                          [] { QelAssets::Update(); }))
        << "the manifest transfer is under way";
    op->AbortOperation();
    // The clean-up is given further updates, since it need not be finished when AbortOperation
    // returns.
    EXPECT_TRUE(WaitUntil([&] { return ManifestFolder() == std::set<std::string>{"pkg_v1.hash"}; },
                          [] { QelAssets::Update(); }))
        << "no partial manifest, no temporary file";
}

// If both loads wrote to one temporary path, their bytes would mix and verification would fail.
// Both must succeed, and the folder must end with one manifest and one hash whichever load
// finishes last.
TEST_F(CacheManifestOperationsTest, TwoLoadsOfOneVersionEachUseTheirOwnTemporaryFile) {
    Publish("v1");
    // Both transfers are held open together (about a second each), so both
    // write at once even on a loaded machine.
    _mainServer->AddFault("/pkg_v1.bytes", 0, ContentFault::Throttle(256));
    // The position 0 in the fault above applies it to both requests, unlike the 1 and 3 used for
    // single requests in the version test.
    const auto fileSystem = CreateRemote();
    auto a = fileSystem->LoadPackageManifestAsync("v1", 60);
    auto b = fileSystem->LoadPackageManifestAsync("v1", 60);
    OperationSystem::StartOperation("pkg", a);
    OperationSystem::StartOperation("pkg", b);
    EXPECT_TRUE(WaitUntil([&] { return a->IsDone() && b->IsDone(); }, [] { QelAssets::Update(); }));
    EXPECT_EQ(a->Status(), EOperationStatus::Succeeded) << a->Error();
    EXPECT_EQ(b->Status(), EOperationStatus::Succeeded) << b->Error();
    EXPECT_EQ(_mainServer->Requests("/pkg_v1.bytes").size(), 2u);
    // Without this check the test would also pass if the loads ran one after the other, which
    // would prove nothing about their temporary files.
    EXPECT_GE(_mainServer->MaxConcurrentConnections(), 2) << "the two downloads overlapped";
    EXPECT_EQ(ManifestFolder(), (std::set<std::string>{"pkg_v1.bytes", "pkg_v1.hash"}));
}

// Checks the version at three points: the caller's text before any path or URL is built, the
// version written inside a verified manifest, and the match between the two.
TEST_F(CacheManifestOperationsTest, HostileVersionsNeverNameAFileOrURL) {
    const auto fileSystem = CreateRemote();
    for (const std::string version : {"../../escape", "v1/../../x", "", "a\nb", ".."}) {
        const auto op = Load(fileSystem, version);
        EXPECT_EQ(op->Status(), EOperationStatus::Failed) << version;
        EXPECT_EQ(op->Error().rfind("Invalid package version : ", 0), 0u) << op->Error();
    }
    // No request was sent for any of the five texts, so the refusal comes before the network and
    // not from a server's answer.
    EXPECT_EQ(RequestCount(), 0u);
    EXPECT_FALSE(Exists(_dir.File("escape.hash")));

    // A manifest that verifies but names a hostile version of its own is
    // refused and removed like one that does not parse.
    Publish("v3", "../v3");
    const auto op = Load(fileSystem, "v3");
    EXPECT_EQ(op->Status(), EOperationStatus::Failed);
    EXPECT_EQ(op->Error(), "Invalid package version in manifest !");
    EXPECT_EQ(ManifestFolder(), std::set<std::string>{});

    // A version with a line end from the caller is trimmed, as the server's is.
    Publish("v4");
    EXPECT_EQ(Load(fileSystem, "v4\n")->Status(), EOperationStatus::Succeeded);

    // Stored under v5's names but another version's manifest: activating it
    // would put v4 in v5's place (or, when v4 is active, be skipped as active).
    Publish("v5", "v4");
    const auto other = Load(fileSystem, "v5");
    EXPECT_EQ(other->Status(), EOperationStatus::Failed);
    EXPECT_EQ(other->Error(), "The manifest is of package pkg version v4, not of pkg version v5 !");
}

// The bound is inclusive: four bytes pass with a limit of 4 and are refused with a limit of 3. On
// refusal the output is emptied, so bytes from the read before cannot be taken for the file's
// content.
TEST_F(CacheManifestOperationsTest, BoundedReadsAndTheDescription) {
    const std::string path = _dir.File("f");
    std::vector<uint8_t> bytes;
    using Helper = CacheManifestFileHelper;
    EXPECT_EQ(Helper::ReadBoundedFile(path, 4, bytes), Helper::EReadResult::Missing);
    WriteText(path, "abcd");
    EXPECT_EQ(Helper::ReadBoundedFile(path, 4, bytes), Helper::EReadResult::Ok) << "a file at the bound is read";
    EXPECT_EQ(bytes.size(), 4u);
    EXPECT_EQ(Helper::ReadBoundedFile(path, 3, bytes), Helper::EReadResult::TooLarge);
    EXPECT_TRUE(bytes.empty());

    // The operation is not started; its description is built from the constructor's arguments
    // alone.
    const auto load = std::make_shared<LoadCachePackageManifestOperation>(CreateRemote(), "v1", "0a1b");
    EXPECT_EQ(load->GetOperationDesc(), "PackageVersion : v1 PackageHash : 0a1b");
}

// The cache created by class name inside a host-mode package, the built-in
// parameters left empty: version, manifest and clear through the package,
// then a restart on the same folder with the servers gone.
TEST_F(CacheManifestOperationsTest, AHostModePackageUpdatesThroughTheCacheAndRestartsOffline) {
    Publish("v1");
    ServeVersion("v1\n");
    // Waits for the pool before each update, as the package start-up can have work there. It takes
    // any operation type and checks success, so the steps below need no status checks of their
    // own.
    auto run = [](const auto& op) {
        EXPECT_TRUE(WaitUntil([&] { return op->IsDone(); },
                              [] {
                                  engine::ThreadPool::WaitForIdle();
                                  QelAssets::Update();
                              }));
        EXPECT_EQ(op->Status(), EOperationStatus::Succeeded) << op->Error();
    };
    // Builds a new services object, parameter set and package on the same Root(), so the second
    // call stands for the next start of the application.
    auto start = [&](const std::string& name) {
        std::shared_ptr<IRemoteServices> services = std::make_shared<TwoServers>(*_mainServer, *_fallbackServer);
        HostPlayModeParameters parameters;
        parameters.CacheFileSystemParameters =
            FileSystemParameters::CreateDefaultCacheFileSystemParameters(services, nullptr, Root());
        auto package = QelAssets::CreatePackage(name);
        run(package->InitializeAsync(parameters));
        return package;
    };

    {
        const auto package = start("pkg");
        const auto version = package->RequestPackageVersionAsync(true, 60);
        run(version);
        EXPECT_EQ(version->PackageVersion(), "v1");
        run(package->UpdatePackageManifestAsync(version->PackageVersion(), 60));
        // Planted after v1 became active, so the clear has one unused version to remove and one
        // active version to keep.
        WriteText(ManifestPath("v0"), "old");
        run(package->ClearCacheFilesAsync(EFileClearMode::ClearUnusedManifestFiles));
        EXPECT_FALSE(Exists(ManifestPath("v0")));
        EXPECT_TRUE(Exists(ManifestPath("v1")));
        run(package->DestroyAsync());
        // The name "pkg" is used again below, so the first package is destroyed and then removed
        // before the second is created.
        QelAssets::RemovePackage(package);
    }
    _mainServer->Stop();
    _fallbackServer->Stop();
    // Taken after the servers stop and before the restart, so any request that the second package
    // managed to make would change the count.
    const size_t requests = RequestCount();
    const auto again = start("pkg");
    // The version is given directly, because asking a server for it is not possible offline. The
    // manifest stored by the first package, and spared by its clear, is what makes this update
    // succeed.
    run(again->UpdatePackageManifestAsync("v1", 60));
    EXPECT_EQ(RequestCount(), requests) << "the cached manifest serves without a request";
    run(again->DestroyAsync());
}

}  // namespace
}  // namespace qel::test
