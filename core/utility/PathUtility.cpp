/*
 * Builds forward-slash paths and decides whether a foreign name may be joined to a root. The
 * Combine overloads only put slashes between their parts and check nothing. JoinUnderRoot is the
 * guarded way: it runs the segment check first and joins only a name that passed.
 */
#include "core/utility/PathUtility.h"

#include "core/utility/StringUtility.h"

#include <algorithm>
#include <cctype>

namespace qel {

std::string PathUtility::NormalizePath(std::string path) {
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

std::string PathUtility::Combine(std::string_view path1, std::string_view path2) {
    return StringUtility::Format("{0}/{1}", path1, path2);
}

std::string PathUtility::Combine(std::string_view path1, std::string_view path2, std::string_view path3) {
    return StringUtility::Format("{0}/{1}/{2}", path1, path2, path3);
}

std::string PathUtility::Combine(std::string_view path1, std::string_view path2, std::string_view path3,
                                 std::string_view path4) {
    return StringUtility::Format("{0}/{1}/{2}/{3}",
                                 {std::string(path1), std::string(path2), std::string(path3), std::string(path4)});
}

// The name is cut at the last dot wherever it stands: "a/b.txt" gives "a/b", but "v1.2/file" gives
// "v1".
std::string PathUtility::RemoveExtension(const std::string& str) {
    const size_t dot = str.rfind('.');
    if (dot == std::string::npos) return str;
    return str.substr(0, dot);
}

bool PathUtility::HasDoubleSlashes(std::string_view url) {
    const size_t scheme = url.find("://");
    if (scheme != std::string_view::npos) url.remove_prefix(scheme + 3);
    return url.find("//") != std::string_view::npos || url.find("\\\\") != std::string_view::npos;
}

bool PathUtility::IsSafeRelativeName(std::string_view name) {
    if (name.empty() || name.front() == '/') return false;
    if (name.find('\\') != std::string_view::npos || name.find('\0') != std::string_view::npos) return false;
    // "C:x" is relative to a drive's current folder on Windows, not to ours.
    if (name.size() >= 2 && name[1] == ':' && std::isalpha(static_cast<unsigned char>(name[0]))) return false;
    size_t start = 0;
    while (true) {
        // npos is the largest size_t, so min turns "no further slash" into the end of the name.
        // For "a/" the first segment is "a"; the second starts at 2, equal to the size, and is
        // empty, which refuses a trailing slash.
        const size_t end = std::min(name.find('/', start), name.size());
        const std::string_view segment = name.substr(start, end - start);
        // ".." leaves the root; "." and "" would name a folder, the root itself at worst.
        if (segment.empty() || segment == "." || segment == "..") return false;
        if (end == name.size()) return true;
        start = end + 1;
    }
}

std::optional<std::string> PathUtility::JoinUnderRoot(const std::string& root, std::string_view relative) {
    if (root.empty() || !IsSafeRelativeName(relative)) return std::nullopt;
    // A root given with its trailing slash ("/") must not turn into "//name".
    if (root.back() == '/') return root + std::string(relative);
    return Combine(root, relative);
}

}  // namespace qel
