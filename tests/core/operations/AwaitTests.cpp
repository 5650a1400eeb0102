/*
 * Checks what a coroutine sees when it awaits an operation or another task: when it resumes, what
 * it reads then and who keeps its frame alive. Most tests start operations in the scheduler,
 * suspend a coroutine on one, run passes with Update and then inspect an Observed record that the
 * coroutine filled in. Continuations run after a pass has stepped its operations, and DestroyAll
 * must resume waiting coroutines too, since no pass may follow it. Coroutines here take some
 * arguments by reference, so the referenced objects have to outlive the suspended frame.
 */
#include "core/operations/OperationSystem.h"
#include "core/operations/Task.h"
#include "tests/core/operations/TestOperations.h"
#include "tests/support/EngineFixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace qel::test {
namespace {

class AwaitTest : public EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        OperationSystem::Initialize();
    }
};

// Written by the coroutine through a reference, so it must live until the coroutine has ended. The
// initial values show that no resume has happened yet; -1 also remains when g_later is null.
struct Observed {
    bool resumed = false;
    int laterUpdatesAtResume = -1;
    EOperationStatus status = EOperationStatus::None;
    std::string error;
};

// Updated after the awaited operation in each pass.
CountdownOperation* g_later = nullptr;

// The operation is taken by value, so the suspended frame shares ownership of it. A failed
// operation does not throw at the await: the coroutine resumes normally and has to read the
// status, which it turns into 1 or -1.
Task<int> AwaitAndRead(std::shared_ptr<AsyncOperationBase> op, Observed& seen) {
    co_await *op;
    seen.resumed = true;
    if (g_later) seen.laterUpdatesAtResume = g_later->Updates;
    seen.status = op->Status();
    seen.error = op->Error();
    co_return op->Status() == EOperationStatus::Succeeded ? 1 : -1;
}

TEST_F(AwaitTest, AwaitingAFailingOperationResumesAfterThePassAndReadsStatus) {
    auto op = std::make_shared<CountdownOperation>(2, false);
    auto later = std::make_shared<CountdownOperation>(100);
    // A raw pointer to a local operation. It is set back to null after the second pass, because
    // later tests use the same coroutine and would otherwise read a destroyed object.
    g_later = later.get();
    OperationSystem::StartOperation("", op);
    OperationSystem::StartOperation("", later);
    Observed seen;
    auto task = AwaitAndRead(op, seen);
    EXPECT_FALSE(task.IsDone());

    OperationSystem::Update();
    EXPECT_FALSE(seen.resumed);
    OperationSystem::Update();
    g_later = nullptr;
    EXPECT_TRUE(seen.resumed);
    // The awaited operation ends as the first one in pass two, when the other has been stepped
    // once. Resuming on the spot would record 1; resuming after the pass records 2.
    EXPECT_EQ(seen.laterUpdatesAtResume, 2) << "continuations run after the whole pass, not inside it";
    EXPECT_EQ(seen.status, EOperationStatus::Failed);
    EXPECT_EQ(seen.error, "countdown failed");
    ASSERT_TRUE(task.IsDone());
    EXPECT_EQ(task.Result(), -1);
}

TEST_F(AwaitTest, AwaitingADoneOperationDoesNotSuspend) {
    auto op = std::make_shared<CountdownOperation>(1);
    // Ends the work without any scheduler pass, so nothing but the await itself can find the
    // operation done.
    op->WaitForAsyncComplete();
    Observed seen;
    auto task = AwaitAndRead(op, seen);
    EXPECT_TRUE(task.IsDone()) << "the task of a done operation is complete at its first read";
    EXPECT_EQ(task.Result(), 1);
}

Task<std::string> Outer(std::shared_ptr<AsyncOperationBase> op) {
    // Lives in this coroutine's frame, which stays suspended until the inner coroutine has
    // finished writing to it.
    Observed seen;
    // Bound to a reference on purpose: the awaited value must outlive the temporary task.
    const int& inner = co_await AwaitAndRead(op, seen);
    co_return "inner=" + std::to_string(inner);
}

TEST_F(AwaitTest, TasksAwaitTasks) {
    auto op = std::make_shared<CountdownOperation>(1);
    OperationSystem::StartOperation("", op);
    auto task = Outer(op);
    // A single pass has to resume the whole chain: the inner coroutine returns 1, and that in turn
    // resumes the outer one.
    OperationSystem::Update();
    ASSERT_TRUE(task.IsDone());
    EXPECT_EQ(task.Result(), "inner=1");
}

Task<void> Throws(std::shared_ptr<AsyncOperationBase> op) {
    co_await *op;
    // Thrown after a resume, so it surfaces while Update is running. The task has to store it, and
    // Result rethrows it to the reader.
    throw std::runtime_error("package exploded");
}

TEST_F(AwaitTest, ExceptionFaultsTheTask) {
    auto op = std::make_shared<CountdownOperation>(1);
    OperationSystem::StartOperation("", op);
    auto task = Throws(op);
    OperationSystem::Update();
    ASSERT_TRUE(task.IsFaulted());
    EXPECT_THROW(task.Result(), std::runtime_error);
}

TEST_F(AwaitTest, DestroyAllResumesEveryAwaiter) {
    auto aborted = std::make_shared<CountdownOperation>(100);
    auto running = std::make_shared<CountdownOperation>(100);
    // Not started and not stepped by anyone, so the reset is the one thing that can release its
    // awaiter.
    auto child = std::make_shared<CountdownOperation>(100);
    running->AddChildOperation(child);
    OperationSystem::StartOperation("A", aborted);
    OperationSystem::StartOperation("", running);
    OperationSystem::Update();
    Observed a, r, c;
    auto ta = AwaitAndRead(aborted, a);
    auto tr = AwaitAndRead(running, r);
    auto tc = AwaitAndRead(child, c);
    int callbacks = 0;
    running->Completed().Add([&](AsyncOperationBase&) { ++callbacks; });
    // Aborts the first operation with no pass afterwards, so DestroyAll meets one operation that
    // has ended but is not finalised and one that is still running.
    OperationSystem::ClearPackageOperation("A");
    OperationSystem::DestroyAll();
    EXPECT_TRUE(a.resumed && r.resumed && c.resumed) << "nothing awaits forever after a reset";
    EXPECT_EQ(a.error, "user abort");
    EXPECT_EQ(r.status, EOperationStatus::Failed) << "an operation dropped mid-way is not reported as running";
    EXPECT_EQ(callbacks, 0) << "callbacks of dropped operations never run";
}

TEST_F(AwaitTest, AwaitingAnAbortedChildResumesAndFreesBoth) {
    struct Case {
        bool parentFinishedFirst;
        const char* why;
    };
    for (const Case c : {Case{false, "the package's operations are aborted while the parent runs"},
                         Case{true, "the parent finished and was finalised, then it is aborted"}}) {
        // With 1 the parent is finalised in the first pass, before the child is awaited; with 100
        // it is still running when the abort comes.
        auto parent = std::make_shared<CountdownOperation>(c.parentFinishedFirst ? 1 : 100);
        auto child = std::make_shared<CountdownOperation>(100);  // the parent never updates it
        parent->AddChildOperation(child);
        OperationSystem::StartOperation("A", parent);
        OperationSystem::Update();
        Observed seen;
        { auto task = AwaitAndRead(child, seen); }  // detached: only the child's awaiter list holds the frame
        int callbacks = 0;
        child->Completed().Add([&](AsyncOperationBase&) { ++callbacks; });
        if (c.parentFinishedFirst) parent->AbortOperation();
        else OperationSystem::ClearPackageOperation("A");
        OperationSystem::Update();
        // The second pass matters for the ownership check below: a finalised operation stays in
        // the scheduler's list until the next pass, and the listed parent would keep the child
        // alive.
        OperationSystem::Update();
        EXPECT_TRUE(seen.resumed) << c.why;
        EXPECT_EQ(seen.error, "user abort") << c.why;
        EXPECT_EQ(callbacks, 1) << c.why;
        EXPECT_TRUE(child->IsFinalized()) << c.why;
        const std::weak_ptr<AsyncOperationBase> weakChild = child;
        parent.reset();
        child.reset();
        EXPECT_TRUE(weakChild.expired()) << c.why << ": the coroutine frame no longer holds the child";
    }
}

TEST_F(AwaitTest, DroppingTheTaskWhileSuspendedKeepsTheFrameUntilItEnds) {
    auto op = std::make_shared<CountdownOperation>(1);
    OperationSystem::StartOperation("", op);
    // Declared outside the block so that it outlives the dropped task, since the coroutine still
    // writes to it on resume.
    Observed seen;
    { auto task = AwaitAndRead(op, seen); }
    OperationSystem::Update();
    EXPECT_TRUE(seen.resumed) << "the detached coroutine still runs to its end (ASan checks the frame)";
}

// The awaited task and the order list are references into the test body and must outlive this
// frame, while the name is copied into it.
Task<int> Awaits(Task<int>& task, std::vector<std::string>& order, std::string name) {
    const int value = co_await task;
    order.push_back(name);
    co_return value;
}

TEST_F(AwaitTest, EveryCoroutineAwaitingOneTaskResumesInTurn) {
    auto op = std::make_shared<CountdownOperation>(1);
    OperationSystem::StartOperation("", op);
    Observed seen;
    auto shared = AwaitAndRead(op, seen);
    std::vector<std::string> order;
    auto a = Awaits(shared, order, "a");
    auto b = Awaits(shared, order, "b");
    auto c = Awaits(shared, order, "c");
    OperationSystem::Update();
    EXPECT_EQ(order, (std::vector<std::string>{"a", "b", "c"})) << "a later awaiter must not replace an earlier one";
    for (const auto* task : {&a, &b, &c}) {
        ASSERT_TRUE(task->IsDone());
        EXPECT_EQ(task->Result(), 1);
    }
}

TEST_F(AwaitTest, ThrowingFinishCallbackLeavesNoAwaiterBehind) {
    auto finished = std::make_shared<CountdownOperation>(1);
    auto running = std::make_shared<CountdownOperation>(100);
    OperationSystem::StartOperation("", finished);
    OperationSystem::StartOperation("", running);
    OperationSystem::Update();
    // Registered after the pass in which the first operation ended. Its finish callback comes in
    // the following pass, so that is the Update that throws.
    OperationSystem::RegisterFinishCallback(
        [](const std::string&, AsyncOperationBase&) { throw std::runtime_error("hook failed"); });
    Observed seen;
    auto task = AwaitAndRead(running, seen);
    EXPECT_THROW(OperationSystem::Update(), std::runtime_error);
    // No pass may follow (as after QelAssets::Destroy): the reset itself must resume.
    OperationSystem::DestroyAll();
    EXPECT_TRUE(seen.resumed);
    // Nothing aborted this operation earlier, so the text shows that the reset itself ended it.
    EXPECT_EQ(seen.error, "user abort");
}

}  // namespace
}  // namespace qel::test
