/*
 * Drives operations by hand through start, update, abort and wait calls, and checks status, error
 * text, counters and log entries along the way. The tests separate two moments: the work ending,
 * which sets the status, and finalisation, which runs the callbacks and completes the task. An
 * update that ends the work does both in one call, while an abort or a wait ends the work and
 * leaves finalisation outstanding. CountdownOperation ends after the number of updates given to
 * it, so each test can choose the exact call on which something happens.
 */
#include "core/operations/OperationSystem.h"
#include "core/utility/NotImplemented.h"
#include "tests/core/operations/TestOperations.h"
#include "tests/support/EngineFixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

namespace qel::test {
namespace {

using engine::LogType;

// Leaves the scheduler uninitialised: these tests call UpdateOperation themselves, and the one
// block that needs passes initialises and destroys the scheduler on its own.
class AsyncOperationBaseTest : public EngineFixture {};

TEST_F(AsyncOperationBaseTest, FinalisesOnceWithCallbacksThenTask) {
    // Two updates are needed: the first leaves the operation running with its task open, the
    // second ends the work and finalises it in the same call.
    auto op = std::make_shared<CountdownOperation>(2);
    int calls = 0;
    op->Completed().Add([&](AsyncOperationBase& done) {
        ++calls;
        EXPECT_TRUE(done.IsFinalized()) << "callbacks run after the finalised flag is set";
        EXPECT_FLOAT_EQ(done.Progress(), 1.0f);
    });
    // The task is read before the start, so finalisation has to complete a task that was already
    // handed out.
    auto task = op->Task();
    op->StartOperation();
    op->UpdateOperation();
    EXPECT_FALSE(task.IsCompleted());
    op->UpdateOperation();
    EXPECT_EQ(op->Status(), EOperationStatus::Succeeded);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(task.IsCompleted());
    op->UpdateOperation();
    EXPECT_EQ(calls, 1) << "finalisation happens exactly once";
    EXPECT_EQ(op->Updates, 2) << "a done operation is not stepped again";
}

TEST_F(AsyncOperationBaseTest, CallbackAddedToDoneOperationRunsAtOnceAndIsNotKept) {
    auto op = std::make_shared<CountdownOperation>(1, false);
    op->StartOperation();
    op->UpdateOperation();
    int calls = 0;
    op->Completed().Add([&](AsyncOperationBase&) { ++calls; });
    EXPECT_EQ(calls, 1);
    // A callback that had been stored as well as run would raise the count to 2 here.
    op->UpdateOperation();
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(op->Task().IsCompleted()) << "a task first read after completion is already complete";
}

TEST_F(AsyncOperationBaseTest, RemovedCallbackDoesNotRun) {
    auto op = std::make_shared<CountdownOperation>(1);
    int calls = 0;
    auto token = op->Completed().Add([&](AsyncOperationBase&) { ++calls; });
    op->Completed().Remove(token);
    op->StartOperation();
    op->UpdateOperation();
    EXPECT_EQ(calls, 0);
}

TEST_F(AsyncOperationBaseTest, AbortReachesRunningChildrenFirstAndLeavesDoneOnesAlone) {
    // Five updates are more than this test performs on either operation, so parent and running can
    // end through the abort alone. The third operation ends on its single update and must come
    // through the abort unchanged.
    auto parent = std::make_shared<CountdownOperation>(5);
    auto running = std::make_shared<CountdownOperation>(5);
    auto done = std::make_shared<CountdownOperation>(1);
    parent->AddChildOperation(running);
    parent->AddChildOperation(done);
    parent->StartOperation();
    running->StartOperation();
    done->StartOperation();
    done->UpdateOperation();
    int callbacks = 0;
    parent->Completed().Add([&](AsyncOperationBase&) { ++callbacks; });

    parent->AbortOperation();
    EXPECT_EQ(running->Status(), EOperationStatus::Failed);
    EXPECT_EQ(running->Error(), "user abort");
    EXPECT_EQ(running->Aborts, 1);
    EXPECT_EQ(done->Status(), EOperationStatus::Succeeded);
    EXPECT_EQ(done->Aborts, 0);
    EXPECT_EQ(parent->Error(), "user abort");
    EXPECT_EQ(callbacks, 0) << "abort does not deliver completion; the next update does";
    EXPECT_TRUE(Log().Contains(LogType::Warning, "Async operaiton CountdownOperation has been abort !"));
    parent->UpdateOperation();
    EXPECT_EQ(callbacks, 1);

    // A parent that is already done keeps its status although its children are aborted.
    auto finished = std::make_shared<CountdownOperation>(1);
    auto child = std::make_shared<CountdownOperation>(5);
    finished->AddChildOperation(child);
    finished->StartOperation();
    child->StartOperation();
    // One update ends the parent while its child still has five to go, so the abort below meets a
    // done parent with a live child.
    finished->UpdateOperation();
    finished->AbortOperation();
    EXPECT_EQ(finished->Status(), EOperationStatus::Succeeded);
    EXPECT_EQ(child->Status(), EOperationStatus::Failed);
}

// Finalising or aborting runs children's completion callbacks inside the
// parent's own loop; game code there may edit the parent's children or drop
// its last reference.
TEST_F(AsyncOperationBaseTest, CallbacksMayEditOrDropTheParentWhileItFinalisesItsChildren) {
    {  // a grandchild's callback, run during the package abort, adds children to the parent
        OperationSystem::Initialize();
        auto parent = std::make_shared<CountdownOperation>(100);
        auto child = std::make_shared<CountdownOperation>(1);
        auto grandchild = std::make_shared<CountdownOperation>(100);
        // The scheduler is given the parent alone, so the parent's step has to update the child.
        // The grandchild gets no updates and is still unfinished when the child is finalised.
        parent->OnStep = [&] { child->UpdateOperation(); };
        parent->AddChildOperation(child);
        child->AddChildOperation(grandchild);
        OperationSystem::StartOperation("pkg", parent);
        child->StartOperation();
        OperationSystem::Update();  // the child ends and is finalised; the grandchild never ran
        ASSERT_TRUE(child->IsFinalized());
        int calls = 0;
        grandchild->Completed().Add([&](AsyncOperationBase&) {
            ++calls;
            // Grows the parent's child list from inside a callback that the abort triggered.
            // Twenty additions are enough to make a contiguous list reallocate, which would
            // invalidate iterators held by a loop over it.
            for (int i = 0; i < 20; ++i) parent->AddChildOperation(std::make_shared<CountdownOperation>(1));
        });
        OperationSystem::ClearPackageOperation("pkg");
        EXPECT_EQ(calls, 1) << "the aborted grandchild is finalised once";
        OperationSystem::DestroyAll();
    }
    {  // a child's callback drops the only owner of the parent being finalised
        auto holder = std::make_shared<CountdownOperation>(1);
        auto child = std::make_shared<CountdownOperation>(100);
        holder->AddChildOperation(child);
        holder->StartOperation();
        child->StartOperation();
        // A raw pointer is taken because the callback empties holder during the call below. It
        // must not be used after that call, since the parent's last owner is gone by then;
        // UpdateOperation itself has to cope with losing that owner midway.
        auto* parent = holder.get();
        bool dropped = false;
        child->Completed().Add([&](AsyncOperationBase&) {
            holder.reset();
            dropped = true;
        });
        child->AbortOperation();    // ended, not yet finalised
        parent->UpdateOperation();  // finalises the parent, which finalises the child
        EXPECT_TRUE(dropped);
    }
}

TEST_F(AsyncOperationBaseTest, WaitGuardFailsOnlyWhatIsStillRunning) {
    struct Case {
        int updatesToFinish;
        EOperationStatus expected;
        const char* why;
    };
    // The cases sit on both sides of the limit of 1000 steps. With 1000 the last permitted step
    // ends the work and the outcome stands; with 1001 one step is still owed when the limit is
    // reached, so the wait fails the operation.
    const Case cases[] = {
        {999, EOperationStatus::Succeeded, "finishing before the guard"},
        {1000, EOperationStatus::Succeeded, "the 1000th step finishing the work keeps its outcome"},
        {1001, EOperationStatus::Failed, "still running after 1000 steps fails with the guard error"},
    };
    for (const auto& c : cases) {
        // Cleared for each case, because the check for zero errors counts entries across the whole
        // log.
        Log().Clear();
        auto op = std::make_shared<CountdownOperation>(c.updatesToFinish);
        op->WaitForAsyncComplete();
        EXPECT_EQ(op->Status(), c.expected) << c.why;
        EXPECT_EQ(op->Starts, 1) << "an unstarted operation is started by the wait";
        if (c.expected == EOperationStatus::Failed) {
            EXPECT_EQ(op->Updates, 1000);
            EXPECT_EQ(op->Error(), "Operation CountdownOperation failed to wait for async complete !");
            EXPECT_TRUE(Log().Contains(LogType::Error, op->Error()));
        } else {
            EXPECT_EQ(Log().Count(LogType::Error), 0u) << c.why;
        }
        EXPECT_FALSE(op->IsFinalized()) << "the wait itself does not deliver completion";
    }
}

TEST_F(AsyncOperationBaseTest, SecondWaitDoesNothingAndUnsupportedWaitThrowsClassName) {
    // 5000 is far above the limit, so the first wait fails the operation after 1000 steps. A
    // second wait that looped again would raise Updates, which is why the count is saved in
    // between.
    auto op = std::make_shared<CountdownOperation>(5000);
    op->WaitForAsyncComplete();
    const int updates = op->Updates;
    op->WaitForAsyncComplete();
    EXPECT_EQ(op->Updates, updates);

    auto started = std::make_shared<CountdownOperation>(10);
    started->SupportsWait = false;
    started->StartOperation();
    try {
        started->WaitForAsyncComplete();
        FAIL() << "a kind without synchronous completion must raise";
    } catch (const NotImplemented& e) {
        EXPECT_STREQ(e.what(), "CountdownOperation");
    }
    // The flag stays set even though the wait ended in an exception.
    EXPECT_TRUE(started->IsWaitForAsyncComplete());

    auto plain = std::make_shared<NoWaitOperation>();
    EXPECT_THROW(plain->WaitForAsyncComplete(), NotImplemented);
    EXPECT_EQ(plain->ClassName(), "NoWaitOperation") << "the default class name is bare, without namespaces";
}

TEST_F(AsyncOperationBaseTest, ThrowingStepFailsTheOperationWithTheText) {
    auto op = std::make_shared<CountdownOperation>(3);
    // The exception leaves the step but must not leave UpdateOperation, which the test calls
    // without a try block. It becomes the Failed status and the error text, and the same call
    // still finalises the operation.
    op->OnStep = [] { throw std::runtime_error("disk on fire"); };
    op->StartOperation();
    op->UpdateOperation();
    EXPECT_EQ(op->Status(), EOperationStatus::Failed);
    EXPECT_EQ(op->Error(), "disk on fire");
    EXPECT_TRUE(op->IsFinalized());
    EXPECT_TRUE(Log().Contains(LogType::Exception, "disk on fire"));
}

TEST_F(AsyncOperationBaseTest, ThrowingCallbackDoesNotStopOtherCallbacksOrTheTask) {
    auto op = std::make_shared<CountdownOperation>(1);
    int later = 0;
    // The throwing callback is added first, so an exception that cut the delivery short would
    // leave later at 0 and the task open.
    op->Completed().Add([](AsyncOperationBase&) { throw std::runtime_error("bad callback"); });
    op->Completed().Add([&](AsyncOperationBase&) { ++later; });
    auto task = op->Task();
    op->StartOperation();
    op->UpdateOperation();
    EXPECT_EQ(later, 1);
    EXPECT_TRUE(task.IsCompleted());
    EXPECT_EQ(op->Status(), EOperationStatus::Succeeded) << "the work itself succeeded";
    EXPECT_TRUE(Log().Contains(LogType::Exception, "bad callback"));
}

TEST_F(AsyncOperationBaseTest, CompareToOrdersByDescendingPriority) {
    // Plain stack objects are enough here because they are compared and not started or updated.
    CountdownOperation low(1), high(1), same(1);
    low.SetPriority(1);
    high.SetPriority(7);
    same.SetPriority(1);
    // A negative result places the left operand first: 7 against 1 is below zero, so the higher
    // priority sorts to the front. Equal priorities give 0, so the comparison sets no order
    // between them.
    EXPECT_LT(high.CompareTo(low), 0);
    EXPECT_GT(low.CompareTo(high), 0);
    EXPECT_EQ(low.CompareTo(same), 0);
}

// Republishes the base's static formatter as a public member, so the test can call it without
// creating an operation.
class SpawnTimeProbe : public NoWaitOperation {
public:
    using AsyncOperationBase::SpawnTimeToString;
};

TEST_F(AsyncOperationBaseTest, SpawnTimeToString) {
    // 3725.5 seconds are 1 hour (3600), 2 minutes (120) and 5.5 seconds, and the fraction is
    // dropped.
    EXPECT_EQ(SpawnTimeProbe::SpawnTimeToString(3725.5f), "01:02:05");
    EXPECT_EQ(SpawnTimeProbe::SpawnTimeToString(0.0f), "00:00:00");
    // 360000 / 3600 = 100, so hours neither wrap at 24 nor get cut to two digits.
    EXPECT_EQ(SpawnTimeProbe::SpawnTimeToString(360000.0f), "100:00:00");
}

}  // namespace
}  // namespace qel::test
