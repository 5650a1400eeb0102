#pragma once
// One diagnostics sample of the whole asset system, as the player sends it
// to the editor, and its wire form: compact JSON, keys in declaration
// order, UTF-8 without a byte-order mark.

#include "core/diagnostics/DebugPackageData.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace qel {

class DebugReport {
public:
    // What Deserialize reads at most: bytes (the channel's message bound,
    // far above a package with 10,000 providers); nesting of arrays and
    // objects, which bounds the operations' chains of children; values
    // (records, fields and list texts), which bounds the memory a short
    // text of empty records could make a parser and the records take.
    static constexpr size_t MaxBytes = 64u * 1024u * 1024u;
    static constexpr size_t MaxDepth = 128;
    static constexpr size_t MaxValues = 4'000'000;

    DebugReport();  // version "2.3.3", the package list with capacity 10

    std::string DebuggerVersion;
    int32_t FrameCount = 0;
    std::vector<DebugPackageData> PackageDatas;

    // Streams the JSON text (no document is built). Text that is not valid
    // UTF-8 is written with U+FFFD in place of each bad sequence; a Progress
    // that is NaN or infinite is written as 0 (JSON has no form for them).
    static std::vector<uint8_t> Serialize(const DebugReport& debugReport);
    // Throws std::invalid_argument with the reason for bytes that are not a
    // report: beyond the bounds above, not JSON,
    // or a field of the wrong type or out of its range. Missing fields keep
    // their defaults and unknown ones are skipped.
    static DebugReport Deserialize(std::span<const uint8_t> data);
};

}  // namespace qel
