/*
 * Drives an operation from its start through guarded steps to one finalisation. A throwing step,
 * an abort or an exhausted synchronous wait only records Failed and an error; delivery waits for
 * Finalize, reached from the next update or through the parent. Finalize settles ended children,
 * runs the callbacks, then hands waiting coroutines to OperationSystem, which resumes them outside
 * its pass. ReleaseAwaitersOnDrop is the other ending, for operations the scheduler forgets: it
 * queues the awaiters but skips the callbacks.
 */
#include "core/operations/AsyncOperationBase.h"

#include "core/operations/OperationSystem.h"
#include "core/utility/NotImplemented.h"
#include "core/utility/QelLogger.h"
#include "engine/runtime/Time.h"
#include "engine/runtime/Type.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <typeinfo>

namespace qel {

const char* EOperationStatusName(EOperationStatus status) {
    switch (status) {
        case EOperationStatus::None: return "None";
        case EOperationStatus::Processing: return "Processing";
        case EOperationStatus::Succeeded: return "Succeeded";
        case EOperationStatus::Failed: return "Failed";
    }
    // Reached only by a value outside the four enumerators.
    return "None";
}

bool OperationTask::IsCompleted() const { return _operation->_taskCompleted; }
bool OperationTask::await_ready() const { return _operation->_taskCompleted; }
void OperationTask::await_suspend(std::coroutine_handle<> continuation) const {
    _operation->_awaiters.push_back(continuation);
}

AsyncOperationBase::AsyncOperationBase() { _children.reserve(10); }

AsyncOperationBase::~AsyncOperationBase() = default;

EventToken AsyncOperationBase::CompletedEvent::Add(OperationCallback callback) {
    // Done is enough, finalised is not required, so this callback can run before ones added
    // earlier.
    if (_owner.IsDone()) {
        callback(_owner);
        return 0;
    }
    return _owner._callback.Add(std::move(callback));
}

void AsyncOperationBase::CompletedEvent::Remove(EventToken token) { _owner._callback.Remove(token); }

OperationTask AsyncOperationBase::Task() {
    if (!_taskCreated) {
        _taskCreated = true;
        // Finalize skips CompleteTask while no task was read, so a first read after the end must
        // mark completion here or its awaiter would suspend forever.
        if (IsDone()) _taskCompleted = true;
    }
    // Needs an operation owned by a shared_ptr; otherwise shared_from_this throws.
    return OperationTask(shared_from_this());
}

// Compares instead of subtracting, since unsigned priorities would wrap. Priority 5 against 2
// gives -1 and is updated earlier.
int AsyncOperationBase::CompareTo(const AsyncOperationBase& other) const {
    // Higher priority sorts first.
    if (other._priority < _priority) return -1;
    if (other._priority > _priority) return 1;
    return 0;
}

std::string AsyncOperationBase::ClassName() const {
    std::string name = engine::Type::ShortName(engine::Type::DemangledName(typeid(*this)));
    const size_t templateStart = name.find('<');
    if (templateStart != std::string::npos) name.resize(templateStart);
    return name;
}

// Call only from inside a catch block: the bare throw rethrows the current exception and would
// terminate the program without one. Status and error are set before InternalFailed runs, so it
// can read both.
void AsyncOperationBase::FailWithCurrentException() {
    _status = EOperationStatus::Failed;
    try {
        throw;
    } catch (const std::exception& e) {
        _error = e.what();
        QelLogger::Exception(e);
    } catch (...) {
        _error = "unknown exception";
        QelLogger::Error("Operation " + ClassName() + " raised an unknown exception !");
    }
    NotifyFailed();
}

void AsyncOperationBase::NotifyFailed() {
    try {
        InternalFailed();
    } catch (const std::exception& e) {
        QelLogger::Exception(e);
    } catch (...) {
        QelLogger::Error("Failure handling of " + ClassName() + " raised an unknown exception !");
    }
}

template <typename Step>
void AsyncOperationBase::GuardedStep(Step&& step) {
    try {
        step();
    } catch (...) {
        FailWithCurrentException();
    }
}

void AsyncOperationBase::StartOperation() {
    if (_status != EOperationStatus::None) return;
    // Set before the step, so InternalStart may itself end the operation without being
    // overwritten.
    _status = EOperationStatus::Processing;
    GuardedStep([this] { InternalStart(); });
}

void AsyncOperationBase::Finalize() {
    // Keep ourselves alive first: a child's callback below, or one of our
    // own, may drop the last outside reference.
    const auto self = weak_from_this().lock();
    // Set before any callback runs, so one that updates this operation again cannot deliver
    // completion twice.
    _isFinalized = true;
    // Children are finalised only by their parent's updates; once the parent
    // is finalised nobody updates them, so an aborted child must be finalised
    // now or whatever awaits it waits forever.
    FinalizeEndedChildren();
    // The changed count makes the next pass run its removal scan.
    OperationSystem::NoteFinalized();
    _progress = 1.0f;
    if (!_callback.Empty()) {
        // Delivered once; taking the list also releases what the callbacks captured.
        const auto callbacks = _callback.Take();
        for (const auto& entry : callbacks) {
            try {
                entry.second(*this);
            } catch (const std::exception& e) {
                QelLogger::Exception(e);
            } catch (...) {
                QelLogger::Error("Completion callback of " + ClassName() + " raised an unknown exception !");
            }
        }
    }
    if (_taskCreated) CompleteTask();
}

void AsyncOperationBase::FinalizeEndedChildren() {
    // By index, re-reading the length: a completion callback may change the list.
    for (size_t i = 0; i < _children.size(); ++i) {
        if (!_children[i]->IsDone() || _children[i]->_isFinalized) continue;
        // Holds the child through its own Finalize, as a callback may erase it from the list.
        const auto child = _children[i];
        child->Finalize();
    }
}

void AsyncOperationBase::ReleaseChildOperations() {
    FinalizeEndedChildren();
    _children.clear();
}

void AsyncOperationBase::RemoveChildOperation(const std::shared_ptr<AsyncOperationBase>& child) {
    const auto it = std::find(_children.begin(), _children.end(), child);
    if (it == _children.end()) return;
    // Kept alive by the caller's pointer while its completion runs.
    if (child->IsDone() && !child->_isFinalized) child->Finalize();
    // Searches again rather than using the iterator, which callbacks run by Finalize may have
    // invalidated.
    std::erase(_children, child);
}

void AsyncOperationBase::CompleteTask() {
    _taskCompleted = true;
    // Queued, not resumed here, so no coroutine runs in the middle of Finalize. Clearing the list
    // afterwards keeps a handle from being resumed twice.
    for (auto handle : _awaiters) OperationSystem::QueueResume(handle);
    _awaiters.clear();
}

void AsyncOperationBase::ReleaseAwaitersOnDrop() {
    // Comes before the finalised check, because a finalised parent can still hold children with
    // awaiters.
    for (const auto& child : _children) child->ReleaseAwaitersOnDrop();
    if (_isFinalized) return;
    OperationSystem::NoteFinalized();
    if (!IsDone()) {
        _status = EOperationStatus::Failed;
        _error = "user abort";
    }
    _isFinalized = true;
    _progress = 1.0f;
    _taskCompleted = true;
    for (auto handle : _awaiters) OperationSystem::QueueResume(handle);
    _awaiters.clear();
}

void AsyncOperationBase::AbortOperation() {
    // On a copy: aborting a finalised child runs callbacks that may edit our list.
    const auto children = _children;
    for (const auto& child : children) child->AbortOperation();
    if (IsDone()) {
        // No later update of ours will finalise the children just aborted.
        if (_isFinalized) FinalizeEndedChildren();
        return;
    }
    // Set before InternalAbort, which therefore sees a done operation. InternalFailed is not
    // called for an abort.
    _status = EOperationStatus::Failed;
    _error = "user abort";
    QelLogger::Warning("Async operaiton " + ClassName() + " has been abort !");
    try {
        InternalAbort();
    } catch (const std::exception& e) {
        QelLogger::Exception(e);
    } catch (...) {
        QelLogger::Error("Abort of " + ClassName() + " raised an unknown exception !");
    }
}

void AsyncOperationBase::AddChildOperation(std::shared_ptr<AsyncOperationBase> child) {
    _children.push_back(std::move(child));
}

void AsyncOperationBase::WaitForAsyncComplete() {
    if (IsDone()) return;
    if (_status == EOperationStatus::None) {
        _status = EOperationStatus::Processing;
        GuardedStep([this] { InternalStart(); });
    }
    if (_isWaitForAsyncComplete) return;
    // Set first, so a nested wait from inside the override returns at once. The override also runs
    // when the start has just ended the operation.
    _isWaitForAsyncComplete = true;
    InternalWaitForAsyncComplete();
}

// Not guarded: the exception reaches the caller of WaitForAsyncComplete, and the status stays as
// it was.
void AsyncOperationBase::InternalWaitForAsyncComplete() { throw NotImplemented(ClassName()); }

bool AsyncOperationBase::ExecuteWhileDone() {
    if (!IsDone()) {
        GuardedStep([this] { InternalUpdate(); });
        // The budget of 1000 covers the operation's whole life and is not refilled: if step 1000
        // leaves it running, the count reaches 0 and it fails.
        --_whileFrame;
        // Only a wait that is still running when the guard runs out fails;
        // a last step that finished the work keeps its outcome.
        if (_whileFrame <= 0 && !IsDone()) {
            _status = EOperationStatus::Failed;
            _error = "Operation " + ClassName() + " failed to wait for async complete !";
            QelLogger::Error(_error);
            NotifyFailed();
        }
    }
    return IsDone();
}

void AsyncOperationBase::DebugBeginRecording() {
    if (_watch) return;
    _beginTime = SpawnTimeToString(static_cast<float>(engine::Time::RealtimeSinceStartup()));
    _watch = engine::Stopwatch::StartNew();
}

void AsyncOperationBase::DebugUpdateRecording() {
    if (_watch) _elapsedMilliseconds = _watch->ElapsedMilliseconds();
}

void AsyncOperationBase::DebugEndRecording() {
    if (!_watch) return;
    // Takes a last reading before the watch goes; later updates then leave the total alone.
    _elapsedMilliseconds = _watch->ElapsedMilliseconds();
    _watch.reset();
}

// Each part is floored after the larger ones are taken off: 3725.9 gives 1 hour, 2 minutes and 5
// seconds, "01:02:05". Hours do not wrap at a day, so 90000 gives "25:00:00".
std::string AsyncOperationBase::SpawnTimeToString(float spawnTime) {
    const double hours = std::floor(spawnTime / 3600.0);
    const double minutes = std::floor(spawnTime / 60.0 - hours * 60.0);
    const double seconds = std::floor(spawnTime - minutes * 60.0 - hours * 3600.0);
    return fmt::format("{:02}:{:02}:{:02}", static_cast<int64_t>(hours), static_cast<int64_t>(minutes),
                       static_cast<int64_t>(seconds));
}

}  // namespace qel
