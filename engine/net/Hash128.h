#pragma once
// A 128-bit hash, the key of the engine's web bundle cache. Parsed from
// and written as 32 lowercase hex characters. Any thread.

#include <cstdint>
#include <string>
#include <string_view>

namespace qel::engine {

struct Hash128 {
    uint64_t High = 0;
    uint64_t Low = 0;

    // Reads up to 32 hex digits (either case); a shorter text is padded with
    // zeros on the right, as the key of a shorter hash. An invalid text
    // gives the zero hash, which IsValid() reports.
    static Hash128 Parse(std::string_view text);
    bool IsValid() const { return High != 0 || Low != 0; }
    std::string ToString() const;
    bool operator==(const Hash128&) const = default;
};

}  // namespace qel::engine
