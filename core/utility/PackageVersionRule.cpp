/*
 * Turns text from outside into a version string fit for a file name, or into nothing. Trimming
 * comes first and the check runs on the trimmed view, so white space is tolerated at the ends but
 * refused inside. The string is copied only once it has passed.
 */
#include "core/utility/PackageVersionRule.h"

#include <algorithm>

namespace qel {

namespace {

bool IsWhiteSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

// ASCII only: a locale must not widen what reaches a path.
bool IsVersionChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
           c == '-' || c == '+';
}

}  // namespace

std::string_view PackageVersionRule::Trim(std::string_view text) {
    while (!text.empty() && IsWhiteSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsWhiteSpace(text.back())) text.remove_suffix(1);
    return text;
}

bool PackageVersionRule::IsValid(std::string_view version) {
    if (version.empty() || version.size() > MaxLength) return false;
    // Both names consist of allowed characters, so the check below would accept them; "1..2" still
    // passes.
    if (version == "." || version == "..") return false;
    return std::all_of(version.begin(), version.end(), IsVersionChar);
}

std::optional<std::string> PackageVersionRule::Normalize(std::string_view text) {
    const std::string_view trimmed = Trim(text);
    if (!IsValid(trimmed)) return std::nullopt;
    return std::string(trimmed);
}

}  // namespace qel
