// Feeds arbitrary bytes to the two readers of the diagnostics channel: the
// editor's commands and the player's reports. Bad bytes must be refused
// (null, or std::invalid_argument from the report reader), never crash;
// what is accepted must encode again and read back the same.

#include "core/diagnostics/DebugReport.h"
#include "core/diagnostics/RemoteCommand.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <stdexcept>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> bytes(data, size);

    std::string error;
    const auto command = qel::RemoteCommand::TryDeserialize(bytes, &error);
    if (command.has_value() == !error.empty()) std::abort();  // a reason exactly when refused
    if (command) {
        const auto again = qel::RemoteCommand::TryDeserialize(qel::RemoteCommand::Serialize(*command));
        if (!again || again->CommandType != command->CommandType || again->CommandParam != command->CommandParam)
            std::abort();
    }

    try {
        const auto report = qel::DebugReport::Deserialize(bytes);
        const auto encoded = qel::DebugReport::Serialize(report);
        // Text the reader accepted is valid UTF-8 and in range: it must survive a second trip unchanged.
        if (qel::DebugReport::Serialize(qel::DebugReport::Deserialize(encoded)) != encoded) std::abort();
    } catch (const std::invalid_argument&) {
        // refused with a reason
    }
    return 0;
}
