#include "core/operations/OperationSystem.h"

#include "engine/runtime/Stopwatch.h"

#include <algorithm>
#include <optional>

namespace qel {

namespace {
struct State {
    State() {
        operations.reserve(1000);
        newList.reserve(1000);
    }
    std::vector<std::shared_ptr<AsyncOperationBase>> operations;  // admitted, in update order
    std::vector<std::shared_ptr<AsyncOperationBase>> newList;     // started since the last pass
    OperationSystem::OperationEventCallback startCallback;
    OperationSystem::OperationEventCallback finishCallback;
    std::optional<engine::Stopwatch> watch;  // present between Initialize and DestroyAll
    int64_t frameTime = 0;                   // stopwatch reading when the update phase began
    int64_t maxTimeSlice = OperationSystem::UnlimitedTimeSlice;
    std::vector<std::coroutine_handle<>> resumeQueue;  // continuations waiting for the end of a pass
    bool inPass = false;
    uint64_t finalized = 0;        // finalisations so far, of any operation
    uint64_t finalizedAtScan = 0;  // the count when the last removal scan ran
    // Lists forgotten by a DestroyAll during a pass: kept alive until the
    // pass ends so the operation being updated is not freed under itself.
    std::vector<std::shared_ptr<AsyncOperationBase>> dropped;
};

State& S() {
    static State state;
    return state;
}

void FinalizeDropped(const std::vector<std::shared_ptr<AsyncOperationBase>>& operations) {
    for (const auto& op : operations) op->ReleaseAwaitersOnDrop();
}

// Removal, admission and update of one scheduler pass.
void RunPass(State& s) {
    // Removal in one compaction; the finish callback sees the removed
    // operations from the last index down to the first.
    if (s.finalized != s.finalizedAtScan) {
        s.finalizedAtScan = s.finalized;
        std::vector<std::shared_ptr<AsyncOperationBase>> removed;
        size_t kept = 0;
        for (auto& op : s.operations) {
            if (op->IsFinalized()) removed.push_back(std::move(op));
            else s.operations[kept++] = std::move(op);
        }
        s.operations.resize(kept);
        if (s.finishCallback)
            for (auto it = removed.rbegin(); it != removed.rend(); ++it) s.finishCallback((*it)->PackageName(), **it);
    }

    // Admission.
    if (!s.newList.empty()) {
        bool sort = false;
        for (const auto& op : s.newList) {
            if (op->Priority() > 0) sort = true;
            // Finished before admission: make sure the next removal scan runs.
            if (op->IsFinalized()) ++s.finalized;
        }
        s.operations.insert(s.operations.end(), std::make_move_iterator(s.newList.begin()),
                            std::make_move_iterator(s.newList.end()));
        s.newList.clear();
        if (sort) {
            std::stable_sort(s.operations.begin(), s.operations.end(),
                             [](const auto& a, const auto& b) { return a->CompareTo(*b) < 0; });
        }
    }

    // Update. Starts during the pass go to newList, so only DestroyAll can
    // change this list under us; the length is re-read at every index.
    const int64_t maxTimeSlice = s.maxTimeSlice;
    s.frameTime = s.watch ? s.watch->ElapsedMilliseconds() : 0;
    auto& ops = s.operations;
    // A finalised operation is done, so UpdateOperation leaves it alone.
    if (maxTimeSlice == OperationSystem::UnlimitedTimeSlice) {
        for (size_t i = 0; i < ops.size(); ++i) ops[i]->UpdateOperation();
    } else {
        for (size_t i = 0; i < ops.size(); ++i) {
            if (OperationSystem::IsBusy()) break;
            ops[i]->UpdateOperation();
        }
    }
}
}  // namespace

void OperationSystem::Initialize() { S().watch = engine::Stopwatch::StartNew(); }

void OperationSystem::Update() {
    auto& s = S();
    {
        // A finish callback (or the game's logger) may still throw out of
        // the pass; the pass must not stay open then, or a later DestroyAll
        // would leave its awaiters queued for a pass that never comes.
        struct PassScope {
            State& s;
            explicit PassScope(State& state) : s(state) { s.inPass = true; }
            ~PassScope() {
                s.inPass = false;
                s.dropped.clear();
            }
        } scope(s);
        RunPass(s);
    }
    ResumePending();
}

void OperationSystem::DestroyAll() {
    auto& s = S();
    auto operations = std::move(s.operations);
    auto newList = std::move(s.newList);
    s.operations.clear();
    s.newList.clear();
    s.operations.reserve(1000);
    s.newList.reserve(1000);
    s.startCallback = nullptr;
    s.finishCallback = nullptr;
    s.watch.reset();
    s.frameTime = 0;
    s.maxTimeSlice = UnlimitedTimeSlice;

    // Callbacks of what is dropped never run, but nothing may await forever:
    // the dropped operations' tasks complete and their awaiters resume.
    FinalizeDropped(newList);
    FinalizeDropped(operations);
    if (s.inPass) {
        s.dropped.insert(s.dropped.end(), operations.begin(), operations.end());
        s.dropped.insert(s.dropped.end(), newList.begin(), newList.end());
        return;  // the pass resumes the awaiters when it ends
    }
    ResumePending();
}

void OperationSystem::StartOperation(const std::string& packageName,
                                     const std::shared_ptr<AsyncOperationBase>& operation) {
    auto& s = S();
    s.newList.push_back(operation);
    operation->SetPackageName(packageName);
    operation->StartOperation();
    if (s.startCallback) s.startCallback(packageName, *operation);
}

void OperationSystem::ClearPackageOperation(const std::string& packageName) {
    auto& s = S();
    // Copies: an abort may start or drop operations.
    const auto newList = s.newList;
    for (const auto& op : newList)
        if (op->PackageName() == packageName) op->AbortOperation();
    const auto operations = s.operations;
    for (const auto& op : operations)
        if (op->PackageName() == packageName) op->AbortOperation();
}

bool OperationSystem::IsBusy() {
    const auto& s = S();
    if (!s.watch) return false;
    return s.watch->ElapsedMilliseconds() - s.frameTime >= s.maxTimeSlice;
}

int64_t OperationSystem::MaxTimeSlice() { return S().maxTimeSlice; }
void OperationSystem::SetMaxTimeSlice(int64_t milliseconds) { S().maxTimeSlice = milliseconds; }

void OperationSystem::RegisterStartCallback(OperationEventCallback callback) {
    S().startCallback = std::move(callback);
}
void OperationSystem::RegisterFinishCallback(OperationEventCallback callback) {
    S().finishCallback = std::move(callback);
}

DebugOperationInfo OperationSystem::GetDebugOperationInfo(const AsyncOperationBase& operation) {
    DebugOperationInfo info;
    GetDebugOperationInfo(operation, info);
    return info;
}

void OperationSystem::GetDebugOperationInfo(const AsyncOperationBase& operation, DebugOperationInfo& info) {
    info.OperationName = operation.ClassName();
    info.OperationDescription = operation.GetOperationDesc();
    info.Priority = operation.Priority();
    info.Progress = operation.Progress();
    info.BeginTime = operation.BeginTime();
    info.ElapsedMilliseconds = operation.ElapsedMilliseconds();
    info.Status = EOperationStatusName(operation.Status());
    const auto& children = operation.Children();
    info.Children.resize(children.size());
    for (size_t i = 0; i < children.size(); ++i) GetDebugOperationInfo(*children[i], info.Children[i]);
}

std::vector<DebugOperationInfo> OperationSystem::GetDebugOperationInfos(const std::string& packageName) {
    std::vector<DebugOperationInfo> result;
    GetDebugOperationInfos(packageName, result);
    return result;
}

void OperationSystem::GetDebugOperationInfos(const std::string& packageName, std::vector<DebugOperationInfo>& infos) {
    size_t count = 0;
    for (const auto& op : S().operations) {
        if (op->PackageName() != packageName) continue;
        if (count == infos.size()) infos.emplace_back();
        GetDebugOperationInfo(*op, infos[count++]);
    }
    infos.resize(count);
}

void OperationSystem::NoteFinalized() { ++S().finalized; }

void OperationSystem::QueueResume(std::coroutine_handle<> continuation) { S().resumeQueue.push_back(continuation); }

void OperationSystem::ResumePending() {
    auto& s = S();
    // A resumed coroutine may finalise more operations; drain until empty.
    while (!s.resumeQueue.empty()) {
        auto queue = std::move(s.resumeQueue);
        s.resumeQueue.clear();
        for (auto handle : queue) handle.resume();
    }
}

const std::vector<std::shared_ptr<AsyncOperationBase>>& OperationSystem::Operations() { return S().operations; }
const std::vector<std::shared_ptr<AsyncOperationBase>>& OperationSystem::NewOperations() { return S().newList; }

}  // namespace qel
