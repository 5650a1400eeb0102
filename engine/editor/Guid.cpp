#include "engine/editor/Guid.h"

#include <cstring>

namespace qel::engine {

namespace {
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
}  // namespace

std::optional<Guid> Guid::Parse(std::string_view text) {
    // Bare: 32 digits. Dashed: 8-4-4-4-12, dashes at fixed places only.
    const bool dashed = text.size() == 36;
    if (!dashed && text.size() != 32) return std::nullopt;
    if (dashed && (text[8] != '-' || text[13] != '-' || text[18] != '-' || text[23] != '-')) return std::nullopt;
    Guid guid;
    size_t digit = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (dashed && (i == 8 || i == 13 || i == 18 || i == 23)) continue;
        const int value = HexValue(text[i]);
        if (value < 0) return std::nullopt;
        auto& byte = guid.Bytes[digit / 2];
        byte = static_cast<uint8_t>(digit % 2 == 0 ? value << 4 : byte | value);
        ++digit;
    }
    return guid;
}

std::string Guid::ToString() const {
    static constexpr char Digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(36);
    for (size_t i = 0; i < Bytes.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) text.push_back('-');
        text.push_back(Digits[Bytes[i] >> 4]);
        text.push_back(Digits[Bytes[i] & 0x0f]);
    }
    return text;
}

bool Guid::IsEmpty() const {
    for (const auto byte : Bytes)
        if (byte != 0) return false;
    return true;
}

size_t GuidHash::operator()(const Guid& guid) const noexcept {
    // The bytes are random already: fold them, no mixing needed.
    uint64_t a = 0;
    uint64_t b = 0;
    std::memcpy(&a, guid.Bytes.data(), 8);
    std::memcpy(&b, guid.Bytes.data() + 8, 8);
    return static_cast<size_t>(a ^ (b * 0x9e3779b97f4a7c15ull));
}

}  // namespace qel::engine
