#pragma once
// The front door of the asset system: initialises it once (logger, the
// persistent "[QelAssets]" driver object, the scheduler), runs the
// scheduler once per frame through the driver, sets the time slice, runs
// the game's own operations, and tears everything down. Main thread only.

#include "core/operations/GameAsyncOperation.h"
#include "core/utility/ILogger.h"
#include "engine/runtime/Object.h"

#include <cstdint>
#include <memory>

namespace qel {

class QelAssets {
public:
    // --- Life cycle ---
    static bool IsInitialized();
    static void Initialize(std::shared_ptr<ILogger> logger = nullptr);
    static void Destroy();

    // --- Scheduling ---
    static void StartOperation(const std::shared_ptr<GameAsyncOperation>& operation);
    static void SetOperationSystemMaxTimeSlice(int64_t milliseconds);

    // --- Within the asset system ---
    static void Update();
    static void ClearAllPackageOperation();
    static std::shared_ptr<engine::GameObject> Driver();
};

}  // namespace qel
