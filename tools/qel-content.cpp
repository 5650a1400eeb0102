// Builds one version of a package's content for the content server and,
// optionally, the built-in copy a game ships. The work is in
// tools/content/ContentBuilder; this is its command line.

#include "tools/content/ContentBuilder.h"

#include <cstdint>
#include <iostream>
#include <string>
#include <string_view>

namespace {

// Turns option and value pairs into one ContentBuildOptions, passes it to a single
// ContentBuilder::Build call and reports the result. Command line mistakes are answered before the
// build starts; problems with the content itself come back in the result's status. File lines and
// the summary go to stdout, errors to stderr. The text below is a raw string printed as it stands,
// so its line breaks and indentation are what the user sees.
constexpr const char* Help = R"(usage: qel-content --package NAME --version VERSION --source SRC_DIR --server SERVER_DIR
                   [--builtin STREAMING_DIR] [--rules RULES_FILE]

Builds version VERSION of package NAME from the files under SRC_DIR.

Bundles: without --rules, every top-level folder of SRC_DIR is one bundle
named "<folder>.bundle" holding every file below it (files directly in
SRC_DIR and links are refused). Each file becomes one asset at the location
"Assets/<path relative to SRC_DIR>" (exact path, no addresses), stored as
an engine object of type "TextAsset" whose text is the file's bytes.

Writes into SERVER_DIR (flat, created when missing), bundles first:
  <hash><ext>            every bundle, named by the lowercase MD5 of its file
  NAME_VERSION.json      the manifest's JSON twin
  NAME_VERSION.bytes     the binary manifest
  NAME_VERSION.hash      the MD5 of the binary manifest (no line end)
  NAME.version           VERSION (no line end), written last
Several versions may share SERVER_DIR; a bundle unchanged between versions
is the same file. With --builtin, the same files plus BuildinCatalog.bytes
and BuildinCatalog.json go to STREAMING_DIR/qel/NAME/, the folder the
built-in file system reads.

--rules RULES_FILE (JSON) chooses the bundles instead:
  {
    "raw": false,
    "bundles": [
      { "name": "ui.bundle", "include": ["ui", "shared/*.txt", "art/**/*.png"],
        "tags": ["ui"], "encrypted": false, "dependencies": ["core.bundle"] }
    ]
  }
  name          the bundle name; it needs a file extension
  include       files or folders relative to SRC_DIR; '*' and '?' match
                inside one path segment, a "**" segment any number of them;
                every entry must match a file and no file may go to two bundles
  tags          tags of the bundle and of its assets
  encrypted     marks the bundle for the game's decryption service (the
                bytes are written as they are)
  dependencies  bundles its assets need besides their own
  raw           true: every bundle is the one file it holds, unchanged,
                loaded as a raw file (one file per bundle)
Files no rule names are left out.

Rules: NAME is 1 to 64 letters, digits, '_', '-' or '.', not beginning
with '.'; VERSION is 1 to 128 letters, digits, '.', '_', '-' or '+', not "."
or "..". Everything is built and checked before anything is written: a bad
input writes nothing. Files go through a temporary name and a rename.
Unchanged input gives byte-identical output.

Exit status: 0 built, 2 bad input (nothing written), 1 a write failed.
)";

// Returns the exit status so that a caller can print and leave in one statement. It is the same 2
// that a build with bad input gives.
int Usage(const std::string& error) {
    std::cerr << "qel-content: " << error << "\n(qel-content --help shows the usage)\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    qel::tools::ContentBuildOptions options;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // Help ends the run at once, before the check for required options. It counts only where
        // an option is expected: after "--package" it would be taken as the name.
        if (arg == "--help" || arg == "-h") {
            std::cout << Help;
            return 0;
        }
        // Each option left takes a value, so choosing the string to fill is all the parsing there
        // is. An option given twice keeps its last value.
        std::string* target = arg == "--package"   ? &options.PackageName
                              : arg == "--version" ? &options.PackageVersion
                              : arg == "--source"  ? &options.SourceDir
                              : arg == "--server"  ? &options.ServerDir
                              : arg == "--builtin" ? &options.StreamingDir
                              : arg == "--rules"   ? &options.RulesFile
                                                   : nullptr;
        if (!target) return Usage("unknown argument " + std::string(arg));
        // The next argument is taken whatever it looks like: "--package --version 1" stores
        // "--version" as the package name and then stops at "1" as an unknown argument.
        if (i + 1 >= argc) return Usage(std::string(arg) + " needs a value");
        *target = argv[++i];
    }
    // An empty value counts as missing, so --package "" is refused here too. The --builtin and
    // --rules strings may stay empty, as both are optional.
    if (options.PackageName.empty() || options.PackageVersion.empty() || options.SourceDir.empty() ||
        options.ServerDir.empty())
        return Usage("--package, --version, --source and --server are required");

    const auto result = qel::tools::ContentBuilder::Build(options);
    uint64_t bytes = 0;
    size_t written = 0;
    // Runs before the status is checked, so files the result lists are shown even when the build
    // failed. The two labels are padded to ten characters to keep the paths aligned.
    for (const auto& file : result.Files) {
        std::cout << (file.Unchanged ? "unchanged " : "wrote     ") << file.Path << " (" << file.Size << " bytes)\n";
        // Only files that changed count: 100 bytes new, 50 unchanged and 200 new give 2 written,
        // 300 bytes and, in the summary, 3 - 2 = 1 unchanged.
        bytes += file.Unchanged ? 0 : file.Size;
        written += file.Unchanged ? 0 : 1;
    }
    if (result.Status != qel::tools::ContentBuildResult::EStatus::Succeeded) {
        std::cerr << "qel-content: " << result.Error << "\n";
        // Any status other than Succeeded and BadInput becomes 1.
        return result.Status == qel::tools::ContentBuildResult::EStatus::BadInput ? 2 : 1;
    }
    std::cout << "qel-content: " << options.PackageName << " " << options.PackageVersion << ": " << result.BundleCount
              << " bundles, " << result.AssetCount << " assets; " << written << " files written (" << bytes
              << " bytes), " << result.Files.size() - written << " unchanged" << std::endl;
    return 0;
}
