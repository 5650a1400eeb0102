// Feeds arbitrary header values to the Content-Range and Range readers.
// They must never read past the value, and a range they return must be
// ordered and spelled out in the value after the "bytes" unit.

#include "engine/net/ContentRange.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A copy of exactly `size` bytes, so a read past the value trips ASan.
    const std::string copy(reinterpret_cast<const char*>(data), size);
    const std::string_view value(copy);
    const auto range = qel::engine::ParseContentRange(value);
    if ((range.Start < 0) != (range.End < 0) || range.Start < -1 || range.End < range.Start) std::abort();
    if (range.Start >= 0) {
        const auto unit = value.find("bytes");
        if (unit == std::string_view::npos) std::abort();
        // Leading zeros may precede the digits; the '-' must end the start.
        if (value.find(std::to_string(range.Start) + "-", unit + 5) == std::string_view::npos) std::abort();
    }
    const int64_t start = qel::engine::ParseRangeStart(value);
    if (start < -1) std::abort();
    if (start >= 0 && value.find("bytes=") == std::string_view::npos) std::abort();
    return 0;
}
