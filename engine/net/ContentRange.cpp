#include "engine/net/ContentRange.h"

namespace qel::engine {

namespace {

// Digits at `at`, or -1 when there are none or they would overflow.
int64_t ReadNumber(std::string_view text, size_t& at) {
    int64_t value = 0;
    bool digits = false;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
        if (value > (INT64_MAX - 9) / 10) return -1;
        value = value * 10 + (text[at++] - '0');
        digits = true;
    }
    return digits ? value : -1;
}

}  // namespace

ContentRange ParseContentRange(std::string_view value) {
    const auto bytes = value.find("bytes");
    if (bytes == std::string_view::npos) return {};
    size_t at = bytes + 5;
    while (at < value.size() && value[at] == ' ') ++at;
    const int64_t start = ReadNumber(value, at);
    if (start < 0 || at >= value.size() || value[at] != '-') return {};
    ++at;
    const int64_t end = ReadNumber(value, at);
    if (end < start || (at != value.size() && value[at] != '/')) return {};
    return {start, end};
}

int64_t ParseRangeStart(std::string_view value) {
    size_t at = 0;
    while (at < value.size() && value[at] == ' ') ++at;
    if (value.substr(at, 6) != "bytes=") return -1;
    at += 6;
    const int64_t start = ReadNumber(value, at);
    return at < value.size() && value[at] == '-' && value.find(',') == std::string_view::npos ? start : -1;
}

}  // namespace qel::engine
