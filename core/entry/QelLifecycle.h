#pragma once
// The library's one shutdown path and the one reset tests use. Every
// process-wide piece of state has its line here, in this order:
//   1. the entry class: driver object, package operations, bundles (QelAssets::Destroy)
//   2. the scheduler: every operation dropped, awaiters resumed
//   3. requests: the web request creator and the failed-request counts
//   4. settings and the game's logger (last, so the steps above may still log)
//   5. the engine (engine/runtime/Lifecycle.h): world, bundles, network, thread pool
// A layer above core that keeps registries of its own adds its line to
// ResetForTests (and to Shutdown when the state outlives a session), before
// the core steps, since its state sits on top of theirs.
// Main thread only, between frames; never from inside an operation.

namespace qel {

class QelLifecycle {
public:
    // The host calls this once when it quits; afterwards nothing runs.
    static void Shutdown();
    // Tests: Shutdown, then everything as at process start.
    static void ResetForTests();
};

}  // namespace qel
