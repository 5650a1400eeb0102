#include "core/manifest/TextKeyMap.h"

#include <locale.h>

#include <clocale>
#include <cwctype>

namespace qel::detail {

namespace {

// Case mapping must not follow the user's locale: the C.UTF-8 locale gives
// the Unicode simple mappings; without it only ASCII letters fold.
locale_t CaseLocale() {
    static const locale_t locale = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    return locale;
}

// Reads one code point at `i` and advances; a malformed byte stands for
// itself, outside the Unicode range so it never equals a real character.
uint32_t NextCodePoint(std::string_view text, size_t& i) {
    const auto lead = static_cast<uint8_t>(text[i]);
    if (lead < 0x80) {
        ++i;
        return lead;
    }
    size_t length = 0;
    uint32_t cp = 0;
    if (lead >= 0xC2 && lead <= 0xDF) length = 2, cp = lead & 0x1Fu;
    else if (lead >= 0xE0 && lead <= 0xEF) length = 3, cp = lead & 0x0Fu;
    else if (lead >= 0xF0 && lead <= 0xF4) length = 4, cp = lead & 0x07u;
    if (length == 0 || i + length > text.size()) {
        ++i;
        return 0x110000u + lead;
    }
    for (size_t k = 1; k < length; ++k) {
        const auto next = static_cast<uint8_t>(text[i + k]);
        if ((next & 0xC0u) != 0x80u) {
            ++i;
            return 0x110000u + lead;
        }
        cp = (cp << 6) | (next & 0x3Fu);
    }
    // Overlong forms, surrogates and values past U+10FFFF are malformed too.
    static constexpr uint32_t Minimum[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < Minimum[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++i;
        return 0x110000u + lead;
    }
    i += length;
    return cp;
}

uint32_t SimpleUpper(uint32_t cp) {
    if (cp < 0x80) return (cp >= 'a' && cp <= 'z') ? cp - ('a' - 'A') : cp;
    if (cp > 0x10FFFF) return cp;
    const locale_t locale = CaseLocale();
    if (locale == static_cast<locale_t>(nullptr)) return cp;
    return static_cast<uint32_t>(::towupper_l(static_cast<wint_t>(cp), locale));
}

}  // namespace

size_t HashIgnoreCase(std::string_view text) noexcept {
    // FNV-1a over the folded code points.
    uint64_t hash = 14695981039346656037ull;
    for (size_t i = 0; i < text.size();) {
        hash ^= SimpleUpper(NextCodePoint(text, i));
        hash *= 1099511628211ull;
    }
    return static_cast<size_t>(hash);
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b) noexcept {
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        const uint32_t x = NextCodePoint(a, i);
        const uint32_t y = NextCodePoint(b, j);
        if (x != y && SimpleUpper(x) != SimpleUpper(y)) return false;
    }
    return i == a.size() && j == b.size();
}

}  // namespace qel::detail
