#pragma once
// Forward-slash path joining and normalising, and the one check that a name
// from outside (manifest, server, record file) stays inside the folder it is
// joined to. Joining trims nothing: "a/" + "b" gives "a//b". Any thread.

#include <optional>
#include <string>
#include <string_view>

namespace qel {

class PathUtility {
public:
    // --- Text forms ---
    static std::string NormalizePath(std::string path);  // every '\' becomes '/', nothing else changes
    static std::string Combine(std::string_view path1, std::string_view path2);
    static std::string Combine(std::string_view path1, std::string_view path2, std::string_view path3);
    static std::string Combine(std::string_view path1, std::string_view path2, std::string_view path3,
                               std::string_view path4);
    // Cuts from the last '.' on, also when it sits in a folder part.
    static std::string RemoveExtension(const std::string& str);
    // Looks only behind the first "://": true for "//" or "\\" there.
    static bool HasDoubleSlashes(std::string_view url);

    // --- Names from outside ---
    // A relative name made of plain segments: not empty, not absolute, no
    // drive letter, no "..", "." or empty segment, no backslash, no NUL.
    static bool IsSafeRelativeName(std::string_view name);
    // root + "/" + relative when the name is safe (one slash also when root
    // ends in one), else nothing; the result lies below root on a segment
    // boundary.
    static std::optional<std::string> JoinUnderRoot(const std::string& root, std::string_view relative);
};

}  // namespace qel
