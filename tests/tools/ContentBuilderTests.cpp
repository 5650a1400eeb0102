// The content builder's output read by the real file systems: the built-in
// copy through a host-mode package offline, the server copy through the
// cache against the content server; and the builder's own rules.

#include "core/manifest/ManifestTools.h"
#include "core/package/RequestPackageVersionOperation.h"
#include "core/package/ResourceDownloaderOperation.h"
#include "core/resource/RawFileHandle.h"
#include "core/resource/UnloadAllAssetsOperation.h"
#include "filesystems/builtin/CatalogTools.h"
#include "tests/filesystems/GameContentFixture.h"
#include "tools/content/ContentBuilder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace qel::test {
namespace {

namespace fs = std::filesystem;
using tools::ContentBuilder;
using tools::ContentBuildOptions;
using tools::ContentBuildResult;

// Drives the builder on three folders below the test's temporary folder: the source files, the
// server output that the content server serves, and the optional built-in output. A test writes
// sources, builds a version, then reads the result back through a package or straight from disk.
class ContentBuilderTest : public GameContentFixture {
public:
    std::string Source() const { return _dir.File("src"); }
    std::string Streaming() const { return _dir.File("streaming"); }
    // Writing the same relative path again replaces the text, which is how a test turns the input
    // of one version into that of the next.
    void Source(const std::string& relative, const std::string& text) const {
        WriteText(Source() + "/" + relative, text);
    }

    // The package name and the server folder stay the same across versions, so successive builds
    // pile up in one place as they would on a server. Without builtin, StreamingDir keeps its
    // default and an earlier built-in copy is left as it was.
    ContentBuildOptions Options(const std::string& version, bool builtin = false) const {
        ContentBuildOptions options;
        options.PackageName = "pkg";
        options.PackageVersion = version;
        options.SourceDir = Source();
        options.ServerDir = ServeRoot();
        if (builtin) options.StreamingDir = Streaming();
        return options;
    }
    // For builds that must succeed. Tests that expect a refusal call ContentBuilder::Build
    // themselves, because this helper would record a failure.
    static ContentBuildResult Build(const ContentBuildOptions& options) {
        auto result = ContentBuilder::Build(options);
        EXPECT_EQ(result.Status, ContentBuildResult::EStatus::Succeeded) << result.Error;
        return result;
    }

    // Every file below the folder by relative path.
    static std::map<std::string, std::string> Tree(const std::string& root) {
        // The sorted map makes the comparison independent of the order in which the folder is
        // listed, and relative keys let trees under different roots compare equal. A missing,
        // extra or altered file makes two trees differ. The folder must exist, since the iterator
        // throws otherwise.
        std::map<std::string, std::string> files;
        for (const auto& entry : fs::recursive_directory_iterator(root))
            if (entry.is_regular_file())
                files[fs::relative(entry.path(), root).generic_string()] = ReadText(entry.path().string());
        return files;
    }
    // Reads the JSON form of a version's manifest. If parsing fails, the parser's message goes
    // into the test failure.
    std::shared_ptr<const PackageManifest> ServerManifest(const std::string& version) const {
        std::string error;
        auto manifest = ManifestTools::DeserializeFromJson(ReadText(ServeRoot() + "/pkg_" + version + ".json"), &error);
        EXPECT_TRUE(manifest) << error;
        return manifest;
    }
    // Runs the operation to its end and checks two things apart, so the output tells an operation
    // that hangs from one that ends with an error.
    template <typename Op>
    static void Succeed(const std::shared_ptr<Op>& op, const char* step) {
        ASSERT_TRUE(Finish(op)) << step << ": never ends";
        ASSERT_EQ(op->Status(), EOperationStatus::Succeeded) << step << ": " << op->Error();
    }
};

// v1 shipped built in, v2 on the server: the client starts offline on the
// built-in copy, then the cache takes the server's version, manifest and
// only the bundles that changed.
TEST_F(ContentBuilderTest, BuiltinCopyStartsOfflineAndServerCopyUpdatesTheCache) {
    Source("core/hello.txt", "hello v1");
    Source("level/intro.txt", "level v1");
    Build(Options("v1", true));
    // The second version changes one bundle, adds one and leaves core alone. It is built without
    // the built-in copy, so that copy still holds v1 while the server folder names v2 as current.
    Source("level/intro.txt", "level v2");
    Source("extra/new.txt", "extra v2");
    Build(Options("v2"));
    StartServer();

    // The server is already running here, so the empty request list checked below shows that
    // activation and loading did not contact it. That check has to come before the version
    // request, which does.
    const auto package = StartPackage(HostParameters());
    Succeed(package->UpdateLocalPackageManifestAsync("v1", true), "offline activation of the built-in v1");
    EXPECT_EQ(LoadText(*package, "Assets/level/intro.txt"), "level v1");
    EXPECT_TRUE(_server->Requests().empty()) << "the built-in copy needs no server";

    const auto version = package->RequestPackageVersionAsync(true, 60);
    Succeed(version, "version request");
    EXPECT_EQ(version->PackageVersion(), "v2") << "the version file names the last build";
    Succeed(package->UnloadAllAssetsAsync(), "unload before the update");
    Succeed(package->UpdatePackageManifestAsync("v2", 60), "manifest update: hash and manifest agree");
    const auto downloader = package->CreateResourceDownloader(2, 0);
    EXPECT_EQ(downloader->TotalDownloadCount(), 2) << "level and extra changed; the catalog lists core as built in";
    downloader->BeginDownload();
    Succeed(downloader, "download");
    // The three texts come from two places: core was not among the two downloads and is still read
    // from the built-in copy, while level and extra come from the cache.
    EXPECT_EQ(LoadTexts(*package, {"Assets/core/hello.txt", "Assets/level/intro.txt", "Assets/extra/new.txt"}),
              (std::vector<std::string>{"hello v1", "level v2", "extra v2"}));
    StopPackage(package);

    // The catalog must still describe v1, with its bundles in the order of that version's
    // manifest. The sizes are asserted equal first, because the loop uses one index for both
    // lists.
    const auto catalog = CatalogTools::DeserializeFromBinary(ReadBytes(BuiltinRoot() + "/BuildinCatalog.bytes"));
    EXPECT_EQ(catalog.PackageName, "pkg");
    const auto v1 = ServerManifest("v1");
    ASSERT_EQ(catalog.Wrappers.size(), v1->BundleList.size());
    for (size_t i = 0; i < catalog.Wrappers.size(); ++i) {
        EXPECT_EQ(catalog.Wrappers[i].BundleGUID, v1->BundleList[i].FileHash) << "GUIDs are the file hashes";
        EXPECT_EQ(catalog.Wrappers[i].FileName, v1->BundleList[i].FileName());
    }
}

// The same input built into a fresh folder gives the same bytes in every
// file, and a rebuild in place leaves every file as it was.
TEST_F(ContentBuilderTest, UnchangedInputGivesByteIdenticalOutput) {
    // The files are created out of name order and one sits a folder deeper, so output that
    // followed creation or listing order could differ between builds.
    Source("ui/b.txt", "b");
    Source("ui/a/deep.txt", "deep");
    Source("core/z.txt", "z");
    Build(Options("1.0.0", true));
    // Both trees are recorded now because the last build of this test writes into the same folders
    // again.
    const auto server = Tree(ServeRoot()), builtin = Tree(Streaming());

    // Source and version are unchanged and just the output folders differ, so an output path or a
    // build time that found its way into a file would show up as a difference.
    auto again = Options("1.0.0", true);
    again.ServerDir = _dir.File("serve2");
    again.StreamingDir = _dir.File("streaming2");
    Build(again);
    EXPECT_EQ(Tree(again.ServerDir), server);
    EXPECT_EQ(Tree(again.StreamingDir), builtin);

    // Unchanged is the builder's own report; comparing the tree afterwards checks the server
    // folder's bytes independently of it.
    const auto inPlace = Build(Options("1.0.0", true));
    for (const auto& file : inPlace.Files) EXPECT_TRUE(file.Unchanged) << file.Path << " was rewritten";
    EXPECT_EQ(Tree(ServeRoot()), server);
    EXPECT_EQ(ReadText(ServeRoot() + "/pkg.version"), "1.0.0") << "no line end";
    // The hash file covers the binary manifest, the .bytes file, and not the JSON form beside it.
    const std::string hash = ReadText(ServeRoot() + "/pkg_1.0.0.hash");
    EXPECT_EQ(hash, HashUtility::BytesMD5(ReadBytes(ServeRoot() + "/pkg_1.0.0.bytes"))) << "no line end";
}

// Without a rules file, a top folder becomes a bundle named after it, such as core.bundle. Files
// on the server are named by content hash, so v2 reuses the core file and adds a second level
// file: two manifests with two bundles each refer to three bundle files in total.
TEST_F(ContentBuilderTest, AChangedFileChangesOnlyItsBundle) {
    Source("core/a.txt", "core");
    Source("level/b.txt", "level v1");
    Build(Options("v1"));
    Source("level/b.txt", "level v2");
    Build(Options("v2"));

    const auto v1 = ServerManifest("v1"), v2 = ServerManifest("v2");
    ASSERT_TRUE(v1 && v2);
    EXPECT_EQ(v1->TryGetPackageBundleByBundleName("core.bundle")->FileHash,
              v2->TryGetPackageBundleByBundleName("core.bundle")->FileHash);
    EXPECT_NE(v1->TryGetPackageBundleByBundleName("level.bundle")->FileHash,
              v2->TryGetPackageBundleByBundleName("level.bundle")->FileHash);
    for (const auto* manifest : {v1.get(), v2.get()})
        for (const auto& bundle : manifest->BundleList) {
            EXPECT_TRUE(fs::exists(ServeRoot() + "/" + bundle.FileName())) << "both versions stay servable";
            EXPECT_EQ(bundle.FileName(), bundle.FileHash + ".bundle") << "hash name, extension kept";
            EXPECT_EQ(bundle.FileHash, HashUtility::BytesMD5(ReadBytes(ServeRoot() + "/" + bundle.FileName())));
        }
    EXPECT_EQ(ReadText(ServeRoot() + "/pkg.version"), "v2");
}

// Each line: an input the builder must refuse before it writes anything.
TEST_F(ContentBuilderTest, BadInputWritesNothing) {
    // An empty Rules string means that no rules file is written and the builder's default grouping
    // by folder applies. Why labels the failure output.
    struct Case {
        const char* Why;
        std::string Package, Version, Rules;
        std::vector<std::pair<std::string, std::string>> Files;
    };
    // This input is valid under the default rules, so a case that uses it fails because of its
    // package name, version or rules and not because of its files.
    const std::vector<std::pair<std::string, std::string>> good = {{"core/a.txt", "a"}, {"level/b.txt", "b"}};
    const std::vector<Case> cases = {
        {"version escapes its folder", "pkg", "../v1", "", good},
        {"version with a space", "pkg", "v 1", "", good},
        {"empty version", "pkg", "", "", good},
        {"package name with a slash", "a/b", "v1", "", good},
        {"package name that is a parent folder", "..", "v1", "", good},
        {"empty package name", "", "v1", "", good},
        {"a file outside any bundle folder", "pkg", "v1", "", {{"core/a.txt", "a"}, {"stray.txt", "s"}}},
        {"a rule that matches nothing", "pkg", "v1", R"({"bundles":[{"name":"a.bundle","include":["nope/*"]}]})", good},
        {"a file claimed by two bundles", "pkg", "v1",
         R"({"bundles":[{"name":"a.bundle","include":["core"]},{"name":"b.bundle","include":["**/*.txt"]}]})", good},
        {"a bundle name without extension", "pkg", "v1", R"({"bundles":[{"name":"a","include":["core"]}]})", good},
        {"a raw bundle of two files", "pkg", "v1", R"({"raw":true,"bundles":[{"name":"a.raw","include":["**"]}]})",
         good},
        {"a dependency on an unknown bundle", "pkg", "v1",
         R"({"bundles":[{"name":"a.bundle","include":["core"],"dependencies":["x.bundle"]}]})", good},
        {"a misspelt key", "pkg", "v1", R"({"bundles":[{"name":"a.bundle","includes":["core"]}]})", good},
        {"rules that are not JSON", "pkg", "v1", "{bundles", good},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Why);
        // Output or rules left by the previous case would spoil the checks below, so the folder is
        // cleared first. On the first pass there is nothing to remove, which is not an error.
        fs::remove_all(_dir.File("case"));
        // The built-in copy is switched on so that both output folders are covered. All paths then
        // move below the case folder, where neither output folder exists before the build.
        auto options = Options(c.Version, true);
        options.PackageName = c.Package;
        options.SourceDir = _dir.File("case/src");
        options.ServerDir = _dir.File("case/serve");
        options.StreamingDir = _dir.File("case/streaming");
        for (const auto& [path, text] : c.Files) WriteText(options.SourceDir + "/" + path, text);
        if (!c.Rules.empty()) {
            options.RulesFile = _dir.File("case/rules.json");
            WriteText(options.RulesFile, c.Rules);
        }
        const auto result = ContentBuilder::Build(options);
        EXPECT_EQ(result.Status, ContentBuildResult::EStatus::BadInput);
        EXPECT_FALSE(result.Error.empty());
        EXPECT_FALSE(fs::exists(options.ServerDir)) << "nothing written";
        EXPECT_FALSE(fs::exists(options.StreamingDir)) << "nothing written";
    }
}

// Containment is judged by whole folder names and not by comparing the start of the string:
// src/core/out lies inside src, whereas src2 does not.
TEST_F(ContentBuilderTest, OutputInsideTheSourceIsRefused) {
    Source("core/a.txt", "a");
    auto options = Options("v1");
    options.ServerDir = Source() + "/core/out";  // the next build would pack the last one's output
    EXPECT_EQ(ContentBuilder::Build(options).Status, ContentBuildResult::EStatus::BadInput);
    EXPECT_FALSE(fs::exists(options.ServerDir));
    options.ServerDir = Source() + "2";  // a sibling that shares the name's start is fine
    EXPECT_EQ(ContentBuilder::Build(options).Status, ContentBuildResult::EStatus::Succeeded);
}

// Rules pick files by folder and glob and carry tags, the encrypted flag
// and dependencies into the manifest; files no rule names are left out.
TEST_F(ContentBuilderTest, RulesFileShapesTheBundles) {
    Source("ui/icons/a.png", "a");
    Source("ui/icons/b.txt", "b");
    Source("ui/menu.txt", "menu");
    Source("core/base.txt", "base");
    Source("notes/readme.md", "left out");
    auto options = Options("v1");
    options.RulesFile = _dir.File("rules.json");
    WriteText(options.RulesFile, R"({"bundles":[
        {"name":"core.bundle","include":["core/"],"encrypted":true},
        {"name":"ui.pack","include":["ui/**/*.txt"],"tags":["ui"],"dependencies":["core.bundle"]}]})");
    Build(options);

    const auto manifest = ServerManifest("v1");
    ASSERT_TRUE(manifest);
    std::vector<std::string> paths;
    for (const auto& asset : manifest->AssetList) paths.push_back(asset.AssetPath);
    // The order is part of the expectation: assets are listed by path, and the dependency check on
    // index 2 below relies on that to mean Assets/ui/menu.txt.
    EXPECT_EQ(paths, (std::vector<std::string>{"Assets/core/base.txt", "Assets/ui/icons/b.txt", "Assets/ui/menu.txt"}));
    const auto* core = manifest->TryGetPackageBundleByBundleName("core.bundle");
    const auto* ui = manifest->TryGetPackageBundleByBundleName("ui.pack");
    ASSERT_TRUE(core && ui);
    EXPECT_TRUE(core->Encrypted);
    EXPECT_FALSE(ui->Encrypted);
    EXPECT_EQ(ui->Tags, (std::vector<std::string>{"ui"}));
    // Dependencies are given by name in the rules and stored as positions in the bundle list;
    // core.bundle comes first, so its ID is 0.
    EXPECT_EQ(ui->DependBundleIDs, (std::vector<int32_t>{0}));
    EXPECT_EQ(manifest->AssetList[2].DependBundleIDs, (std::vector<int32_t>{0})) << "assets need it as well";
    // The served name keeps the extension of the bundle name, so ui.pack becomes its hash followed
    // by .pack.
    EXPECT_EQ(ui->FileName(), ui->FileHash + ".pack");
}

// A raw package: each bundle is its one file unchanged, loaded as a raw
// file from the built-in copy.
TEST_F(ContentBuilderTest, RawPackageLoadsItsFilesUnchanged) {
    Source("config/settings.json", R"({"volume": 3})");
    // The length is passed explicitly because the text begins with a zero byte; without it the
    // string would end up empty.
    Source("intro/movie.bin", std::string("\0\x01\xff", 3));
    auto options = Options("v1", true);
    options.RulesFile = _dir.File("rules.json");
    // Each include here resolves to a single file, as a raw bundle requires. "intro" names a
    // folder, which works because movie.bin is all it contains.
    WriteText(options.RulesFile, R"({"raw":true,"bundles":[
        {"name":"settings.rawfile","include":["config/settings.json"]},
        {"name":"movie.rawfile","include":["intro"]}]})");
    Build(options);

    // This test does not call StartServer, so the raw file has to come from the built-in copy.
    const auto package = StartPackage(HostParameters());
    Succeed(package->UpdateLocalPackageManifestAsync("v1", true), "offline activation of the built-in v1");
    const auto handle = package->LoadRawFileAsync("Assets/config/settings.json");
    ASSERT_TRUE(Finish(handle));
    ASSERT_EQ(handle->Status(), EOperationStatus::Succeeded) << handle->LastError();
    EXPECT_EQ(handle->GetRawFileText(), R"({"volume": 3})");
    handle->Release();
    const auto manifest = ServerManifest("v1");
    ASSERT_TRUE(manifest);
    const auto* movie = manifest->TryGetPackageBundleByBundleName("movie.rawfile");
    ASSERT_TRUE(movie);
    // The name comes from the server's manifest and the bytes from the built-in folder, so this
    // also shows that both copies use the same file name. The comparison covers the zero byte,
    // since the file is read in binary mode and both strings carry their length.
    EXPECT_EQ(ReadText(BuiltinRoot() + "/" + movie->FileName()), std::string("\0\x01\xff", 3));
    StopPackage(package);
}

// A pattern has to match the path from its first segment to its last. "**" stands for any number
// of segments, including none, while '*' and '?' stay within one. '?' takes a single character, so
// "ui/?.txt" rejects ui/ab.txt, and "*.txt" rejects a.txt.bak because of the text left over at the
// end.
TEST(ContentBuilderGlob, MatchesBySegment) {
    struct Case {
        const char* Pattern;
        const char* Path;
        bool Match;
    } cases[] = {
        {"ui/*.txt", "ui/a.txt", true},        {"ui/*.txt", "ui/sub/a.txt", false},  // '*' stays inside one segment
        {"ui/**/*.txt", "ui/a.txt", true},                                           // "**" may be no segment at all
        {"ui/**/*.txt", "ui/x/y/a.txt", true}, {"**", "any/depth/file", true},      {"ui/?.txt", "ui/ab.txt", false},
        {"ui*", "ui2/a.txt", false},  // a pattern names whole paths, not prefixes
        {"*.txt", "a.txt.bak", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ContentBuilder::GlobMatch(c.Pattern, c.Path), c.Match) << c.Pattern << " vs " << c.Path;
}

}  // namespace
}  // namespace qel::test
