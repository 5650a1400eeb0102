#include "core/utility/StringUtility.h"

#include <fmt/args.h>
#include <fmt/format.h>

#include <cstdint>
#include <cstring>
#include <stdexcept>

namespace qel {

namespace {

constexpr size_t BuilderCapacity = 2048;

// One buffer per thread, emptied per call and kept with its capacity, so a
// call costs no builder allocation (the result string is the only copy).
fmt::memory_buffer& Builder() {
    thread_local fmt::memory_buffer builder = [] {
        fmt::memory_buffer b;
        b.reserve(BuilderCapacity);
        return b;
    }();
    builder.clear();
    return builder;
}

std::string FormatArgs(std::string_view format, fmt::format_args args) {
    if (format.empty()) throw std::invalid_argument("Value cannot be null.");
    auto& builder = Builder();
    fmt::vformat_to(fmt::appender(builder), format, args);
    return std::string(builder.data(), builder.size());
}

// Length of the well-formed sequence at p, or 0 with *bad set to the length
// of its maximal malformed subpart (at least 1).
size_t SequenceLength(const uint8_t* p, size_t n, size_t* bad) {
    const uint8_t lead = p[0];
    size_t length = 0;
    uint8_t low = 0x80, high = 0xBF;  // allowed range of the second byte
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;   // overlong
        if (lead == 0xED) high = 0x9F;  // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;   // overlong
        if (lead == 0xF4) high = 0x8F;  // above U+10FFFF
    } else {
        *bad = 1;
        return 0;
    }
    for (size_t i = 1; i < length; ++i) {
        const uint8_t lo = i == 1 ? low : 0x80;
        const uint8_t hi = i == 1 ? high : 0xBF;
        if (i >= n || p[i] < lo || p[i] > hi) {
            *bad = i;
            return 0;
        }
    }
    return length;
}

}  // namespace

std::string StringUtility::Format(std::string_view format, std::string_view arg0) {
    return FormatArgs(format, fmt::make_format_args(arg0));
}

std::string StringUtility::Format(std::string_view format, std::string_view arg0, std::string_view arg1) {
    return FormatArgs(format, fmt::make_format_args(arg0, arg1));
}

std::string StringUtility::Format(std::string_view format, std::string_view arg0, std::string_view arg1,
                                  std::string_view arg2) {
    return FormatArgs(format, fmt::make_format_args(arg0, arg1, arg2));
}

std::string StringUtility::Format(std::string_view format, const std::vector<std::string>& args) {
    if (format.empty()) throw std::invalid_argument("Value cannot be null.");
    fmt::dynamic_format_arg_store<fmt::format_context> store;
    store.reserve(args.size(), 0);
    for (const auto& arg : args) store.push_back(std::string_view(arg));  // views, not copies
    return FormatArgs(format, store);
}

bool StringUtility::IsValidUTF8(std::string_view bytes) {
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
    const size_t n = bytes.size();
    size_t i = 0;
    while (i < n) {
        // Most of our texts are plain ASCII: step over eight such bytes at a time.
        while (i + 8 <= n) {
            uint64_t word;
            std::memcpy(&word, p + i, sizeof(word));
            if (word & 0x8080808080808080ull) break;
            i += 8;
        }
        if (i >= n) break;
        if (p[i] < 0x80) {
            ++i;
            continue;
        }
        size_t bad = 0;
        const size_t length = SequenceLength(p + i, n - i, &bad);
        if (length == 0) return false;
        i += length;
    }
    return true;
}

std::string StringUtility::DecodeUTF8(std::string_view bytes) {
    static constexpr char Replacement[] = "\xEF\xBF\xBD";
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
    const size_t n = bytes.size();
    std::string result;
    result.reserve(n);
    size_t run = 0;  // start of the well-formed bytes not yet copied
    size_t i = 0;
    while (i < n) {
        size_t bad = 0;
        const size_t length = SequenceLength(p + i, n - i, &bad);
        if (length != 0) {
            i += length;
            continue;
        }
        result.append(bytes.data() + run, i - run);
        result.append(Replacement, 3);
        i += bad;
        run = i;
    }
    result.append(bytes.data() + run, n - run);
    return result;
}

}  // namespace qel
