#pragma once
// The one rule for a package version that comes from outside (a server's
// version file, a manifest, a caller) before it becomes part of a file
// name or URL: surrounding white space is trimmed, then the text must be 1
// to 128 characters of letters, digits, '.', '_', '-' and '+', and not "."
// or "..". Any thread.

#include <optional>
#include <string>
#include <string_view>

namespace qel {

class PackageVersionRule {
public:
    static constexpr size_t MaxLength = 128;

    // The trimmed version, or nothing when the trimmed text breaks the rule.
    static std::optional<std::string> Normalize(std::string_view text);
    // The text as it is (nothing trimmed) keeps the rule.
    static bool IsValid(std::string_view version);
    // Without leading and trailing spaces, tabs, CR, LF, vertical tabs and form feeds.
    static std::string_view Trim(std::string_view text);
};

}  // namespace qel
