/*
 * Exercises the scheduler through whole passes: start operations, call Update, then check which
 * ones were stepped, finalised or removed. A started operation first sits in a new list, is
 * admitted by the next pass, is finalised in the pass that ends its work and leaves the list one
 * pass later. The tests also cover package aborts, priorities, the time slice and a reset during a
 * pass. The order of steps is read from a trace that the operations share.
 */
#include "core/operations/OperationSystem.h"
#include "engine/runtime/Time.h"
#include "tests/core/operations/TestOperations.h"
#include "tests/support/EngineFixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace qel::test {
namespace {

class OperationSystemTest : public EngineFixture {
protected:
    // Puts the clock under manual control, so time moves when a test advances it and the time
    // slice results are exact.
    void SetUp() override {
        EngineFixture::SetUp();
        engine::Time::SetManual(true);
        OperationSystem::Initialize();
    }
    // Sets the priority before handing the operation over, so it is in place when the next pass
    // admits it. The caller and the scheduler share ownership of the result, and a test may ignore
    // the returned pointer.
    std::shared_ptr<CountdownOperation> Start(const std::string& package, int updates, uint32_t priority = 0,
                                              std::string tag = {}) {
        auto op = std::make_shared<CountdownOperation>(updates, true, &_trace, std::move(tag));
        op->SetPriority(priority);
        OperationSystem::StartOperation(package, op);
        return op;
    }
    // Operations write to this through the pointer they got in Start, and tests clear it just
    // before the pass they want to examine.
    std::vector<std::string> _trace;
};

TEST_F(OperationSystemTest, LifeOfOneOperationAcrossPasses) {
    std::vector<std::string> events;
    // Both hooks are registered before the start, because the start event is raised within
    // StartOperation and would be missed otherwise.
    OperationSystem::RegisterStartCallback(
        [&](const std::string& pkg, AsyncOperationBase&) { events.push_back("start:" + pkg); });
    OperationSystem::RegisterFinishCallback(
        [&](const std::string& pkg, AsyncOperationBase&) { events.push_back("finish:" + pkg); });
    auto op = Start("A", 1);
    EXPECT_EQ(op->Starts, 1) << "InternalStart runs within StartOperation";
    EXPECT_EQ(op->PackageName(), "A");
    EXPECT_EQ(op->Updates, 0);
    int completed = 0;
    op->Completed().Add([&](AsyncOperationBase&) { ++completed; });

    OperationSystem::Update();
    EXPECT_EQ(op->Updates, 1);
    EXPECT_EQ(completed, 1) << "completion is delivered in the pass that finishes the work";
    EXPECT_EQ(OperationSystem::Operations().size(), 1u) << "removal waits for the next pass";
    OperationSystem::Update();
    EXPECT_TRUE(OperationSystem::Operations().empty());
    EXPECT_EQ(events, (std::vector<std::string>{"start:A", "finish:A"}));
}

TEST_F(OperationSystemTest, StartedDuringPassWaitsForTheNextPass) {
    std::shared_ptr<CountdownOperation> inner;
    auto outer = Start("", 1);
    // Starts a second operation while the pass is stepping the first. It is started at once but
    // must not be stepped by the pass already under way.
    outer->OnStep = [&] { inner = Start("", 1); };
    OperationSystem::Update();
    ASSERT_TRUE(inner);
    EXPECT_EQ(inner->Starts, 1);
    EXPECT_EQ(inner->Updates, 0);
    OperationSystem::Update();
    EXPECT_EQ(inner->Updates, 1);
}

TEST_F(OperationSystemTest, AdmissionSortsOnlyForPriorityAboveZero) {
    auto running = Start("", 10, 0, "running");
    // Admits this operation first, so the next two join a list that already has a member.
    OperationSystem::Update();
    _trace.clear();
    Start("", 10, 0, "a");
    Start("", 10, 0, "b");
    _trace.clear();
    OperationSystem::Update();
    EXPECT_EQ(_trace, (std::vector<std::string>{"update running", "update a", "update b"}))
        << "priority-0 operations run after the running ones, in start order";

    _trace.clear();
    Start("", 10, 0, "c");
    // Started last and admitted last, yet it must overtake both the operation started just before
    // it and those already running.
    Start("", 10, 5, "urgent");
    _trace.clear();
    OperationSystem::Update();
    ASSERT_FALSE(_trace.empty());
    EXPECT_EQ(_trace.front(), "update urgent") << "a new priority above zero sorts the whole list";
}

TEST_F(OperationSystemTest, TimeSliceStopsBeforeTheOperationThatFindsItSpent) {
    OperationSystem::SetMaxTimeSlice(10);
    std::vector<std::shared_ptr<CountdownOperation>> ops;
    for (int i = 0; i < 5; ++i) {
        // Two updates each, so an operation leaves the list after being stepped in two passes.
        ops.push_back(Start("", 2, 0, std::to_string(i)));
        ops.back()->OnStep = [] { engine::Time::AdvanceMilliseconds(4); };
    }
    _trace.clear();
    OperationSystem::Update();
    EXPECT_EQ(_trace, (std::vector<std::string>{"update 0", "update 1", "update 2"}))
        << "4 ms each: the busy test before the fourth sees 12 >= 10";
    _trace.clear();
    OperationSystem::Update();
    EXPECT_EQ(_trace, (std::vector<std::string>{"update 0", "update 1", "update 2"}))
        << "the list keeps its order from frame to frame";
    // By now operations 0 to 2 have used both their updates and are removed, so the third pass
    // reaches 3, which had no turn in the first two passes.
    _trace.clear();
    OperationSystem::Update();
    EXPECT_EQ(_trace.front(), "update 3");
}

TEST_F(OperationSystemTest, IsBusyOnlyWithAStopwatch) {
    OperationSystem::SetMaxTimeSlice(10);
    // 50 ms against a slice of 10 is busy even though no pass has run since the slice was set.
    engine::Time::AdvanceMilliseconds(50);
    EXPECT_TRUE(OperationSystem::IsBusy()) << "the slice is measured from the start of the last update phase";
    OperationSystem::DestroyAll();
    EXPECT_FALSE(OperationSystem::IsBusy());
    EXPECT_EQ(OperationSystem::MaxTimeSlice(), OperationSystem::UnlimitedTimeSlice);
}

TEST_F(OperationSystemTest, ClearPackageOperationAbortsOnlyThatPackage) {
    auto a1 = Start("A", 10);
    OperationSystem::Update();
    auto a2 = Start("A", 10);  // still in the new list
    // One operation of another package and one with an empty package name: neither may be touched
    // by clearing A.
    auto b = Start("B", 10);
    auto game = Start("", 10);
    OperationSystem::ClearPackageOperation("A");
    EXPECT_EQ(a1->Error(), "user abort");
    EXPECT_EQ(a2->Error(), "user abort");
    EXPECT_EQ(b->Status(), EOperationStatus::Processing);
    EXPECT_EQ(game->Status(), EOperationStatus::Processing);
    EXPECT_FALSE(a1->IsFinalized()) << "aborted operations are finalised by the next pass";
    OperationSystem::Update();
    EXPECT_TRUE(a1->IsFinalized());
    EXPECT_TRUE(a2->IsFinalized());
}

TEST_F(OperationSystemTest, ThrowingStepDoesNotStallTheOthers) {
    // Started before the good one, so an exception that escaped its step would end the pass before
    // the good one had its turn.
    auto bad = Start("", 5);
    bad->OnStep = [] { throw std::runtime_error("step exploded"); };
    auto good = Start("", 1);
    OperationSystem::Update();
    EXPECT_EQ(bad->Status(), EOperationStatus::Failed);
    EXPECT_EQ(bad->Error(), "step exploded");
    EXPECT_EQ(good->Status(), EOperationStatus::Succeeded) << "the pass goes on after a throwing step";
    EXPECT_TRUE(Log().Contains(engine::LogType::Exception, "step exploded"));
}

TEST_F(OperationSystemTest, DestroyAllDropsWithoutCallbacks) {
    auto op = Start("A", 10);
    OperationSystem::Update();
    // Stays in the new list, so the reset has to empty both lists and not just the admitted one.
    Start("", 10);
    int callbacks = 0;
    op->Completed().Add([&](AsyncOperationBase&) { ++callbacks; });
    // A slice other than the default is set so that the reset to unlimited can be seen.
    OperationSystem::SetMaxTimeSlice(50);
    OperationSystem::DestroyAll();
    EXPECT_TRUE(OperationSystem::Operations().empty());
    EXPECT_TRUE(OperationSystem::NewOperations().empty());
    EXPECT_EQ(callbacks, 0);
    EXPECT_EQ(OperationSystem::MaxTimeSlice(), OperationSystem::UnlimitedTimeSlice);
}

TEST_F(OperationSystemTest, DestroyAllFromInsideAStepIsSafe) {
    auto first = Start("", 10);
    // Empties the scheduler's list while the pass is still walking it, with the current operation
    // in the middle of its own step. That operation has to stay alive until its step returns.
    first->OnStep = [] { OperationSystem::DestroyAll(); };
    std::weak_ptr<CountdownOperation> weakFirst = first;
    auto second = Start("", 10);
    first.reset();  // the scheduler holds the only reference
    OperationSystem::Update();
    EXPECT_EQ(second->Updates, 0) << "the pass ends once its list is gone";
    EXPECT_TRUE(weakFirst.expired()) << "the dropped operation is released after the pass";
}

TEST_F(OperationSystemTest, OperationFinishedBeforeAdmissionIsStillRemoved) {
    auto op = std::make_shared<CountdownOperation>(1);
    OperationSystem::StartOperation("", op);
    op->UpdateOperation();  // finished and finalised while still in the new list
    // Removal has to follow from the finalised state, since no pass ever stepped this operation to
    // its end.
    OperationSystem::Update();
    OperationSystem::Update();
    EXPECT_TRUE(OperationSystem::Operations().empty());
}

TEST_F(OperationSystemTest, DebugSnapshotsListAdmittedOperationsOfThePackage) {
    auto parent = Start("A", 10);
    // Added as a child but not started, which is why its snapshot reports the status None while
    // the parent reports Processing.
    parent->AddChildOperation(std::make_shared<CountdownOperation>(1));
    Start("B", 10);
    EXPECT_TRUE(OperationSystem::GetDebugOperationInfos("A").empty()) << "the new list is not included";
    OperationSystem::Update();
    const auto infos = OperationSystem::GetDebugOperationInfos("A");
    ASSERT_EQ(infos.size(), 1u);
    EXPECT_EQ(infos[0].OperationName, "CountdownOperation");
    EXPECT_EQ(infos[0].Status, "Processing");
    EXPECT_EQ(infos[0].BeginTime, "");
    EXPECT_EQ(infos[0].ElapsedMilliseconds, 0);
    ASSERT_EQ(infos[0].Children.size(), 1u);
    EXPECT_EQ(infos[0].Children[0].Status, "None");
}

}  // namespace
}  // namespace qel::test
