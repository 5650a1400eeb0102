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

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qel::jsontext {

// Whether the text is ASCII with nothing JSON must escape (no control
// character, quote or backslash): it can then be copied as it is. Nearly
// every text of a report is, so this runs 16 bytes at a time.
inline bool IsPlainJsonText(std::string_view text) {
    const char* p = text.data();
    const size_t size = text.size();
#if defined(__SSE2__)
    // Signed compare: bytes >= 0x80 are negative, so "below space" catches them with the controls.
    const __m128i space = _mm_set1_epi8(0x20);
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    const auto bad = [&](__m128i v) {
        return _mm_or_si128(_mm_cmplt_epi8(v, space),
                            _mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, backslash)));
    };
    // No byte is copied into a buffer to fill a last 16: a wide load of
    // bytes just stored stalls, and this runs for every text of a report.
    // A long text ends with a step that overlaps the one before; a short one
    // is read as two overlapping halves, the rest of the step plain filler.
    __m128i seen;
    if (size >= 16) {
        seen = _mm_setzero_si128();
        size_t i = 0;
        for (; i + 16 <= size; i += 16)
            seen = _mm_or_si128(seen, bad(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i))));
        if (i < size) seen = _mm_or_si128(seen, bad(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + size - 16))));
    } else {
        constexpr uint64_t Filler = 0x6161616161616161u;  // "aaaaaaaa"
        uint64_t low = Filler, high = Filler;
        if (size >= 8) {
            std::memcpy(&low, p, 8);
            std::memcpy(&high, p + size - 8, 8);
        } else if (size >= 4) {
            uint32_t first = 0, last = 0;
            std::memcpy(&first, p, 4);
            std::memcpy(&last, p + size - 4, 4);
            low = first | (static_cast<uint64_t>(last) << 32);
        } else if (size > 0) {
            // One to three bytes: the first, the middle and the last are all of them.
            low = (Filler & ~uint64_t{0xFFFFFF}) | static_cast<uint8_t>(p[0]) |
                  (static_cast<uint64_t>(static_cast<uint8_t>(p[size / 2])) << 8) |
                  (static_cast<uint64_t>(static_cast<uint8_t>(p[size - 1])) << 16);
        }
        seen = bad(_mm_set_epi64x(static_cast<int64_t>(high), static_cast<int64_t>(low)));
    }
    return _mm_movemask_epi8(seen) == 0;
#else
    unsigned bad = 0;
    for (size_t i = 0; i < size; ++i) bad |= static_cast<unsigned>(p[i] < 0x20) | (p[i] == '"') | (p[i] == '\\');
    return bad == 0;
#endif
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
