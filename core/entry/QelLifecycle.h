#pragma once
// The library's one shutdown path and the one reset tests use. Every
// process-wide piece of state has its line here, in this order:
//   1. the entry class: driver object, package operations, bundles (QelAssets::Destroy)
//   2. the scheduler: every operation dropped, awaiters resumed
//   3. remote diagnostics: the handler's flags and its registration with
//      the engine connection, the in-process connection pair's callbacks
//   4. requests: the web request creator and the failed-request counts
//   5. settings and the game's logger (last, so the steps above may still log)
//   6. the engine (engine/runtime/Lifecycle.h): world, bundles, network, thread pool
// A layer above core that keeps registries of its own cannot be named here:
// it adds its reset with AddLayerReset when it first fills them. Those run
// first, in both paths, since their state sits on top of the core's.
// Main thread only, between frames; never from inside an operation.

namespace qel {

class QelLifecycle {
public:
    // The host calls this once when it quits; afterwards nothing runs.
    static void Shutdown();
    // Tests: Shutdown, then everything as at process start.
    static void ResetForTests();
    // Registers a reset of a layer above core; the same function twice counts once.
    static void AddLayerReset(void (*reset)());
};

}  // namespace qel
