#pragma once
// The operation scheduler.
//
// Top-level operations are started through it and updated once per frame
// (QelAssets::Update -> Update) in priority order until the frame's time
// slice is spent. It holds every scheduled operation strongly until the
// pass after its finalisation. Children are not scheduled: their parent
// starts and updates them. Main thread only.

#include "core/diagnostics/DebugOperationInfo.h"
#include "core/operations/AsyncOperationBase.h"

#include <coroutine>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace qel {

class OperationSystem {
public:
    using OperationEventCallback = std::function<void(const std::string&, AsyncOperationBase&)>;
    static constexpr int64_t UnlimitedTimeSlice = std::numeric_limits<int64_t>::max();

    // --- Life cycle ---
    static void Initialize();
    static void Update();
    static void DestroyAll();

    // --- Scheduling ---
    static void StartOperation(const std::string& packageName, const std::shared_ptr<AsyncOperationBase>& operation);
    static void ClearPackageOperation(const std::string& packageName);

    // --- Time slice ---
    static bool IsBusy();
    static int64_t MaxTimeSlice();
    static void SetMaxTimeSlice(int64_t milliseconds);  // stored unchanged; QelAssets clamps it

    // --- Hooks ---
    static void RegisterStartCallback(OperationEventCallback callback);
    static void RegisterFinishCallback(OperationEventCallback callback);

    // --- Diagnostics ---
    static std::vector<DebugOperationInfo> GetDebugOperationInfos(const std::string& packageName);
    static DebugOperationInfo GetDebugOperationInfo(const AsyncOperationBase& operation);
    // The same into records kept from an earlier sample, reusing their room.
    static void GetDebugOperationInfos(const std::string& packageName, std::vector<DebugOperationInfo>& infos);
    static void GetDebugOperationInfo(const AsyncOperationBase& operation, DebugOperationInfo& info);

    // --- Awaiting ---
    // Queues a coroutine continuation; resumed on the main thread after the
    // current (or next) scheduler pass.
    static void QueueResume(std::coroutine_handle<> continuation);
    // Resumes every queued continuation now.
    static void ResumePending();

    // Counts finalisations so a pass can skip the removal scan when none happened.
    static void NoteFinalized();

    // Tests: the scheduled operations, admitted and new.
    static const std::vector<std::shared_ptr<AsyncOperationBase>>& Operations();
    static const std::vector<std::shared_ptr<AsyncOperationBase>>& NewOperations();
};

}  // namespace qel
