#pragma once
// Base of every step-wise operation.
//
// An operation advances one step per UpdateOperation() and ends Succeeded
// or Failed with an error text. Top-level operations are owned by the
// scheduler (OperationSystem) while they run; children are owned by their
// parent's Children list. Completion is delivered once, at finalisation:
// the Completed callbacks, then the awaitable task. A child that ended but
// was not finalised by its parent's updates (an aborted one) is finalised
// with its parent, or at its abort when the parent is finalised already.
// Main thread only.
//
// Awaiting: `co_await *op` (or `co_await op->Task()`) suspends until the
// operation has been finalised; the continuation is queued and resumed on
// the main thread right after the scheduler pass, never inside it. A failed
// operation resumes its awaiters normally; read Status() and Error() after.

#include "core/operations/EOperationStatus.h"
#include "core/utility/Event.h"
#include "engine/runtime/Stopwatch.h"

#include <coroutine>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qel {

class AsyncOperationBase;
class OperationSystem;

using OperationCallback = std::function<void(AsyncOperationBase&)>;

// The awaitable completion of one operation; keeps the operation alive
// while a coroutine waits on it.
class OperationTask {
public:
    explicit OperationTask(std::shared_ptr<AsyncOperationBase> operation) : _operation(std::move(operation)) {}
    bool IsCompleted() const;
    bool await_ready() const;
    void await_suspend(std::coroutine_handle<> continuation) const;
    void await_resume() const {}

private:
    std::shared_ptr<AsyncOperationBase> _operation;
};

class AsyncOperationBase : public std::enable_shared_from_this<AsyncOperationBase> {
public:
    AsyncOperationBase();
    virtual ~AsyncOperationBase();
    AsyncOperationBase(const AsyncOperationBase&) = delete;
    AsyncOperationBase& operator=(const AsyncOperationBase&) = delete;

    // --- State ---
    EOperationStatus Status() const { return _status; }
    const std::string& Error() const { return _error; }
    float Progress() const { return _progress; }
    const std::string& PackageName() const { return _packageName; }
    bool IsDone() const { return _status == EOperationStatus::Succeeded || _status == EOperationStatus::Failed; }
    int64_t ElapsedMilliseconds() const { return _elapsedMilliseconds; }
    uint32_t Priority() const { return _priority; }
    void SetPriority(uint32_t priority) { _priority = priority; }
    const std::string& BeginTime() const { return _beginTime; }

    // --- Completion ---
    // Adding to an operation that is already done runs the callback at once
    // and does not keep it.
    class CompletedEvent {
    public:
        EventToken Add(OperationCallback callback);
        void Remove(EventToken token);

    private:
        friend class AsyncOperationBase;
        explicit CompletedEvent(AsyncOperationBase& owner) : _owner(owner) {}
        AsyncOperationBase& _owner;
    };
    CompletedEvent Completed() { return CompletedEvent(*this); }
    OperationTask Task();
    OperationTask operator co_await() { return Task(); }

    // --- Waiting ---
    void WaitForAsyncComplete();
    int CompareTo(const AsyncOperationBase& other) const;

    // Frame-stepped waiting: true while the operation is not done.
    bool MoveNext() const { return !IsDone(); }
    std::nullptr_t Current() const { return nullptr; }
    void Reset() {}

    // --- Within the asset system ---
    bool IsWaitForAsyncComplete() const { return _isWaitForAsyncComplete; }
    bool IsFinalized() const { return _isFinalized; }
    void StartOperation();
    void UpdateOperation() {
        if (!IsDone()) {
            // Inline: the scheduler calls this for every running operation each frame.
            try {
                InternalUpdate();
            } catch (...) {
                FailWithCurrentException();
            }
        }
        if (IsDone() && !_isFinalized) Finalize();
    }
    void AbortOperation();
    void AddChildOperation(std::shared_ptr<AsyncOperationBase> child);
    const std::vector<std::shared_ptr<AsyncOperationBase>>& Children() const { return _children; }
    void SetPackageName(std::string packageName) { _packageName = std::move(packageName); }
    std::string GetOperationDesc() const { return InternalGetDesc(); }
    // The bare class name, without namespace; used in the abort warning,
    // the wait-guard error and the diagnostics.
    virtual std::string ClassName() const;

    // Drops a pending task's awaiters into the resume queue without running
    // callbacks; the scheduler uses it when it forgets operations.
    void ReleaseAwaitersOnDrop();

protected:
    // --- For the kinds ---
    // Lets the children go once this operation no longer drives them; the
    // ones that ended are finalised first, so nothing awaiting them waits forever.
    void ReleaseChildOperations();
    // Lets one child go (finalised first when it ended), for a parent that
    // keeps running while its children come and go.
    void RemoveChildOperation(const std::shared_ptr<AsyncOperationBase>& child);
    void SetStatus(EOperationStatus status) { _status = status; }
    void SetError(std::string error) { _error = std::move(error); }
    void SetProgress(float progress) { _progress = progress; }
    void SetElapsedMilliseconds(int64_t ms) { _elapsedMilliseconds = ms; }
    // One guarded step of a synchronous wait; returns IsDone().
    bool ExecuteWhileDone();

    virtual void InternalStart() = 0;
    virtual void InternalUpdate() = 0;
    virtual void InternalAbort() {}
    virtual void InternalWaitForAsyncComplete();
    virtual std::string InternalGetDesc() const { return {}; }
    // The base has just failed this operation itself (a step threw, or a
    // synchronous wait ran out of steps); a kind whose own state must end
    // with its status (callbacks of its own, places it holds) does it here.
    virtual void InternalFailed() {}

    // hh:mm:ss of a time in seconds, at least two digits each.
    static std::string SpawnTimeToString(float spawnTime);

private:
    friend class OperationTask;
    friend class OperationSystem;

    void Finalize();
    // Finalises every child that is done but was not finalised (recursively).
    void FinalizeEndedChildren();
    void CompleteTask();
    // Fails this operation with the text of the exception being handled, and logs it.
    void FailWithCurrentException();
    // Runs InternalFailed; what it throws is logged, never passed on.
    void NotifyFailed();
    // Runs a step; a step that throws fails this operation with the
    // exception's text instead of unwinding into the caller's loop.
    template <typename Step>
    void GuardedStep(Step&& step);

    void DebugBeginRecording();
    void DebugUpdateRecording();
    void DebugEndRecording();

    // The scheduler touches these on every pass: keep them together, first.
    EOperationStatus _status = EOperationStatus::None;
    bool _isFinalized = false;             // set when completion has been delivered
    bool _isWaitForAsyncComplete = false;  // set when a synchronous wait begins; never cleared
    bool _taskCreated = false;             // the task was read at least once
    bool _taskCompleted = false;           // completion reached the task
    uint32_t _priority = 0;
    int32_t _whileFrame = 1000;  // guarded steps left to a synchronous wait
    float _progress = 0.0f;

    Event<AsyncOperationBase&> _callback;                        // completion callbacks
    std::string _packageName;                                    // written by the scheduler
    std::vector<std::shared_ptr<AsyncOperationBase>> _children;  // owned; in the order added
    std::string _error;
    std::string _beginTime;
    int64_t _elapsedMilliseconds = 0;
    std::optional<engine::Stopwatch> _watch;         // only while debug recording runs
    std::vector<std::coroutine_handle<>> _awaiters;  // suspended on the task; resumed by the scheduler
};

}  // namespace qel
