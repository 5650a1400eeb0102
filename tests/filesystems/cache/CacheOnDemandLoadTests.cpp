// Loading bundles the cache does not hold yet: fetched from the content
// servers on demand, then served; a corrupt cached file is deleted and
// fetched again by the next load; a load aborted mid-download ends failed
// and leaves nothing cached.

#include "core/filesystem/IRemoteServices.h"
#include "engine/bundle/AssetBundle.h"
#include "engine/bundle/BundleContainerWriter.h"
#include "engine/runtime/Player.h"
#include "engine/threads/ThreadPool.h"
#include "filesystems/bundle/AssetBundleResult.h"
#include "filesystems/bundle/RawBundleResult.h"
#include "tests/filesystems/cache/CacheFixture.h"
#include "tests/support/ContentServer.h"
#include "tests/support/WebWait.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace qel::test {
namespace {

using engine::LogType;
namespace fs = std::filesystem;

// Answers the URL queries from two local servers, one as main and one as fallback, so a load runs
// its real download path against them. It holds plain references and owns neither server, so both
// must still exist whenever a URL is asked for.
class TwoServers : public IRemoteServices {
public:
    TwoServers(const ContentServer& main, const ContentServer& fallback) : _main(main), _fallback(fallback) {}
    std::string GetRemoteMainURL(const std::string& fileName) override { return _main.Url(fileName); }
    std::string GetRemoteFallbackURL(const std::string& fileName) override { return _fallback.Url(fileName); }

private:
    const ContentServer& _main;
    const ContentServer& _fallback;
};

// Builds a bundle with one object named "asset", the name the tests look up after a load. The
// payload size decides how much there is to transfer: 7 bytes by default, 256 KiB for the abort
// test.
std::vector<uint8_t> Container(size_t payloadSize = 7) {
    engine::BundleContainerWriter writer;
    writer.AddObject("asset", "T", std::string(payloadSize, 'p'));
    return writer.Build();
}

class CacheOnDemandLoadTest : public CacheFixture {
protected:
    // Besides the framework, the looping tests call this between passes, when the folders may
    // already exist; create_directories accepts that.
    void SetUp() override {
        CacheFixture::SetUp();
        fs::create_directories(_dir.File("main"));
        fs::create_directories(_dir.File("fallback"));
        _main = std::make_unique<ContentServer>(_dir.File("main"));
        _fallback = std::make_unique<ContentServer>(_dir.File("fallback"));
    }
    // Destroys the servers before the base fixture's own teardown, the reverse of the order in
    // SetUp.
    void TearDown() override {
        _main.reset();
        _fallback.reset();
        CacheFixture::TearDown();
    }

    // Both servers hold the file under the bundle's remote file name.
    void Publish(const PackageBundle& bundle, const std::vector<uint8_t>& bytes) {
        WriteFile(_dir.File("main") + "/" + bundle.FileName(), bytes);
        WriteFile(_dir.File("fallback") + "/" + bundle.FileName(), bytes);
    }

    // Reads remote URLs from the servers; started, so its download centre runs.
    std::shared_ptr<DefaultCacheFileSystem> CreateRemote() {
        std::shared_ptr<IRemoteServices> services = std::make_shared<TwoServers>(*_main, *_fallback);
        auto p = FileSystemParameters::CreateDefaultCacheFileSystemParameters(services, nullptr, Root());
        auto fileSystem = std::dynamic_pointer_cast<DefaultCacheFileSystem>(p.CreateFileSystem("pkg"));
        Start(fileSystem);
        EXPECT_TRUE(fileSystem->DownloadCenter()) << "the start-up made the download centre";
        return fileSystem;
    }

    // One step of the main loop. Pool work is waited out first and the operations are updated
    // last, so an operation can see in the same frame what the workers and the player just
    // finished.
    static void Frame() {
        engine::ThreadPool::WaitForIdle();
        engine::Player::RunFrame();
        OperationSystem::Update();
    }

    // Through the scheduler, frame by frame, until done (bounded: a broken transfer fails the test).
    static void RunToEnd(const std::shared_ptr<FSLoadBundleOperation>& op) {
        OperationSystem::StartOperation("pkg", op);
        // An ASSERT here would leave only this helper and not the calling test, so callers check
        // the operation's status themselves.
        EXPECT_TRUE(WaitUntil([&] { return op->IsDone(); }, Frame)) << "the load ends";
    }

    std::unique_ptr<ContentServer> _main;
    std::unique_ptr<ContentServer> _fallback;
};

TEST_F(CacheOnDemandLoadTest, UncachedBundleIsFetchedThenServed) {
    const auto container = Container();
    for (const auto type : {EBuildBundleType::AssetBundle, EBuildBundleType::RawBundle}) {
        SCOPED_TRACE(static_cast<int>(type));
        // Set before the load starts, because the type decides which kind of result the load has
        // to produce.
        _manifest.BuildBundleType = type;
        const std::string hash = Hash(1);
        const auto bundle = Bundle(hash, container);
        Publish(bundle, container);
        const auto fileSystem = CreateRemote();
        // Without this precondition the load could be served from the cache, and the request count
        // below would say nothing about fetching.
        ASSERT_FALSE(fileSystem->Exists(bundle));
        const auto op = fileSystem->LoadBundleFile(bundle);
        RunToEnd(op);
        ASSERT_EQ(op->Status(), EOperationStatus::Succeeded) << op->Error();
        EXPECT_TRUE(fileSystem->Exists(bundle)) << "recorded in the cache";
        EXPECT_EQ(fileSystem->VerifyCacheFile(bundle), EFileVerifyResult::Succeeded);
        EXPECT_EQ(op->DownloadProgress, 1.0f);
        EXPECT_EQ(op->DownloadedBytes, bundle.FileSize);
        EXPECT_EQ(_main->Requests("/" + bundle.FileName()).size(), 1u) << "fetched once, from the main server";
        // An asset bundle is opened and must list the object that Container put in; a raw bundle
        // has no object list, so its bytes are compared with the published ones.
        if (type == EBuildBundleType::AssetBundle) {
            const auto result = std::dynamic_pointer_cast<AssetBundleResult>(op->Result);
            ASSERT_TRUE(result && result->Bundle());
            EXPECT_TRUE(result->Bundle()->Contains("asset"));
            result->UnloadBundleFile();
        } else {
            ASSERT_TRUE(std::dynamic_pointer_cast<RawBundleResult>(op->Result));
            EXPECT_EQ(op->Result->ReadBundleFileData(), container);
        }
        // Both passes use the same hash, so the cache root is wiped to make the second one start
        // uncached, and the new servers start with no recorded requests. SetUp comes last because
        // the framework runs TearDown once more after the test body and needs a fixture that is
        // set up.
        TearDown();
        fs::remove_all(Root());
        SetUp();
    }
}

TEST_F(CacheOnDemandLoadTest, CorruptCachedFileIsDeletedAndTheNextLoadFetchesItAgain) {
    const auto container = Container();
    const std::string hash = Hash(2);
    auto damaged = container;
    // Flips the lowest bit of the middle byte, so 0x70 would become 0x71. The size stays the same,
    // which leaves the content as the only difference.
    damaged[damaged.size() / 2] ^= 0x01;
    // Cached damaged, with a record that matches the damage: the start-up keeps it.
    WriteCached(hash, damaged);
    // The bundle describes the intact container, while the cache holds the damaged copy under the
    // same hash.
    const auto bundle = Bundle(hash, container);
    Publish(bundle, container);
    const auto fileSystem = CreateRemote();
    ASSERT_TRUE(fileSystem->Exists(bundle));

    const auto first = fileSystem->LoadBundleFile(bundle);
    RunToEnd(first);
    EXPECT_EQ(first->Status(), EOperationStatus::Failed);
    EXPECT_EQ(first->Error(), "Find corrupted asset bundle file and delete : b.bundle");
    EXPECT_FALSE(fileSystem->Exists(bundle));
    EXPECT_FALSE(Exists(BundleFolder(hash)));
    // Shows that the failure came from the cached file itself: the first load deletes it and ends,
    // without falling through to a download.
    EXPECT_TRUE(_main->Requests("/" + bundle.FileName()).empty()) << "nothing fetched for a cached file";

    // Same file system and same bundle, with no restart between, so the deletion must already have
    // dropped the in-memory record for this load to go to the server.
    const auto second = fileSystem->LoadBundleFile(bundle);
    RunToEnd(second);
    ASSERT_EQ(second->Status(), EOperationStatus::Succeeded) << second->Error();
    // The count covers the whole test; it was zero after the first load, so this request belongs
    // to the second.
    EXPECT_EQ(_main->Requests("/" + bundle.FileName()).size(), 1u) << "fetched afresh";
    EXPECT_EQ(fileSystem->VerifyCacheFile(bundle), EFileVerifyResult::Succeeded);
    const auto result = std::dynamic_pointer_cast<AssetBundleResult>(second->Result);
    ASSERT_TRUE(result && result->Bundle());
    EXPECT_TRUE(result->Bundle()->Contains("asset"));
    result->UnloadBundleFile();
}

TEST_F(CacheOnDemandLoadTest, AbortWhileDownloadingEndsFailedAndCachesNothing) {
    // Sixteen times the 16 KiB given to the throttle below, so plenty is left to transfer when the
    // abort is set.
    const auto container = Container(256 * 1024);
    for (const auto type : {EBuildBundleType::AssetBundle, EBuildBundleType::RawBundle}) {
        SCOPED_TRACE(static_cast<int>(type));
        _manifest.BuildBundleType = type;
        const std::string hash = Hash(3);
        const auto bundle = Bundle(hash, container);
        Publish(bundle, container);
        // Both servers are slowed, so a switch to the fallback could not finish the transfer early
        // either.
        _main->AddFault("/" + bundle.FileName(), 0, ContentFault::Throttle(16 * 1024));
        _fallback->AddFault("/" + bundle.FileName(), 0, ContentFault::Throttle(16 * 1024));
        const auto fileSystem = CreateRemote();
        const auto op = fileSystem->LoadBundleFile(bundle);
        OperationSystem::StartOperation("pkg", op);
        // Also stops on IsDone, so a load that fails before its first byte is reported at once by
        // the next check, with its error, and not as a timeout.
        ASSERT_TRUE(WaitUntil([&] { return op->DownloadedBytes > 0 || op->IsDone(); }, Frame))
            << "the transfer is under way";
        ASSERT_FALSE(op->IsDone()) << op->Error();
        // Only a flag: the operation acts on it in a later update, hence the second wait.
        op->AbortDownloadFile = true;
        ASSERT_TRUE(WaitUntil([&] { return op->IsDone(); }, Frame));
        EXPECT_EQ(op->Status(), EOperationStatus::Failed);
        EXPECT_EQ(op->Error(), "Abort download file !");
        EXPECT_FALSE(op->Result);
        // The centre drops the unheld downloader at its next update; its partial file goes with it.
        for (int frame = 0; frame < 3; ++frame) Frame();
        // Three traces are checked separately: the record, the temporary file and the bundle
        // folder.
        EXPECT_FALSE(fileSystem->Exists(bundle));
        EXPECT_FALSE(Exists(fileSystem->GetTempFilePath(bundle))) << "no partial file is left";
        EXPECT_FALSE(Exists(BundleFolder(hash)));
        TearDown();
        fs::remove_all(Root());
        SetUp();
    }
}

}  // namespace
}  // namespace qel::test
