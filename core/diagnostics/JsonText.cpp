#include "core/diagnostics/JsonText.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace qel::jsontext {

namespace {

// One sequence at p (remaining > 0, p[0] >= 0x80). True when it is
// well-formed, with its length in *length; false with the length of its
// maximal subpart (at least 1), which becomes one U+FFFD.
bool NextSequence(const unsigned char* p, size_t remaining, size_t* length) {
    const unsigned char lead = p[0];
    size_t need = 0;
    if (lead >= 0xC2 && lead <= 0xDF) need = 2;
    else if (lead >= 0xE0 && lead <= 0xEF) need = 3;
    else if (lead >= 0xF0 && lead <= 0xF4) need = 4;
    if (need == 0) {
        *length = 1;  // a continuation byte alone, C0, C1 or F5..FF
        return false;
    }
    unsigned char low = 0x80;  // allowed range of the second byte
    unsigned char high = 0xBF;
    if (lead == 0xE0) low = 0xA0;        // below: overlong
    else if (lead == 0xED) high = 0x9F;  // above: surrogates
    else if (lead == 0xF0) low = 0x90;   // below: overlong
    else if (lead == 0xF4) high = 0x8F;  // above: past U+10FFFF
    if (remaining < 2 || p[1] < low || p[1] > high) {
        *length = 1;
        return false;
    }
    for (size_t i = 2; i < need; ++i) {
        if (i >= remaining || (p[i] & 0xC0) != 0x80) {
            *length = i;
            return false;
        }
    }
    *length = need;
    return true;
}

}  // namespace

bool IsValidUtf8(std::string_view text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const size_t size = text.size();
    size_t i = 0;
    while (i < size) {
        // Eight ASCII bytes at a time: the common case for paths and names.
        if (size - i >= 8) {
            uint64_t word;
            std::memcpy(&word, p + i, 8);
            if ((word & 0x8080808080808080ull) == 0) {
                i += 8;
                continue;
            }
        }
        if (p[i] < 0x80) {
            ++i;
            continue;
        }
        size_t length;
        if (!NextSequence(p + i, size - i, &length)) return false;
        i += length;
    }
    return true;
}

std::string SanitizeUtf8(std::string_view text) {
    static constexpr char Replacement[] = "\xEF\xBF\xBD";
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const size_t size = text.size();
    std::string result;
    result.reserve(size + 8);
    size_t i = 0;
    while (i < size) {
        if (p[i] < 0x80) {
            result.push_back(static_cast<char>(p[i++]));
            continue;
        }
        size_t length;
        if (NextSequence(p + i, size - i, &length)) result.append(text.data() + i, length);
        else result.append(Replacement, 3);
        i += length;
    }
    return result;
}

size_t FormatFloat(float value, char (&out)[FloatChars]) {
    if (!std::isfinite(value)) {
        out[0] = '0';
        return 1;
    }
    // Without a format argument to_chars writes the shortest round-trip form.
    const auto result = std::to_chars(out, out + FloatChars, value);
    return static_cast<size_t>(result.ptr - out);
}

JsonShape MeasureShape(std::span<const uint8_t> data) {
    JsonShape shape;
    shape.Values = 1;
    size_t depth = 0;
    bool inString = false;
    bool escaped = false;
    for (const uint8_t c : data) {
        if (inString) {
            if (escaped) escaped = false;
            else if (c == '\\') escaped = true;
            else if (c == '"') inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            ++shape.Values;
            if (++depth > shape.Depth) shape.Depth = depth;
        } else if (c == ']' || c == '}') {
            if (depth > 0) --depth;
        } else if (c == ',') {
            ++shape.Values;
        }
    }
    return shape;
}

}  // namespace qel::jsontext
