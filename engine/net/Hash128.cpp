/*
 * Converts between hex text and two 64-bit words, most significant digit first both ways, so 32
 * valid digits round-trip except for letter case.
 */
#include "engine/net/Hash128.h"

namespace qel::engine {

Hash128 Hash128::Parse(std::string_view text) {
    if (text.size() > 32) return {};
    Hash128 hash;
    for (size_t i = 0; i < 32; ++i) {
        int digit = 0;
        if (i < text.size()) {
            const char c = text[i];
            if (c >= '0' && c <= '9') digit = c - '0';
            else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
            else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
            else return {};
        }
        // Missing digits still shift in as 0, so "ab" gives High 0xab00000000000000 and Low 0.
        uint64_t& word = i < 16 ? hash.High : hash.Low;
        word = (word << 4) | static_cast<uint64_t>(digit);
    }
    return hash;
}

std::string Hash128::ToString() const {
    static const char* digits = "0123456789abcdef";
    std::string text(32, '0');
    for (size_t i = 0; i < 16; ++i) {
        // The shift runs from 60 at i = 0 (top four bits) down to 0 at i = 15.
        text[i] = digits[(High >> (60 - 4 * i)) & 0xF];
        text[16 + i] = digits[(Low >> (60 - 4 * i)) & 0xF];
    }
    return text;
}

}  // namespace qel::engine
