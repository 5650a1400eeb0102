#include "core/entry/RuntimeDebuggerHandler.h"

#include "core/diagnostics/DebugReport.h"
#include "core/diagnostics/RemoteCommand.h"
#include "core/diagnostics/RemoteDebuggerDefine.h"
#include "core/entry/QelAssets.h"
#include "core/utility/QelLogger.h"
#include "engine/editor/PlayerConnection.h"

#include <string>
#include <vector>

namespace qel {

namespace {
void Ignore(const std::string& reason) { QelLogger::Warning("Ignored remote command : " + reason); }

// Kept between samples while sampling every frame, so the records' strings
// and lists and the text's buffer keep their room: a sample allocates next to nothing.
struct Sample {
    DebugReport report;
    std::vector<uint8_t> bytes;
};
Sample& Reused() {
    static Sample sample;
    return sample;
}
}  // namespace

void RuntimeDebuggerHandler::OnEnable() {
    _countedInRun = _run;
    if (_liveHandlers++ > 0) return;
    // The callback names no instance: the flags are static, and a handler
    // destroyed while another stays enabled must leave nothing dangling.
    _registered = engine::PlayerConnection::Instance().Register(
        RemoteDebuggerDefine::EditorSendToPlayerMessageID,
        [](const engine::MessageEventArgs& args) { HandleCommand(args.data); });
}

void RuntimeDebuggerHandler::OnDisable() {
    // A handler enabled before a Reset is no longer counted: letting it
    // count down would unregister one enabled after the Reset.
    if (_countedInRun != _run) return;
    _countedInRun = 0;
    if (--_liveHandlers > 0) return;
    // Only our own registration: another owner of the id keeps its callback.
    if (_registered) engine::PlayerConnection::Instance().Unregister(RemoteDebuggerDefine::EditorSendToPlayerMessageID);
    _registered = false;
}

void RuntimeDebuggerHandler::LateUpdate() {
    if (!_autoSample && !_sampleOnce) return;
    _sampleOnce = false;
    auto& sample = Reused();
    QelAssets::GetDebugReport(sample.report);
    DebugReport::Serialize(sample.report, sample.bytes);
    ++_sampleCount;
    // False without an editor or with a full queue: the sample is simply lost, as a frame is.
    engine::PlayerConnection::Instance().Send(RemoteDebuggerDefine::PlayerSendToEditorMessageID, sample.bytes);
    if (!_autoSample) sample = Sample();  // a single sample keeps no memory
}

void RuntimeDebuggerHandler::OnHandleEditorMessage(const engine::MessageEventArgs& args) { HandleCommand(args.data); }

void RuntimeDebuggerHandler::HandleCommand(std::span<const uint8_t> data) {
    std::string error;
    const auto command = RemoteCommand::TryDeserialize(data, &error);
    if (!command) {
        Ignore(error);
        return;
    }
    switch (static_cast<ERemoteCommand>(command->CommandType)) {
        case ERemoteCommand::SampleOnce: _sampleOnce = true; return;
        case ERemoteCommand::SampleAuto: _autoSample = command->CommandParam == "open"; return;
    }
    Ignore("unknown CommandType " + std::to_string(command->CommandType));
}

void RuntimeDebuggerHandler::Reset() {
    if (_registered) engine::PlayerConnection::Instance().Unregister(RemoteDebuggerDefine::EditorSendToPlayerMessageID);
    _registered = false;
    _liveHandlers = 0;
    ++_run;
    _sampleOnce = false;
    _autoSample = false;
    _sampleCount = 0;
    Reused() = Sample();
}

}  // namespace qel
