#pragma once
// Internal to core/diagnostics: the pieces the report and command wire
// forms share. Text written into JSON must be valid UTF-8 (the report's
// texts partly come from servers), floats go out in their shortest
// single-precision form, and JSON read from outside is checked for size
// and nesting before a parser sees it. Any thread; no state.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qel::jsontext {

// Whether every byte is below 0x80: the quick check before the full one.
inline bool IsAscii(std::string_view text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const size_t size = text.size();
    uint64_t seen = 0;
    size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        uint64_t word;
        std::memcpy(&word, p + i, 8);
        seen |= word;
    }
    for (; i < size; ++i) seen |= p[i];
    return (seen & 0x8080808080808080ull) == 0;
}

// Whether the text is well-formed UTF-8 (no overlongs, surrogates or code points past U+10FFFF).
bool IsValidUtf8(std::string_view text);
// The text with each ill-formed sequence (its maximal subpart, as Unicode
// recommends) replaced by one U+FFFD; valid text comes back unchanged.
std::string SanitizeUtf8(std::string_view text);

// Room for any float FormatFloat writes.
constexpr size_t FloatChars = 32;
// Shortest text that reads back as the same float (0.1, not 0.10000000149011612).
// NaN and infinities have no JSON form: they are written as 0. Returns the length.
size_t FormatFloat(float value, char (&out)[FloatChars]);

// What a parser would build from the text, measured in one pass before
// it runs (brackets and commas inside strings do not count; the text need
// not be valid JSON): the deepest nesting of arrays and objects, and an
// upper bound on the values it holds (opening brackets and commas, plus one).
struct JsonShape {
    size_t Depth = 0;
    size_t Values = 0;
};
JsonShape MeasureShape(std::span<const uint8_t> data);

// An output stream for rapidjson's Writer that appends to a byte vector.
class ByteStream {
public:
    using Ch = char;
    explicit ByteStream(std::vector<uint8_t>& out) : _out(&out) {}
    void Put(char c) { _out->push_back(static_cast<uint8_t>(c)); }
    void Flush() {}
    // Doubling growth: a reserve of exactly what is asked would copy the buffer on every string.
    void Reserve(size_t count) {
        const size_t free = _out->capacity() - _out->size();
        if (free < count) _out->reserve(std::max(_out->capacity() * 2, _out->size() + count));
    }

private:
    std::vector<uint8_t>* _out;  // the caller's buffer
};

// Found by argument-dependent lookup from rapidjson's Writer.
inline void PutReserve(ByteStream& stream, size_t count) { stream.Reserve(count); }
inline void PutUnsafe(ByteStream& stream, char c) { stream.Put(c); }

}  // namespace qel::jsontext
