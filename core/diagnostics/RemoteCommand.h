#pragma once
// A command from the editor to the player's diagnostics handler, and its
// wire form: compact JSON {"CommandType":N,"CommandParam":"..."} as UTF-8.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace qel {

enum class ERemoteCommand : int32_t {
    SampleOnce = 0,
    SampleAuto = 1,
};

struct RemoteCommand {
    // Largest command accepted from the wire; anything longer is refused unread.
    static constexpr size_t MaxBytes = 64u * 1024u;

    int32_t CommandType = 0;   // an ERemoteCommand value
    std::string CommandParam;  // SampleAuto: "open" switches sampling on, anything else off

    // Invalid UTF-8 in CommandParam is written with U+FFFD per bad sequence.
    static std::vector<uint8_t> Serialize(const RemoteCommand& command);
    // Missing fields keep their defaults ("{}" reads as CommandType 0, an
    // empty parameter) and unknown ones are skipped; a field of the wrong
    // type, a CommandType outside 32 bits, text that is not a JSON object,
    // more than MaxBytes or deep nesting is refused. The type itself is not
    // checked here: the handler decides what an unknown one means.
    // Throws std::invalid_argument with the reason for bytes that are not a command.
    static RemoteCommand Deserialize(std::span<const uint8_t> data);
    // The same without throwing: null, with the reason in *error.
    static std::optional<RemoteCommand> TryDeserialize(std::span<const uint8_t> data, std::string* error = nullptr);
};

}  // namespace qel
