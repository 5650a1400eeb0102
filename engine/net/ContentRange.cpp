#include "engine/net/ContentRange.h"

namespace qel::engine {

int64_t ParseContentRangeStart(std::string_view value) {
    const auto bytes = value.find("bytes");
    if (bytes == std::string_view::npos) return -1;
    size_t at = bytes + 5;
    while (at < value.size() && value[at] == ' ') ++at;
    int64_t start = 0;
    bool digits = false;
    // Stop before the value could overflow; the digit left over then fails the '-' check.
    while (at < value.size() && value[at] >= '0' && value[at] <= '9' && start < (INT64_MAX - 9) / 10) {
        start = start * 10 + (value[at++] - '0');
        digits = true;
    }
    return (digits && at < value.size() && value[at] == '-') ? start : -1;
}

}  // namespace qel::engine
