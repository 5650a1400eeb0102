#pragma once
// Builds one version of a package from a folder of source files: engine
// bundle containers (or raw files), the binary and JSON manifest, the hash
// and version files, and with a built-in folder the built-in copy with its
// catalog. Everything is built and checked in memory first, so a bad input
// writes nothing; files are then written through a temporary name and a
// rename, bundles first and the version file last, so a client that sees
// the new version finds everything it names. Unchanged input gives the
// same bytes: sorted traversal, no time stamps.
//
// Used by tools/qel-content.cpp and the tests. One thread; no engine state.

#include <cstdint>
#include <string>
#include <vector>

namespace qel::tools {

struct ContentBuildOptions {
    std::string PackageName;
    std::string PackageVersion;
    std::string SourceDir;     // one bundle per top-level folder, unless RulesFile is set
    std::string ServerDir;     // flat server root; created when missing
    std::string StreamingDir;  // empty: no built-in copy
    std::string RulesFile;     // empty: one bundle per folder
};

struct ContentBuildResult {
    enum class EStatus { Succeeded, BadInput, WriteFailed };
    struct File {
        std::string Path;
        uint64_t Size = 0;
        bool Unchanged = false;  // the file held these bytes already and was left alone
    };

    EStatus Status = EStatus::Succeeded;
    std::string Error;        // why it did not succeed
    std::vector<File> Files;  // in the order written
    size_t BundleCount = 0;
    size_t AssetCount = 0;
};

class ContentBuilder {
public:
    // Asset paths are "Assets/" + the file's path relative to SourceDir.
    static constexpr const char* AssetRoot = "Assets/";
    // The engine object type every file of an engine bundle is stored as.
    static constexpr const char* TextAssetType = "TextAsset";

    static ContentBuildResult Build(const ContentBuildOptions& options);

    // 1 to 64 letters, digits, '_', '-' and '.', not beginning with '.'.
    static bool IsValidPackageName(const std::string& name);
    // Glob over '/'-separated relative paths: '*' and '?' stay inside one
    // segment, a "**" segment matches any number of segments.
    static bool GlobMatch(const std::string& pattern, const std::string& path);
};

}  // namespace qel::tools
