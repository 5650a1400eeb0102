/*
 * Checks that the two teardown paths of QelLifecycle clear the library and engine state shared by
 * the whole process. Populate first dirties that state, from running operations and loaded bundles
 * to time scale and cached settings, and each test then tears down and inspects what remains.
 * ResetForTests must leave everything ready for use again, including the thread pool, while
 * Shutdown leaves the pool refusing work. An awaiter is attached before each teardown to prove
 * that waiting code is resumed.
 */
#include "core/entry/QelAssets.h"
#include "core/entry/QelAssetsDriver.h"
#include "core/entry/QelLifecycle.h"
#include "core/operations/GameAsyncOperation.h"
#include "core/operations/OperationSystem.h"
#include "core/operations/Task.h"
#include "core/utility/QelAssetSettings.h"
#include "core/utility/QelAssetSettingsData.h"
#include "core/utility/QelLogger.h"
#include "core/web/FailedRequestCounter.h"
#include "core/web/WebRequestUtility.h"
#include "engine/bundle/AssetBundle.h"
#include "engine/bundle/AssetObject.h"
#include "engine/bundle/BundleContainerWriter.h"
#include "engine/net/Caching.h"
#include "engine/runtime/Application.h"
#include "engine/runtime/Player.h"
#include "engine/runtime/Resources.h"
#include "engine/runtime/Time.h"
#include "engine/threads/ThreadPool.h"
#include "tests/support/EngineFixture.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>

namespace qel::test {
namespace {

class SilentLogger : public ILogger {
public:
    void Log(const std::string&) override {}
    void Warning(const std::string&) override {}
    void Error(const std::string&) override {}
    void Exception(const std::exception&) override {}
};

// Sets no status of its own, so it is still unfinished when teardown comes and the Failed status
// seen afterwards is the teardown's doing.
class EndlessGameOperation : public GameAsyncOperation {
protected:
    void OnStart() override {}
    void OnUpdate() override {}
    void OnAbort() override {}
};

// An object kind private to these tests. It does not derive from AssetObject, so a loaded "gem"
// that casts to AssetObject shows that the Gem registration was not used.
class Gem : public engine::Object {
    QEL_ENGINE_OBJECT_TYPE(Gem, Object)
    Gem(const std::string& name, std::span<const uint8_t>) : Object(name) {}
};

Task<EOperationStatus> AwaitStatus(std::shared_ptr<AsyncOperationBase> op) {
    co_await *op;
    co_return op->Status();
}

std::vector<uint8_t> GemBundle() {
    engine::BundleContainerWriter writer;
    // The stored type name is taken from the type itself, so it matches the kind that Populate
    // registers.
    writer.AddObject("gem", engine::TypeOf<Gem>()->FullName(), "x");
    return writer.Build();
}

class QelLifecycleTest : public EngineFixture {
protected:
    // Leaves something behind in every piece of process-wide state.
    std::shared_ptr<EndlessGameOperation> Populate() {
        QelAssets::Initialize(std::make_shared<SilentLogger>());
        auto op = std::make_shared<EndlessGameOperation>();
        QelAssets::StartOperation(op);
        OperationSystem::RegisterFinishCallback([](const std::string&, AsyncOperationBase&) {});
        engine::Player::RunFrames(3);
        // A temporary driver is enough here, because the frame it records is static. Frames must
        // have run before this, or the recorded value would still be 0 and its reset could not be
        // seen.
        QelAssetsDriver().DebugCheckDuplicateDriver();
        QelAssets::StartOperation(std::make_shared<EndlessGameOperation>());  // still new at reset
        engine::GameObject::Create("left behind");
        engine::AssetBundle::RegisterObjectKind<Gem>();
        engine::AssetBundle::LoadFromMemory(GemBundle());
        const std::string path = _dir.File("pending.bundle");
        engine::BundleContainerWriter writer;
        writer.AddObject("a", "T", "x");
        writer.WriteToFile(path);
        // Kept in a member so that the Shutdown test can still ask for its state once the pool has
        // stopped. Populate runs no frame after this request.
        _pending = engine::AssetBundle::LoadFromFileAsync(path);
        engine::Application::SetPersistentDataPath(_dir.Path());
        engine::Caching::SetCacheRoot(_dir.File("cache"));
        engine::Time::SetTimeScale(3.0f);
        auto settings = std::make_shared<QelAssetSettings>();
        settings->PackageManifestPrefix = "old";
        engine::Resources::Register("QelAssetSettings", settings);
        // Reading the instance here makes the settings data pick up and cache the registered
        // object, so a reset has to drop the cached copy as well as the resource.
        EXPECT_EQ(QelAssetSettingsData::Instance()->PackageManifestPrefix, "old");
        FailedRequestCounter::RecordRequestFailed("pkg", "event");
        WebRequestUtility::NativeWebRequestCreator() = [](const std::string&) { return nullptr; };
        return op;
    }

    // Declared before _pending and so destroyed after it: the request is released before the
    // directory that holds its file.
    TempDir _dir;
    std::shared_ptr<engine::AssetBundleCreateRequest> _pending;
};

TEST_F(QelLifecycleTest, ResetForTestsLeavesEverySingletonAsAtStart) {
    // Read before Populate moves the cache root, so the later comparison is against the real
    // starting value.
    const std::string defaultCacheRoot = engine::Caching::CacheRoot();
    auto op = Populate();
    auto awaiting = AwaitStatus(op);
    ASSERT_GT(QelAssetsDriver::LatestUpdateFrame, 0);

    QelLifecycle::ResetForTests();

    EXPECT_TRUE(awaiting.IsDone()) << "an awaiter of a dropped operation resumes, it is not left hanging";
    EXPECT_FALSE(QelAssets::IsInitialized());
    EXPECT_TRUE(OperationSystem::Operations().empty());
    EXPECT_TRUE(OperationSystem::NewOperations().empty()) << "operations started but not yet admitted go too";
    EXPECT_EQ(QelLogger::Logger(), nullptr);
    EXPECT_EQ(QelAssetsDriver::LatestUpdateFrame, 0);
    EXPECT_TRUE(engine::Player::Objects().empty()) << "the driver and every other object leave the world";
    EXPECT_TRUE(engine::AssetBundle::GetAllLoadedAssetBundles().empty());
    EXPECT_EQ(engine::Application::PersistentDataPath(), "");
    EXPECT_EQ(engine::Caching::CacheRoot(), defaultCacheRoot);
    EXPECT_EQ(engine::Time::FrameCount(), 0);
    EXPECT_FLOAT_EQ(engine::Time::TimeScale(), 1.0f);
    EXPECT_EQ(engine::Resources::Load("QelAssetSettings"), nullptr);
    EXPECT_EQ(QelAssetSettingsData::Instance()->PackageManifestPrefix, "") << "no settings cached from before";
    EXPECT_EQ(FailedRequestCounter::GetRequestFailedCount("pkg", "event"), 0);
    EXPECT_FALSE(WebRequestUtility::NativeWebRequestCreator());
    // Loads the same bytes as before without registering Gem again, to see which kind the loader
    // picks now.
    auto bundle = engine::AssetBundle::LoadFromMemory(GemBundle());
    ASSERT_TRUE(bundle);
    EXPECT_TRUE(std::dynamic_pointer_cast<engine::AssetObject>(bundle->LoadAsset("gem")))
        << "object kinds registered before the reset are gone";

    std::atomic<bool> ran = false;
    ASSERT_TRUE(engine::ThreadPool::QueueUserWorkItem([&] { ran = true; })) << "the pool takes work again";
    // Waits for the work item before reading the flag; the lambda also refers to a local variable,
    // so it must have run before the test returns.
    engine::ThreadPool::WaitForIdle();
    EXPECT_TRUE(ran.load());
    EXPECT_EQ(op->Status(), EOperationStatus::Failed);
}

TEST_F(QelLifecycleTest, ShutdownTearsDownEverythingAndStopsThePool) {
    auto op = Populate();
    // Attached after Populate has run its frames, so the operation is already in the scheduler
    // when the wait begins.
    auto awaiting = AwaitStatus(op);

    QelLifecycle::Shutdown();

    EXPECT_TRUE(awaiting.IsDone());
    EXPECT_FALSE(QelAssets::IsInitialized());
    EXPECT_TRUE(OperationSystem::Operations().empty());
    EXPECT_TRUE(engine::Player::Objects().empty());
    EXPECT_TRUE(engine::AssetBundle::GetAllLoadedAssetBundles().empty());
    EXPECT_EQ(QelLogger::Logger(), nullptr);
    EXPECT_FALSE(engine::ThreadPool::QueueUserWorkItem([] {})) << "nothing is queued after shutdown";
    // A request left over from before still finishes, on the main thread, rather than waiting forever.
    engine::Player::RunFrame();
    EXPECT_TRUE(_pending->IsDone());
}

}  // namespace
}  // namespace qel::test
