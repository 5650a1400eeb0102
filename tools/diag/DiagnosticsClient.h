#pragma once
// The diagnostics viewer's end of the player-editor channel: connects to a
// running player, asks its RuntimeDebuggerHandler for reports (one sample,
// or one every frame while watching) and decodes what comes back.
//
// Owns one EditorConnection; nothing runs in the background, so a test can
// alternate engine::Player::RunFrame with Poll on one thread. One thread at a time.

#include "core/diagnostics/DebugReport.h"
#include "engine/editor/EditorConnection.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace qel::tools {

class DiagnosticsClient {
public:
    // One message from the player: a decoded report, or why it could not be read.
    struct Received {
        std::optional<DebugReport> Report;
        std::string Error;  // set when Report is empty; may quote the message, escape it before printing
    };

    // Messages waiting to be taken are bounded: beyond these the oldest go
    // unread (the newest is always kept), so a player that floods a viewer
    // which takes nothing cannot grow its memory.
    static constexpr size_t MaxWaitingMessages = 64;
    static constexpr size_t MaxWaitingBytes = 128u * 1024u * 1024u;

    DiagnosticsClient();
    ~DiagnosticsClient();  // Stop
    DiagnosticsClient(const DiagnosticsClient&) = delete;
    DiagnosticsClient& operator=(const DiagnosticsClient&) = delete;

    // Connects and sends the command: SampleOnce, or SampleAuto "open" when
    // watching. False, with the reason in *error, when either fails.
    bool Start(uint16_t port, bool watch, std::string* error = nullptr, const std::string& host = "127.0.0.1");
    // Reads for up to `timeout` (less once a message arrived); returns how
    // many arrived. They wait, undecoded, for TakeAll or TakeLatest.
    int Poll(std::chrono::milliseconds timeout);
    // Every waiting message decoded, in arrival order.
    std::vector<Received> TakeAll();
    // The newest waiting message decoded; the older ones are dropped unread
    // (a watcher shows only the latest report, and decoding a large one
    // costs far more than receiving it). Null when none waits.
    std::optional<Received> TakeLatest();
    bool IsConnected() const { return _connection.IsConnected(); }
    // Why the connection ended or failed ("" while it is fine).
    const std::string& LastError() const { return _connection.LastError(); }
    // Watching: asks the player to stop sampling. Then disconnects. Idempotent.
    void Stop();

private:
    engine::EditorConnection _connection;
    std::deque<std::vector<uint8_t>> _waiting;  // payloads received, not yet taken; written during Poll
    size_t _waitingBytes = 0;                   // their sizes added up
    bool _watching = false;                     // SampleAuto "open" was sent and not yet closed
};

}  // namespace qel::tools
