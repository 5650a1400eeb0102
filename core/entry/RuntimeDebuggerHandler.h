#pragma once
// The player side of remote diagnostics: a component the game attaches to
// a scene object when it wants an editor tool to watch the asset system
// (nothing in the library attaches it). It listens for the editor's
// commands on engine::PlayerConnection and, in the frame's late phase,
// sends a DebugReport built by QelAssets::GetDebugReport.
//
// The two sampling flags are static, shared by every instance, and survive
// a handler's disabling: SampleOnce gives exactly one report, at the next
// late step of an enabled handler (the first to run clears it); SampleAuto
// with "open" gives one report per frame from each enabled handler until a
// SampleAuto with any other parameter. A malformed, oversized or unknown
// command is ignored with the warning "Ignored remote command : <reason>"
// and changes no flag; nothing is thrown into the connection's callback.
// "{}" reads as CommandType 0 with no parameter, so it samples once: the
// engine's JSON fills missing fields with defaults, and one extra report
// is harmless where refusing would break an editor that omits defaults.
//
// The connection keeps one callback per message id, so the first enabled
// handler registers a static entry point and the last one disabled
// unregisters it; messages reach no instance state. Main thread only:
// commands arrive from PlayerConnection::Poll, before the components update.

#include "engine/editor/MessageEventArgs.h"
#include "engine/runtime/Object.h"

#include <cstdint>
#include <span>

namespace qel {

class RuntimeDebuggerHandler : public engine::Component {
public:
    // --- Component ---
    void OnEnable() override;   // registers for the editor's commands
    void OnDisable() override;  // unregisters
    void LateUpdate() override;

    // --- Commands ---
    void OnHandleEditorMessage(const engine::MessageEventArgs& args);

    // --- Flags (read for tests and tools) ---
    static bool SampleOnceRequested() { return _sampleOnce; }
    static bool AutoSampleEnabled() { return _autoSample; }
    // Reports built and handed to the connection since Reset (sent or not).
    static uint64_t SampleCount() { return _sampleCount; }
    // Flags off, registration forgotten (unregistered first when it was made).
    // QelLifecycle runs it in both its paths.
    static void Reset();

private:
    static void HandleCommand(std::span<const uint8_t> data);

    static inline bool _sampleOnce = false;   // written by HandleCommand and LateUpdate
    static inline bool _autoSample = false;   // written by HandleCommand
    static inline int32_t _liveHandlers = 0;  // enabled instances; written by OnEnable and OnDisable
    static inline bool _registered = false;   // our callback holds the command id
    static inline uint64_t _sampleCount = 0;  // written by LateUpdate
    static inline uint32_t _run = 1;          // bumped by Reset

    uint32_t _countedInRun = 0;  // the run whose _liveHandlers counts this one (0: none); OnEnable, OnDisable
};

}  // namespace qel
