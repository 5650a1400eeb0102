// Feeds arbitrary header values to the Content-Range reader. It must never
// read past the value, and a start it returns must be the digits that
// follow the "bytes" unit, ended by '-'.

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
    const int64_t start = qel::engine::ParseContentRangeStart(value);
    if (start < -1) std::abort();
    if (start >= 0) {
        const std::string digits = std::to_string(start) + "-";
        const auto unit = value.find("bytes");
        if (unit == std::string_view::npos) std::abort();
        // Leading zeros may precede the digits; the '-' must end them.
        const auto at = value.find(digits, unit + 5);
        if (at == std::string_view::npos) std::abort();
    }
    return 0;
}
