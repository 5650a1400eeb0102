/*
 * Converts 16-byte ids to and from hex text and hashes them for use as map keys. Both directions
 * keep the bytes in text order without swapping any group, so parsing the output of ToString gives
 * the same id back.
 */
#include "engine/editor/Guid.h"

#include <algorithm>
#include <cstring>

namespace qel::engine {

namespace {
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Where the dashed form puts its four dashes.
constexpr size_t DashAt[] = {8, 13, 18, 23};
}  // namespace

std::optional<Guid> Guid::Parse(std::string_view text) {
    std::string_view digits = text;
    std::string bare;
    if (text.size() == 36) {
        for (size_t i = 0; i < text.size(); ++i) {
            const bool dash = std::find(std::begin(DashAt), std::end(DashAt), i) != std::end(DashAt);
            // Refuses a dash in the wrong place as well as a missing one, so exactly 32 characters
            // are left in bare.
            if (dash != (text[i] == '-')) return std::nullopt;
            if (!dash) bare.push_back(text[i]);
        }
        digits = bare;
    }
    if (digits.size() != 32) return std::nullopt;
    Guid guid;
    for (size_t i = 0; i < 16; ++i) {
        const int high = HexValue(digits[2 * i]);
        const int low = HexValue(digits[2 * i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        // Two digits make one byte: "a7" gives 10 << 4 | 7, which is 167.
        guid.Bytes[i] = static_cast<uint8_t>(high << 4 | low);
    }
    return guid;
}

std::string Guid::ToString() const {
    static constexpr char Hex[] = "0123456789abcdef";
    std::string text;
    text.reserve(36);
    for (size_t i = 0; i < Bytes.size(); ++i) {
        // Counted in bytes, not characters: byte 4 starts after 8 digits, which is where the first
        // dash goes.
        if (i == 4 || i == 6 || i == 8 || i == 10) text.push_back('-');
        text.push_back(Hex[Bytes[i] >> 4]);
        text.push_back(Hex[Bytes[i] & 0xF]);
    }
    return text;
}

bool Guid::IsEmpty() const {
    return std::all_of(Bytes.begin(), Bytes.end(), [](uint8_t b) { return b == 0; });
}

size_t GuidHash::operator()(const Guid& guid) const noexcept {
    uint64_t halves[2];
    // Copied rather than cast, as the byte array need not be aligned for uint64_t.
    std::memcpy(halves, guid.Bytes.data(), sizeof halves);
    // The halves of a random id are already well mixed; the multiplier
    // spreads ids that differ only in one half.
    return static_cast<size_t>(halves[0] * 0x9E3779B97F4A7C15ull ^ halves[1]);
}

}  // namespace qel::engine
