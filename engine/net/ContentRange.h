#pragma once
// Reads the byte range of a Content-Range response header and the start
// of the Range request header it must match. Pure; any thread.

#include <cstdint>
#include <string_view>

namespace qel::engine {

struct ContentRange {
    int64_t Start = -1;  // first byte, -1 when the header has no usable range
    int64_t End = -1;    // last byte (inclusive), -1 with Start
};

// `value` is the header's value ("bytes 100-199/200"): both positions, or
// -1 for both when there is no "bytes" unit, no digits, no '-', an end
// before the start, anything but '/' after the end, or a number too large
// to trust in 63 bits.
ContentRange ParseContentRange(std::string_view value);

// The first byte a request's "bytes=S-" or "bytes=S-E" Range header asks
// for; -1 for any other form (a list of ranges, a suffix range).
int64_t ParseRangeStart(std::string_view value);

}  // namespace qel::engine
