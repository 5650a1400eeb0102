/*
 * Checks the process-wide state that starting and stopping QelAssets leaves behind. Initialize
 * creates a persistent driver object, the driver's frame updates run the operation scheduler, and
 * Destroy takes both down and releases code still waiting on an operation. The tests run frames by
 * hand through engine::Player, so an operation moves on when a test says so. Engine warnings are
 * read from the fixture's Log(), apart from the ILogger handed to Initialize.
 */
#include "core/entry/QelAssets.h"
#include "core/entry/QelAssetsDriver.h"
#include "core/operations/GameAsyncOperation.h"
#include "core/operations/OperationSystem.h"
#include "core/operations/Task.h"
#include "engine/runtime/Player.h"
#include "tests/support/EngineFixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace qel::test {
namespace {

using engine::LogType;

class RecordingLogger : public ILogger {
public:
    std::vector<std::string> Lines;
    void Log(const std::string& m) override { Lines.push_back("log:" + m); }
    void Warning(const std::string& m) override { Lines.push_back("warning:" + m); }
    void Error(const std::string& m) override { Lines.push_back("error:" + m); }
    void Exception(const std::exception& e) override { Lines.push_back(std::string("exception:") + e.what()); }
};

// Counts the scheduler's calls so that a test can see when they stop. The default FinishAfter is
// far beyond the frames run here, so the operation stays unfinished; with 3, the third OnUpdate
// raises Updates to 3 and sets Succeeded.
class CountingGameOperation : public GameAsyncOperation {
public:
    int Updates = 0;
    int Aborts = 0;
    int FinishAfter = 1000000;

protected:
    void OnStart() override {}
    void OnUpdate() override {
        if (++Updates >= FinishAfter) SetStatus(EOperationStatus::Succeeded);
    }
    void OnAbort() override { ++Aborts; }
};

class QelAssetsTest : public EngineFixture {};

TEST_F(QelAssetsTest, InitializeOnceWithOneDriverAndTheFirstLogger) {
    auto first = std::make_shared<RecordingLogger>();
    auto second = std::make_shared<RecordingLogger>();
    QelAssets::Initialize(first);
    QelAssets::Initialize(second);
    EXPECT_TRUE(QelAssets::IsInitialized());
    EXPECT_TRUE(Log().Contains(LogType::Warning, "QelAssets is initialized !"))
        << "the second call warns on the engine log directly";
    EXPECT_EQ(QelLogger::Logger(), first);
    const auto drivers = engine::Player::FindObjectsByName("[QelAssets]");
    ASSERT_EQ(drivers.size(), 1u);
    EXPECT_TRUE(drivers[0]->IsPersistent());
    EXPECT_NE(drivers[0]->GetComponent<QelAssetsDriver>(), nullptr);
}

TEST_F(QelAssetsTest, DriverRunsTheSchedulerEachFrame) {
    QelAssets::Initialize();
    auto op = std::make_shared<CountingGameOperation>();
    op->FinishAfter = 3;
    QelAssets::StartOperation(op);
    EXPECT_EQ(op->PackageName(), "");
    engine::Player::RunFrames(3);
    EXPECT_EQ(op->Status(), EOperationStatus::Succeeded);
}

TEST_F(QelAssetsTest, TimeSliceHasATenMillisecondFloorUntilDestroy) {
    struct Case {
        int64_t requested;
        int64_t stored;
        bool warns;
    };
    // Both sides of the floor: 5 and 9 are raised to 10 with a warning, while 10 itself is stored
    // as given without one.
    const Case cases[] = {{5, 10, true}, {9, 10, true}, {10, 10, false}, {250, 250, false}};
    QelAssets::Initialize();
    for (const auto& c : cases) {
        Log().Clear();
        QelAssets::SetOperationSystemMaxTimeSlice(c.requested);
        EXPECT_EQ(OperationSystem::MaxTimeSlice(), c.stored) << c.requested;
        EXPECT_EQ(Log().Contains(LogType::Warning, "MaxTimeSlice minimum value is 10 milliseconds."), c.warns)
            << c.requested;
    }
    // The last case left 250 in the scheduler, so a slice that outlived Destroy would show in the
    // check after the new Initialize.
    QelAssets::Destroy();
    QelAssets::Initialize();
    EXPECT_EQ(OperationSystem::MaxTimeSlice(), OperationSystem::UnlimitedTimeSlice);
}

// Takes the pointer by value so that the coroutine frame shares ownership of the operation while
// suspended. The status is read after resuming, so the result tells how the operation ended.
Task<EOperationStatus> AwaitStatus(std::shared_ptr<AsyncOperationBase> op) {
    co_await *op;
    co_return op->Status();
}

TEST_F(QelAssetsTest, DestroyStopsEverythingAndLeavesNoAwaiterBehind) {
    QelAssets::Initialize();
    auto op = std::make_shared<CountingGameOperation>();
    QelAssets::StartOperation(op);
    engine::Player::RunFrame();
    int callbacks = 0;
    // Two kinds of listener wait on the same operation: teardown must drop this callback uncalled,
    // yet resume the awaiting task below.
    op->Completed().Add([&](AsyncOperationBase&) { ++callbacks; });
    auto task = AwaitStatus(op);

    QelAssets::Destroy();
    EXPECT_FALSE(QelAssets::IsInitialized());
    EXPECT_EQ(callbacks, 0);
    EXPECT_EQ(op->Aborts, 0) << "game operations are dropped without an abort";
    ASSERT_TRUE(task.IsDone()) << "awaiting code resumes when the system is torn down";
    EXPECT_EQ(task.Result(), EOperationStatus::Failed);

    const int updates = op->Updates;
    engine::Player::RunFrames(3);
    EXPECT_EQ(op->Updates, updates) << "nothing runs after Destroy";
    EXPECT_TRUE(engine::Player::FindObjectsByName("[QelAssets]").empty()) << "the driver object is destroyed";

    QelAssets::Destroy();  // twice: no effect
    QelAssets::Initialize();
    EXPECT_EQ(engine::Player::FindObjectsByName("[QelAssets]").size(), 1u);
}

TEST_F(QelAssetsTest, DuplicateDriverCheckWarnsOnlyForTheSameFrame) {
    QelAssetsDriver a, b;
    // A reset leaves both the frame count and LatestUpdateFrame at 0. Running a frame first makes
    // them differ, so the check on a has no earlier mark for the same frame.
    engine::Player::RunFrame();
    a.DebugCheckDuplicateDriver();
    EXPECT_EQ(Log().Count(LogType::Warning), 0u);
    b.DebugCheckDuplicateDriver();
    EXPECT_TRUE(Log().Contains(LogType::Warning,
                               "There are two QelAssetsDriver in the scene. Please ensure there is always exactly one "
                               "driver in the scene."));
    engine::Player::RunFrame();
    Log().Clear();
    a.DebugCheckDuplicateDriver();
    EXPECT_EQ(Log().Count(LogType::Warning), 0u);
}

}  // namespace
}  // namespace qel::test
