#pragma once
// Composite formatting ("{0}/{1}") through a text buffer that each thread
// reuses, plus the UTF-8 decoding our readers share. Any thread.

#include <string>
#include <string_view>
#include <vector>

namespace qel {

class StringUtility {
public:
    // --- Formatting ---
    // Numbered placeholders {0}, {1}, ... take the arguments' text; "{{" and
    // "}}" stand for one brace. An empty format throws std::invalid_argument;
    // a placeholder without an argument throws fmt::format_error.
    static std::string Format(std::string_view format, std::string_view arg0);
    static std::string Format(std::string_view format, std::string_view arg0, std::string_view arg1);
    static std::string Format(std::string_view format, std::string_view arg0, std::string_view arg1,
                              std::string_view arg2);
    static std::string Format(std::string_view format, const std::vector<std::string>& args);

    // --- UTF-8 ---
    static bool IsValidUTF8(std::string_view bytes);
    // Copies the bytes, replacing each malformed sequence (its maximal
    // subpart) by U+FFFD.
    static std::string DecodeUTF8(std::string_view bytes);
};

}  // namespace qel
