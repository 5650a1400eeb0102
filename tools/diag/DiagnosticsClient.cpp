#include "tools/diag/DiagnosticsClient.h"

#include "core/diagnostics/RemoteCommand.h"
#include "core/diagnostics/RemoteDebuggerDefine.h"

#include <exception>
#include <utility>

namespace qel::tools {
namespace {

bool SendCommand(engine::EditorConnection& connection, ERemoteCommand type, std::string param) {
    RemoteCommand command;
    command.CommandType = static_cast<int32_t>(type);
    command.CommandParam = std::move(param);
    return connection.Send(RemoteDebuggerDefine::EditorSendToPlayerMessageID, RemoteCommand::Serialize(command));
}

}  // namespace

DiagnosticsClient::DiagnosticsClient() {
    _connection.Register(RemoteDebuggerDefine::PlayerSendToEditorMessageID,
                         [this](const engine::MessageEventArgs& args) {
                             Received received;
                             try {
                                 received.Report = DebugReport::Deserialize(args.data);
                             } catch (const std::exception& exception) {
                                 // A report we cannot read is shown as an error; the next one may be fine.
                                 received.Error = exception.what();
                             }
                             _received.push_back(std::move(received));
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
        if (error) *error = _connection.LastError().empty() ? "the command could not be sent" : _connection.LastError();
        _connection.Disconnect();
        return false;
    }
    _watching = watch;
    return true;
}

std::vector<DiagnosticsClient::Received> DiagnosticsClient::Poll(std::chrono::milliseconds timeout) {
    if (_connection.IsConnected()) _connection.Poll(timeout);
    return std::exchange(_received, {});
}

void DiagnosticsClient::Stop() {
    // Sampling is a flag the player keeps after we leave: switch it off, or
    // the game goes on building a report every frame for nobody.
    if (_watching && _connection.IsConnected()) SendCommand(_connection, ERemoteCommand::SampleAuto, "close");
    _watching = false;
    _connection.Disconnect();
}

}  // namespace qel::tools
