#pragma once
// One diagnostics sample of the whole asset system, as the player sends it
// to the editor, and its wire form: compact JSON, keys in declaration
// order, UTF-8 without a byte-order mark.

#include "core/diagnostics/DebugPackageData.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace qel {

class DebugReport {
public:
    DebugReport();  // version "2.3.3", the package list with capacity 10

    std::string DebuggerVersion;
    int32_t FrameCount = 0;
    std::vector<DebugPackageData> PackageDatas;

    // Streams the JSON text (no document is built). Text that is not valid
    // UTF-8 is written with U+FFFD in place of each bad sequence.
    static std::vector<uint8_t> Serialize(const DebugReport& debugReport);
    // Throws std::invalid_argument with the reason for bytes that are not a report.
    static DebugReport Deserialize(std::span<const uint8_t> data);
};

}  // namespace qel
