#pragma once
// The engine's process-wide state in one place, with its one shutdown order.
// The library's own lifecycle (core/entry/QelLifecycle.h) tears down the
// asset system first and then calls this; a host that uses the engine
// alone calls it directly. Main thread only, between frames.
//
// Shutdown order, each step relying on the ones after it still working:
//   0. what layers above the engine registered with AddLayerReset (the
//      screen grab's slot), newest first: their state sits on the engine's
//   1. bundles, unloaded with the objects loaded from them
//   2. the world: every object and scene, the clock; then the editor
//      channel (its I/O thread stopped, sockets closed, callbacks gone),
//      which the world's components unregister from as they go; the render
//      pipeline's global textures and pools; the settings assets table
//   3. the network thread, after the requests above have let go of it
//   4. the thread pool: queued items dropped, workers joined
// ResetForTests then clears what the host sets at start-up (application
// folders, cache root, clock, object kinds, the bundle fault switch) and
// lets the network thread and the pool start again.

#include <cstdint>

namespace qel::engine {

class Lifecycle {
public:
    static void Shutdown();
    // Which run of the engine this is; Shutdown starts the next one, so work
    // begun before it (a pending bundle load) can tell and not register into it.
    static uint32_t Run();
    // Tests: Shutdown, then everything as at process start.
    static void ResetForTests();
    // Registers a reset of a layer above the engine; the same function twice counts once.
    static void AddLayerReset(void (*reset)());
};

}  // namespace qel::engine
