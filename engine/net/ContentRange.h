#pragma once
// Reads the first byte position of a Content-Range response header, the
// one piece of it a resumed download needs. Pure; any thread.

#include <cstdint>
#include <string_view>

namespace qel::engine {

// `value` is the header's value ("bytes 100-199/200"). The start (100), or
// -1 when there is no "bytes" unit, no digits, no '-' after them, or the
// number does not fit comfortably in 63 bits.
int64_t ParseContentRangeStart(std::string_view value);

}  // namespace qel::engine
