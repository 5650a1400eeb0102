/*
 * Asks a player for samples over one connection, queues its replies as raw bytes and decodes them
 * when they are taken. The constructor registers the handler that fills the queue, so it is in
 * place before Start connects. Poll lets messages in; TakeAll and TakeLatest empty the queue and
 * reset its byte count together. Stop, which the destructor also runs, ends the sampling before
 * the connection.
 */
#include "tools/diag/DiagnosticsClient.h"

#include "core/diagnostics/RemoteCommand.h"
#include "core/diagnostics/RemoteDebuggerDefine.h"

#include <exception>
#include <span>
#include <utility>

namespace qel::tools {
namespace {

DiagnosticsClient::Received Decode(std::span<const uint8_t> data) {
    DiagnosticsClient::Received received;
    try {
        received.Report = DebugReport::Deserialize(data);
    } catch (const std::exception& exception) {
        // A report we cannot read is shown as an error; the next one may be fine.
        received.Error = exception.what();
    }
    return received;
}

bool SendCommand(engine::EditorConnection& connection, ERemoteCommand type, std::string param) {
    RemoteCommand command;
    command.CommandType = static_cast<int32_t>(type);
    command.CommandParam = std::move(param);
    return connection.Send(RemoteDebuggerDefine::EditorSendToPlayerMessageID, RemoteCommand::Serialize(command));
}

}  // namespace

DiagnosticsClient::DiagnosticsClient() {
    // Kept as bytes: decoding waits until someone takes the message.
    _connection.Register(
        RemoteDebuggerDefine::PlayerSendToEditorMessageID, [this](const engine::MessageEventArgs& args) {
            _waiting.push_back(args.data);
            _waitingBytes += args.data.size();
            // The size check keeps the newest message even when it alone exceeds MaxWaitingBytes.
            // With 100 MiB waiting, a 40 MiB arrival makes 140, over the limit of 128, so the
            // oldest go until the sum fits.
            while (_waiting.size() > 1 && (_waiting.size() > MaxWaitingMessages || _waitingBytes > MaxWaitingBytes)) {
                _waitingBytes -= _waiting.front().size();
                _waiting.pop_front();
            }
        });
}

DiagnosticsClient::~DiagnosticsClient() { Stop(); }

bool DiagnosticsClient::Start(uint16_t port, bool watch, std::string* error, const std::string& host) {
    std::string reason;
    if (!_connection.Connect(port, &reason, host)) {
        if (error) *error = reason;
        return false;
    }
    const bool sent = watch ? SendCommand(_connection, ERemoteCommand::SampleAuto, "open")
                            : SendCommand(_connection, ERemoteCommand::SampleOnce, "");
    if (!sent) {
        // Read before Disconnect, so the reason does not depend on what disconnecting does to
        // LastError.
        if (error) *error = _connection.LastError().empty() ? "the command could not be sent" : _connection.LastError();
        _connection.Disconnect();
        return false;
    }
    // Set only once "open" has gone out, because Stop uses it to decide whether a "close" is owed.
    _watching = watch;
    return true;
}

int DiagnosticsClient::Poll(std::chrono::milliseconds timeout) {
    // Without a connection this returns at once and does not wait out the timeout, so a loop
    // cannot rely on it for pacing.
    return _connection.IsConnected() ? _connection.Poll(timeout) : 0;
}

std::vector<DiagnosticsClient::Received> DiagnosticsClient::TakeAll() {
    std::vector<Received> all;
    all.reserve(_waiting.size());
    for (const auto& data : _waiting) all.push_back(Decode(data));
    _waiting.clear();
    _waitingBytes = 0;
    return all;
}

std::optional<DiagnosticsClient::Received> DiagnosticsClient::TakeLatest() {
    if (_waiting.empty()) return std::nullopt;
    Received latest = Decode(_waiting.back());
    _waiting.clear();
    _waitingBytes = 0;
    return latest;
}

void DiagnosticsClient::Stop() {
    // Sampling is a flag the player keeps after we leave: switch it off, or
    // the game goes on building a report every frame for nobody.
    if (_watching && _connection.IsConnected()) SendCommand(_connection, ERemoteCommand::SampleAuto, "close");
    // Cleared so that a second Stop sends nothing.
    _watching = false;
    _connection.Disconnect();
}

}  // namespace qel::tools
