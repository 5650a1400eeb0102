/*
 * Turns a source folder into bundles, a manifest and a version file for a server folder and, if
 * one is given, a built-in copy for a streaming folder. Build has BuildInMemory check the options,
 * list the files, group them into a Plan by top-level folder or by a rules file, and produce each
 * output as bytes. Writing starts only after that, so refused input leaves the disk as it was. A
 * bundle's position in the plan is its ID throughout, so the plan, the manifest's bundle list and
 * the packed contents must keep the same order.
 */
#include "tools/content/ContentBuilder.h"

#include "core/manifest/EBuildBundleType.h"
#include "core/manifest/EOutputNameStyle.h"
#include "core/manifest/ManifestConstants.h"
#include "core/manifest/ManifestTools.h"
#include "core/manifest/PackageManifest.h"
#include "core/utility/FileUtility.h"
#include "core/utility/HashUtility.h"
#include "core/utility/PackageVersionRule.h"
#include "core/utility/PathUtility.h"
#include "core/utility/QelAssetSettingsData.h"
#include "engine/bundle/BundleContainerWriter.h"
#include "filesystems/builtin/CatalogTools.h"
#include "filesystems/builtin/DefaultBuiltinFileCatalog.h"
#include "filesystems/builtin/DefaultBuiltinFileSystemDefine.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <exception>
#include <filesystem>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qel::tools {
namespace {

namespace fs = std::filesystem;

// Bad input: reported with exit status 2, nothing written.
struct InputError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// What goes into one bundle, decided before any file content is read. A plan made from folders
// sets only the name and the files; tags, dependencies and encryption can come only from a rules
// file.
struct BundlePlan {
    std::string Name;
    std::vector<std::string> Files;  // relative to the source folder, sorted
    std::vector<std::string> Tags;
    std::vector<std::string> Dependencies;  // bundle names
    bool Encrypted = false;
};

// Raw holds for the whole plan, so one package cannot mix raw bundles with containers. The order
// of Bundles decides the bundle IDs.
struct Plan {
    bool Raw = false;
    std::vector<BundlePlan> Bundles;
};

// One output file, built in memory before anything is written.
struct Output {
    std::string Path;
    std::vector<uint8_t> Bytes;
};

std::vector<uint8_t> Bytes(std::string_view text) { return {text.begin(), text.end()}; }

// Every regular file below the folder, relative and '/'-separated, sorted
// byte-wise so the output does not depend on the directory's own order.
// Links are refused: they could pull in files from outside the source.
std::vector<std::string> ListFiles(const fs::path& root) {
    std::vector<std::string> files;
    // The iterator does not descend into linked folders by default, so a link to a folder turns up
    // here as an entry of its own and is refused below.
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const std::string relative = fs::relative(it->path(), root).generic_string();
        // This test must come first: is_directory and is_regular_file look through a link at its
        // target, so a link would otherwise pass as an ordinary file or folder.
        if (it->is_symlink()) throw InputError("links are not followed: " + relative);
        if (it->is_directory()) continue;
        if (!it->is_regular_file()) throw InputError("not a regular file: " + relative);
        if (!PathUtility::IsSafeRelativeName(relative))
            throw InputError("file name not usable as an asset path: " + relative);
        files.push_back(relative);
    }
    std::sort(files.begin(), files.end());
    return files;
}

// The first path segment alone decides the bundle: "ui/title.txt" and "ui/icons/a.txt" both go
// into "ui.bundle". Files arrive sorted and are appended in that order, so each bundle's list is
// sorted as well.
Plan PlanFromFolders(const fs::path& source, const std::vector<std::string>& files) {
    Plan plan;
    std::map<std::string, BundlePlan> byFolder;  // sorted by folder name
    for (const auto& file : files) {
        const auto slash = file.find('/');
        if (slash == std::string::npos) throw InputError("file outside any bundle folder: " + file);
        auto& bundle = byFolder[file.substr(0, slash)];
        bundle.Name = file.substr(0, slash) + ".bundle";
        bundle.Files.push_back(file);
    }
    // A folder that holds no file would make an empty bundle nobody asked for.
    for (const auto& entry : fs::directory_iterator(source))
        if (entry.is_directory() && !byFolder.contains(entry.path().filename().string()))
            throw InputError("bundle folder holds no files: " + entry.path().filename().string());
    // The map hands the bundles over in order of folder name, which fixes their IDs for a given
    // set of folders.
    for (auto& [folder, bundle] : byFolder) plan.Bundles.push_back(std::move(bundle));
    return plan;
}

// Decides how PlanFromRules reads a pattern: with a wildcard through GlobMatch, otherwise as an
// exact file or folder name.
bool HasWildcard(const std::string& pattern) { return pattern.find_first_of("*?") != std::string::npos; }

std::vector<std::string> StringList(const nlohmann::json& rule, const char* key, const std::string& where) {
    std::vector<std::string> values;
    // A missing key and an empty list give the same result, so a caller that needs at least one
    // entry has to check for that itself, as is done for "include".
    if (!rule.contains(key)) return values;
    const auto& list = rule.at(key);
    if (!list.is_array()) throw InputError(where + ": \"" + key + "\" must be a list of texts");
    for (const auto& value : list) {
        if (!value.is_string() || value.get<std::string>().empty())
            throw InputError(where + ": \"" + key + "\" must be a list of texts");
        values.push_back(value.get<std::string>());
    }
    return values;
}

// A missing key means false, but a present one must be a real JSON boolean: 1, "true" and null are
// refused instead of converted.
bool Flag(const nlohmann::json& object, const char* key, const std::string& where) {
    if (!object.contains(key)) return false;
    if (!object.at(key).is_boolean()) throw InputError(where + ": \"" + key + "\" must be true or false");
    return object.at(key).get<bool>();
}

// Without this check a misspelt key, such as "tag" for "tags", would be ignored and the bundle
// built without the setting.
void RefuseUnknownKeys(const nlohmann::json& object, std::initializer_list<std::string_view> known,
                       const std::string& where) {
    for (const auto& [key, value] : object.items())
        if (std::find(known.begin(), known.end(), key) == known.end())
            throw InputError(where + ": unknown key \"" + key + "\"");
}

// Makes one bundle per rule, in the order of the rules file, so reordering the rules changes the
// bundle IDs. A file that no rule claims is left out of the package without an error.
Plan PlanFromRules(const std::string& rulesFile, const std::vector<std::string>& files) {
    const auto text = FileUtility::ReadAllText(rulesFile);
    if (!text) throw InputError("rules file not found: " + rulesFile);
    // With exceptions turned off, broken JSON comes back as a discarded value, which the next line
    // turns into an InputError naming the file.
    const nlohmann::json rules = nlohmann::json::parse(*text, nullptr, false);
    if (rules.is_discarded() || !rules.is_object()) throw InputError("rules file is not a JSON object: " + rulesFile);
    RefuseUnknownKeys(rules, {"raw", "bundles"}, "rules");
    if (!rules.contains("bundles") || !rules.at("bundles").is_array() || rules.at("bundles").empty())
        throw InputError("rules: \"bundles\" must be a list of at least one bundle");

    Plan plan;
    plan.Raw = Flag(rules, "raw", "rules");
    // Shared by all rules of the file, so a file can end up in one bundle only.
    std::map<std::string, std::string> owner;  // file -> bundle that claimed it
    for (const auto& rule : rules.at("bundles")) {
        if (!rule.is_object()) throw InputError("rules: every bundle must be an object");
        if (!rule.contains("name") || !rule.at("name").is_string())
            throw InputError("rules: every bundle needs a \"name\" text");
        BundlePlan bundle;
        bundle.Name = rule.at("name").get<std::string>();
        const std::string where = "bundle " + bundle.Name;
        RefuseUnknownKeys(rule, {"name", "include", "tags", "encrypted", "dependencies"}, where);
        bundle.Tags = StringList(rule, "tags", where);
        bundle.Dependencies = StringList(rule, "dependencies", where);
        bundle.Encrypted = Flag(rule, "encrypted", where);
        const auto patterns = StringList(rule, "include", where);
        if (patterns.empty()) throw InputError(where + ": \"include\" names no files");
        // A copy, because trailing slashes are cut off it. The size check keeps a lone "/" from
        // shrinking to an empty pattern.
        for (std::string pattern : patterns) {
            while (pattern.size() > 1 && pattern.back() == '/') pattern.pop_back();  // "ui/" names the folder
            bool matched = false;
            for (const auto& file : files) {
                // Without wildcards a pattern names a file or a folder with everything under it.
                const bool match = HasWildcard(pattern) ? ContentBuilder::GlobMatch(pattern, file)
                                                        : file == pattern || file.starts_with(pattern + "/");
                if (!match) continue;
                matched = true;
                const auto [it, added] = owner.emplace(file, bundle.Name);
                if (added) {
                    bundle.Files.push_back(file);
                } else if (it->second != bundle.Name) {
                    throw InputError(file + " is claimed by " + it->second + " and " + bundle.Name);
                }
            }
            // A pattern that matches nothing is most likely a typo.
            if (!matched) throw InputError(where + ": \"" + pattern + "\" matches no file");
        }
        // Files were collected pattern by pattern. Sorting makes the packed bundle independent of
        // the order in which the patterns were written.
        std::sort(bundle.Files.begin(), bundle.Files.end());
        plan.Bundles.push_back(std::move(bundle));
    }
    return plan;
}

// The manifest through the readers' own building steps, so anything a
// client would refuse (bad or repeated names, bad IDs) fails the build.
std::shared_ptr<PackageManifest> MakeManifest(const ContentBuildOptions& options, const Plan& plan,
                                              std::vector<PackageBundle> bundles, std::vector<PackageAsset> assets) {
    auto manifest = std::make_shared<PackageManifest>();
    manifest->FileVersion = ManifestConstants::FileVersion;
    manifest->IncludeAssetGUID = true;
    manifest->OutputNameStyle = EOutputNameStyle::HashName;
    manifest->BuildBundleType = plan.Raw ? EBuildBundleType::RawBundle : EBuildBundleType::AssetBundle;
    manifest->BuildPipeline = "qel-content";
    manifest->PackageName = options.PackageName;
    manifest->PackageVersion = options.PackageVersion;
    try {
        // The order matters: each list is prepared with its final size before it is filled, and
        // Initialize runs once both are complete. The first exception of any step becomes an
        // InputError, so a manifest that fails here ends the build before anything is written.
        manifest->CheckHeaderRules();
        manifest->PrepareAssetList(assets.size());
        for (auto& asset : assets) manifest->FillAsset(std::move(asset), false);
        manifest->PrepareBundleList(bundles.size());
        for (auto& bundle : bundles) manifest->FillBundle(std::move(bundle));
        manifest->Initialize();
    } catch (const std::exception& e) {
        throw InputError(std::string("the manifest would not read back: ") + e.what());
    }
    return manifest;
}

// A folder lying inside (or equal to) the source would feed the output back in on the next build.
fs::path Resolved(const fs::path& path) {
    // weakly_canonical resolves links in the part of the path that exists and accepts a missing
    // rest, which is needed because an output folder may not have been created yet.
    fs::path resolved = fs::weakly_canonical(fs::absolute(path)).lexically_normal();
    // A trailing slash leaves an empty last segment that would upset the comparison by segments,
    // so "/out/" is reduced to "/out".
    return resolved.has_filename() ? resolved : resolved.parent_path();
}
// True when `folder` is `source` itself or lies below it. The two paths are compared segment by
// segment: for /src and /src/out all segments of the source are used up, so the result is true;
// for /src and /other the comparison stops early and it is false.
bool Inside(const fs::path& folder, const fs::path& source) {
    const fs::path a = Resolved(folder), b = Resolved(source);
    // Whole segments only: /src must not take in /src2.
    return std::mismatch(b.begin(), b.end(), a.begin(), a.end()).first == b.end();
}

// Package name and version become parts of output file names, so they are checked before any path
// is formed. The source must exist, a server folder must be named, and an empty streaming folder
// means that no built-in copy is wanted.
void Validate(const ContentBuildOptions& options) {
    if (!ContentBuilder::IsValidPackageName(options.PackageName))
        throw InputError("invalid package name \"" + options.PackageName +
                         "\": 1 to 64 letters, digits, '_', '-' or '.', not beginning with '.'");
    if (!PackageVersionRule::IsValid(options.PackageVersion))
        throw InputError("invalid version \"" + options.PackageVersion +
                         "\": 1 to 128 letters, digits, '.', '_', '-' or '+', not \".\" or \"..\"");
    if (options.SourceDir.empty() || !fs::is_directory(options.SourceDir))
        throw InputError("source folder not found: " + options.SourceDir);
    if (options.ServerDir.empty()) throw InputError("no server folder given");
    if (Inside(options.ServerDir, options.SourceDir))
        throw InputError("the server folder lies inside the source folder");
    if (!options.StreamingDir.empty() && Inside(options.StreamingDir, options.SourceDir))
        throw InputError("the streaming folder lies inside the source folder");
}

// Both lists are in the order in which they will be written. Builtin stays empty without a
// streaming folder.
struct BuiltFiles {
    std::vector<Output> Server;
    std::vector<Output> Builtin;
    size_t BundleCount = 0;
    size_t AssetCount = 0;
};

BuiltFiles BuildInMemory(const ContentBuildOptions& options) {
    Validate(options);
    const std::vector<std::string> files = ListFiles(options.SourceDir);
    const Plan plan =
        options.RulesFile.empty() ? PlanFromFolders(options.SourceDir, files) : PlanFromRules(options.RulesFile, files);
    // Only a plan made from folders can be empty here, since a rules file must list at least one
    // bundle.
    if (plan.Bundles.empty()) throw InputError("the source folder holds no bundle folders");

    // All names get their IDs before any dependency is looked up, so a bundle may depend on one
    // that comes later in the plan.
    std::map<std::string, int32_t> ids;
    for (size_t i = 0; i < plan.Bundles.size(); ++i) {
        const auto& name = plan.Bundles[i].Name;
        // Without an extension a bundle has no file name a client can form.
        if (ManifestTools::GetBundleFileExtension(name).empty())
            throw InputError("bundle name needs a file extension: " + name);
        if (!ids.emplace(name, static_cast<int32_t>(i)).second) throw InputError("bundle name used twice: " + name);
    }

    std::vector<PackageBundle> bundles;
    std::vector<PackageAsset> assets;
    std::vector<std::vector<uint8_t>> contents;  // by bundle ID
    for (size_t i = 0; i < plan.Bundles.size(); ++i) {
        const BundlePlan& source = plan.Bundles[i];
        // Holds just the dependencies the rule lists, as IDs; theirs in turn are not added.
        std::vector<int32_t> depends;
        for (const auto& name : source.Dependencies) {
            const auto it = ids.find(name);
            if (it == ids.end()) throw InputError("bundle " + source.Name + " depends on an unknown bundle: " + name);
            if (it->second == static_cast<int32_t>(i)) throw InputError("bundle " + source.Name + " depends on itself");
            depends.push_back(it->second);
        }
        // In a raw package the file's own bytes are the bundle, with no container around them to
        // tell several files apart.
        if (plan.Raw && source.Files.size() != 1)
            throw InputError("a raw bundle holds exactly one file: " + source.Name + " has " +
                             std::to_string(source.Files.size()));

        std::vector<uint8_t> bytes;
        engine::BundleContainerWriter writer;
        for (const auto& file : source.Files) {
            // The same path is used as the object's name in the container and as the asset's path
            // in the manifest, so the two must be formed alike.
            const std::string assetPath = std::string(ContentBuilder::AssetRoot) + file;
            auto data = FileUtility::ReadAllBytes((fs::path(options.SourceDir) / file).string());
            if (!data) throw InputError("cannot read " + file);
            if (plan.Raw) bytes = std::move(*data);
            else writer.AddObject(assetPath, ContentBuilder::TextAssetType, *data);
            PackageAsset asset;
            asset.AssetPath = assetPath;
            asset.AssetGUID = HashUtility::StringMD5(assetPath);  // stable for the same path
            asset.AssetTags = source.Tags;
            asset.BundleID = static_cast<int32_t>(i);
            // Copied, as every asset of the bundle needs the list. It is moved into the bundle
            // entry only after the last asset.
            asset.DependBundleIDs = depends;
            assets.push_back(std::move(asset));
        }
        if (!plan.Raw) bytes = writer.Build();

        PackageBundle bundle;
        bundle.BundleName = source.Name;
        // A raw bundle has no container to take a checksum from, so the field is 0.
        bundle.NativeCRC = plan.Raw ? 0 : engine::BundleContainerWriter::ContainerCrc(bytes);
        // Hash, CRC and size all describe the finished bytes, so they must be taken before the
        // bytes are moved into `contents` below.
        bundle.FileHash = HashUtility::BytesMD5(bytes);
        bundle.FileCRC = HashUtility::BytesCRC32Value(bytes);
        bundle.FileSize = static_cast<int64_t>(bytes.size());
        bundle.Encrypted = source.Encrypted;
        bundle.Tags = source.Tags;
        bundle.DependBundleIDs = std::move(depends);
        bundles.push_back(std::move(bundle));
        contents.push_back(std::move(bytes));
    }

    BuiltFiles built;
    // Counted before both lists are moved into the manifest.
    built.BundleCount = bundles.size();
    built.AssetCount = assets.size();
    const auto manifest = MakeManifest(options, plan, std::move(bundles), std::move(assets));
    const std::vector<uint8_t> binary = ManifestTools::SerializeToBinaryBytes(*manifest, nullptr);
    const std::string json = ManifestTools::SerializeToJsonText(*manifest);
    // The package hash covers the binary manifest, not the JSON text, so it has to be taken from
    // exactly the bytes that are written out.
    const std::string hash = HashUtility::BytesMD5(binary);

    const std::string& name = options.PackageName;
    const std::string& version = options.PackageVersion;
    // Bundles first, version file last: each folder names a version only once all of it is there.
    auto layOut = [&](const std::string& folder, std::vector<Output>& out, bool builtin) {
        // File names come from the manifest and bytes from `contents`, paired by position alone.
        // The bytes are copied because the server folder and the built-in folder each get their
        // own output.
        for (size_t i = 0; i < manifest->BundleList.size(); ++i)
            out.push_back({PathUtility::Combine(folder, manifest->BundleList[i].FileName()), contents[i]});
        if (builtin) {
            // Only the built-in copy has a catalog. It pairs each bundle's hash with its file name
            // and is placed after the bundles it lists.
            DefaultBuiltinFileCatalog catalog;
            catalog.PackageName = name;
            catalog.PackageVersion = version;
            for (const auto& bundle : manifest->BundleList)
                catalog.Wrappers.push_back({bundle.FileHash, bundle.FileName()});
            out.push_back({PathUtility::Combine(folder, DefaultBuiltinFileSystemDefine::BuiltinCatalogJsonFileName),
                           Bytes(CatalogTools::SerializeToJsonText(catalog))});
            out.push_back({PathUtility::Combine(folder, DefaultBuiltinFileSystemDefine::BuiltinCatalogBinaryFileName),
                           CatalogTools::SerializeToBinaryBytes(catalog)});
        }
        out.push_back(
            {PathUtility::Combine(folder, QelAssetSettingsData::GetManifestJsonFileName(name, version)), Bytes(json)});
        out.push_back(
            {PathUtility::Combine(folder, QelAssetSettingsData::GetManifestBinaryFileName(name, version)), binary});
        out.push_back(
            {PathUtility::Combine(folder, QelAssetSettingsData::GetPackageHashFileName(name, version)), Bytes(hash)});
        out.push_back(
            {PathUtility::Combine(folder, QelAssetSettingsData::GetPackageVersionFileName(name)), Bytes(version)});
    };
    // Server files go straight into the given folder, while the built-in copy gets a subfolder
    // named after the package.
    layOut(options.ServerDir, built.Server, false);
    if (!options.StreamingDir.empty()) {
        // The built-in root rule: the streaming folder, the asset system's folder name, the package.
        const std::string folderName = QelAssetSettingsData::GetDefaultQelFolderName();
        const std::string root =
            folderName.empty() ? options.StreamingDir : PathUtility::Combine(options.StreamingDir, folderName);
        layOut(PathUtility::Combine(root, name), built.Builtin, true);
    }
    return built;
}

// Leaves a file that already holds these bytes alone, so a bundle shared by
// versions stays the same file; else replaces it through a temporary name.
ContentBuildResult::File Write(const Output& output) {
    // The whole content is compared, not date or size. A file that does not exist or cannot be
    // read yields no bytes and counts as changed, so it is written.
    const auto existing = FileUtility::ReadAllBytes(output.Path);
    const bool unchanged = existing && *existing == output.Bytes;
    if (!unchanged) FileUtility::WriteAllBytes(output.Path, output.Bytes);
    return {output.Path, output.Bytes.size(), unchanged};
}

// Matches within one segment, where '*' stands for any run of bytes, an empty one included, and
// '?' for exactly one byte. The star tries each length in turn: for "a*c" and "abbc" it fails with
// lengths 0 and 1 and succeeds with 2, when "c" meets "c".
bool SegmentMatch(std::string_view pattern, std::string_view text) {
    if (pattern.empty()) return text.empty();
    if (pattern[0] == '*') {
        for (size_t skip = 0; skip <= text.size(); ++skip)
            if (SegmentMatch(pattern.substr(1), text.substr(skip))) return true;
        return false;
    }
    // This must follow the star case, because a trailing '*' also matches when no text is left.
    if (text.empty()) return false;
    return (pattern[0] == '?' || pattern[0] == text[0]) && SegmentMatch(pattern.substr(1), text.substr(1));
}

// Splits at every '/', so "ui/a.txt" gives "ui" and "a.txt", and an empty text gives one empty
// segment. The parts are views into the argument, which has to outlive them.
std::vector<std::string_view> Segments(std::string_view path) {
    std::vector<std::string_view> parts;
    for (size_t start = 0;;) {
        const auto slash = path.find('/', start);
        parts.push_back(path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start));
        if (slash == std::string_view::npos) return parts;
        start = slash + 1;
    }
}

bool SegmentsMatch(std::span<const std::string_view> pattern, std::span<const std::string_view> path) {
    if (pattern.empty()) return path.empty();
    if (pattern[0] == "**") {
        for (size_t skip = 0; skip <= path.size(); ++skip)
            if (SegmentsMatch(pattern.subspan(1), path.subspan(skip))) return true;
        return false;
    }
    return !path.empty() && SegmentMatch(pattern[0], path[0]) && SegmentsMatch(pattern.subspan(1), path.subspan(1));
}

}  // namespace

bool ContentBuilder::IsValidPackageName(const std::string& name) {
    if (name.empty() || name.size() > 64 || name[0] == '.') return false;
    // The ranges are spelled out instead of using isalnum, so the answer does not depend on the
    // locale and bytes outside ASCII are refused.
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
               c == '.';
    });
}

bool ContentBuilder::GlobMatch(const std::string& pattern, const std::string& path) {
    const auto patternParts = Segments(pattern);
    const auto pathParts = Segments(path);
    return SegmentsMatch(patternParts, pathParts);
}

// Status is set only on failure and otherwise keeps its default. With BadInput the counts and the
// file list stay at their defaults too.
ContentBuildResult ContentBuilder::Build(const ContentBuildOptions& options) {
    ContentBuildResult result;
    BuiltFiles built;
    try {
        built = BuildInMemory(options);
    } catch (const InputError& e) {
        result.Status = ContentBuildResult::EStatus::BadInput;
        result.Error = e.what();
        return result;
    } catch (const std::exception& e) {
        // Reading the source failed (or a writer refused a value); still nothing written.
        result.Status = ContentBuildResult::EStatus::BadInput;
        result.Error = e.what();
        return result;
    }
    result.BundleCount = built.BundleCount;
    result.AssetCount = built.AssetCount;
    try {
        // The server folder is finished before the built-in one is begun. Within each, the list
        // order puts the version file last.
        for (const auto& output : built.Server) result.Files.push_back(Write(output));
        for (const auto& output : built.Builtin) result.Files.push_back(Write(output));
    } catch (const std::exception& e) {
        // Files already written stay on disk and remain listed in the result, so the caller can
        // see how far the build got.
        result.Status = ContentBuildResult::EStatus::WriteFailed;
        result.Error = e.what();
    }
    return result;
}

}  // namespace qel::tools
