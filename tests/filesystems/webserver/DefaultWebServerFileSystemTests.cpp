#include "core/utility/NotImplemented.h"
#include "filesystems/bundle/AssetBundleResult.h"
#include "filesystems/webserver/DefaultWebServerFileSystem.h"
#include "tests/filesystems/webremote/WebFixture.h"
#include "tests/support/NginxServer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace qel::test {
namespace {

class WebServerFileSystemTest : public WebFixture {
public:
    // Initialise, version, manifest, then each bundle of v1 (plain and encrypted) loads.
    void ServesTheBuiltinLayout(const std::shared_ptr<DefaultWebServerFileSystem>& fs) {
        const auto init = Run(fs->InitializeFileSystemAsync());
        ASSERT_EQ(init->Status(), EOperationStatus::Succeeded) << init->Error();
        const auto version = Run(fs->RequestPackageVersionAsync(true, 60));
        ASSERT_EQ(version->Status(), EOperationStatus::Succeeded) << version->Error();
        EXPECT_EQ(version->PackageVersion, "v1");
        const auto manifest = Run(fs->LoadPackageManifestAsync("v1", 60));
        ASSERT_EQ(manifest->Status(), EOperationStatus::Succeeded) << manifest->Error();
        for (const auto& bundle : manifest->Manifest->BundleList) {
            EXPECT_TRUE(fs->OwnsBundle(bundle) && fs->Exists(bundle)) << bundle.BundleName;
            const auto load = Run(fs->LoadBundleFile(bundle));
            ASSERT_EQ(load->Status(), EOperationStatus::Succeeded) << bundle.BundleName << ": " << load->Error();
            const auto result = std::dynamic_pointer_cast<AssetBundleResult>(load->Result);
            ASSERT_TRUE(result && result->Bundle()) << bundle.BundleName;
            EXPECT_TRUE(result->ReadBundleFileData().empty()) << "a web bundle has no raw bytes";
            result->UnloadBundleFile();
        }
        EXPECT_EQ(_webDecryption->Calls, 1) << "the one encrypted bundle";
        EXPECT_EQ(fs->FileCount(), 0) << "the record count is not reported";
    }
};

// Owns nothing before its catalog, then exactly what the catalog lists.
TEST_F(WebServerFileSystemTest, OwnsExactlyTheCatalogsBundlesOnceInitialised) {
    const auto fs = CreateServer();
    ASSERT_TRUE(fs);
    EXPECT_EQ(fs->FileRoot(), BuiltinRoot()) << "the default built-in root + package name";
    const PackageBundle& core = BundleOf(*_v1, "core.bundle");
    EXPECT_FALSE(fs->OwnsBundle(core) || fs->Exists(core)) << "nothing before initialisation";
    EXPECT_EQ(fs->FileCount(), 0);
    ServesTheBuiltinLayout(fs);
    EXPECT_FALSE(fs->OwnsBundle(BundleOf(*_v2, "extra.bundle"))) << "not in the catalog";
    EXPECT_THROW(fs->GetBundleFilePath(core), NotImplemented);
    EXPECT_EQ(Run(fs->ClearCacheFilesAsync(_v1, ClearCacheFilesOptions{}))->Status(), EOperationStatus::Succeeded);
}

// A root that is an http address is requested as it is, not as a file
// URL; the version URL carries no time suffix.
TEST_F(WebServerFileSystemTest, AnHttpRootIsRequestedAsItIs) {
    ContentServer builtin(BuiltinRoot());
    const auto fs = CreateServer(builtin.BaseUrl());
    ASSERT_TRUE(fs);
    ServesTheBuiltinLayout(fs);
    if (HasFatalFailure()) return;
    ASSERT_EQ(builtin.Requests("/pkg.version").size(), 1u);
    EXPECT_EQ(builtin.Requests("/pkg.version")[0].Query, "") << "no time suffix";
    EXPECT_EQ(builtin.Requests("/BuildinCatalog.bytes").size(), 1u);
    EXPECT_EQ(builtin.Requests("/" + BundleOf(*_v1, "core.bundle").FileName()).size(), 1u);
}

TEST_F(WebServerFileSystemTest, RequestUrlsEscapeNamesUnderEitherKindOfRoot) {
    struct Case {
        std::string root, path, url;
    };
    const std::vector<Case> cases = {
        {"http://h:1/p", "http://h:1/p/a+b#c?.bundle", "http://h:1/p/a%2Bb%23c%3F.bundle"},  // the root kept
        {"HTTPS://h/p", "HTTPS://h/p/v.version", "HTTPS://h/p/v.version"},                   // the scheme in any case
        // A space is no URL at all, a '%' would name another file, a raw byte is left to the server's guess.
        {"http://h/p", "http://h/p/ui/main menu%41\xe4.bundle", "http://h/p/ui/main%20menu%2541%E4.bundle"},
        {"/data/p", "/data/p/a+b.bundle", "jar:file:///data/p/a%2Bb.bundle"},   // a folder: a file URL
        {"/data/http://x", "/data/http://x/a", "jar:file:///data/http://x/a"},  // a scheme only at the start counts
    };
    for (const auto& c : cases) {
        FileSystemParameters parameters(FileSystemParameters::DefaultWebServerFileSystemClass, c.root);
        const auto fs = std::dynamic_pointer_cast<DefaultWebServerFileSystem>(parameters.CreateFileSystem("pkg"));
        ASSERT_TRUE(fs);
        EXPECT_EQ(fs->ConvertToRequestURL(c.path), c.url) << c.root;
    }
}

// The catalog request allows 60 seconds whatever the caller asks; the
// version request takes the caller's timeout.
TEST_F(WebServerFileSystemTest, TheCatalogAlwaysAllowsSixtySeconds) {
    std::vector<std::shared_ptr<engine::WebRequest>> sent;
    WebRequestUtility::NativeWebRequestCreator() = [&](const std::string& url) {
        sent.push_back(engine::WebRequest::Get(url));
        return sent.back();
    };
    const auto fs = CreateServer();
    ASSERT_EQ(Run(fs->InitializeFileSystemAsync())->Status(), EOperationStatus::Succeeded);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]->Timeout(), 60);
    ASSERT_EQ(Run(fs->RequestPackageVersionAsync(false, 7))->Status(), EOperationStatus::Succeeded);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1]->Timeout(), 7);
}

// Start-up and manifest faults, each with its text; a catalog of another package records nothing.
TEST_F(WebServerFileSystemTest, CatalogAndManifestFaultsFailWithTheirTexts) {
    WriteText(BuiltinRoot() + "/BuildinCatalog.bytes", "not a catalog");
    const auto garbage = Run(CreateServer()->InitializeFileSystemAsync());
    EXPECT_EQ(garbage->Error().rfind("Failed to load catalog file : ", 0), 0u) << garbage->Error();

    std::vector<DefaultBuiltinFileCatalog::CatalogFileEntry> entries;
    for (const auto& bundle : _v1->BundleList) entries.push_back({bundle.FileHash, bundle.FileName()});
    entries.push_back(entries.front());
    WriteCatalog("pkg", entries);
    EXPECT_EQ(Run(CreateServer()->InitializeFileSystemAsync())->Status(), EOperationStatus::Succeeded)
        << "a duplicate is logged, start-up goes on";
    EXPECT_TRUE(Log().Contains(engine::LogType::Error,
                               "DefaultWebServerFileSystem has element : " + entries.front().BundleGUID));

    WriteCatalog("other", entries);
    const auto fs = CreateServer();
    const auto init = Run(fs->InitializeFileSystemAsync());
    EXPECT_EQ(init->Error(), "Catalog file package name other cannot match the file system package name pkg");
    EXPECT_FALSE(fs->OwnsBundle(BundleOf(*_v1, "core.bundle"))) << "nothing recorded";

    WriteText(BuiltinRoot() + "/pkg_v1.hash", std::string(32, '0'));
    EXPECT_EQ(Run(fs->LoadPackageManifestAsync("v1", 60))->Error(),
              "Failed to verify web server package manifest file!");
    EXPECT_EQ(Run(fs->LoadPackageManifestAsync("../v1", 60))->Error(), "Invalid package version : ../v1");
    // An empty hash file fails in the web-request layer, with its text (the content-empty text cannot appear).
    const std::string hashPath = BuiltinRoot() + "/pkg_v1.hash";
    WriteText(hashPath, "");
    EXPECT_EQ(Run(fs->LoadPackageManifestAsync("v1", 60))->Error(),
              "URL : " + WebRequestUtility::ConvertToFileUrl(hashPath) + " Download handler text is null or empty !");
}

// Version texts are trimmed and held to the one version rule.
TEST_F(WebServerFileSystemTest, VersionTextsKeepTheVersionRule) {
    const auto fs = CreateServer();
    const std::string path = BuiltinRoot() + "/pkg.version";
    struct Case {
        std::string text;
        std::string version;  // empty: fails
        std::string error;
    };
    const std::vector<Case> cases = {
        {" v1 \n", "v1", ""},
        {"\r\n", "", "Web server package version file content is empty !"},
        {"a/b", "", "Web server package version file content is invalid !"},
        // An empty file fails in the web-request layer, with its text.
        {"", "", "URL : " + WebRequestUtility::ConvertToFileUrl(path) + " Download handler text is null or empty !"},
    };
    for (const auto& c : cases) {
        WriteText(path, c.text);
        const auto op = Run(fs->RequestPackageVersionAsync(false, 60));
        EXPECT_EQ(op->PackageVersion, c.version) << c.text;
        EXPECT_EQ(op->Error(), c.error) << c.text;
    }
}

// The same layouts behind a real web server: the built-in folder for the
// web-server file system, the server folder for the web-remote one.
TEST_F(WebServerFileSystemTest, NginxPeerServesBothWebFileSystems) {
    if (!NginxServer::Available()) GTEST_SKIP() << "nginx is not installed";
    NginxServer builtin(BuiltinRoot());
    ServesTheBuiltinLayout(CreateServer(builtin.BaseUrl()));
    if (HasFatalFailure()) return;

    NginxServer serve(ServeRoot());
    const auto remote = CreateRemote(std::make_shared<TestRemoteServices>(serve.BaseUrl(), serve.BaseUrl()));
    const auto version = Run(remote->RequestPackageVersionAsync(true, 60));
    ASSERT_EQ(version->PackageVersion, "v2") << version->Error();
    const auto manifest = Run(remote->LoadPackageManifestAsync("v2", 60));
    ASSERT_EQ(manifest->Status(), EOperationStatus::Succeeded) << manifest->Error();
    for (const auto& bundle : manifest->Manifest->BundleList) {
        const auto load = Run(remote->LoadBundleFile(bundle));
        EXPECT_EQ(load->Status(), EOperationStatus::Succeeded) << bundle.BundleName << ": " << load->Error();
        if (load->Result) load->Result->UnloadBundleFile();
        // core is byte for byte the built-in one, kept by the engine's web cache since the first pass.
        const int expected = bundle.BundleName == "core.bundle" ? 0 : 1;
        EXPECT_EQ(serve.RequestCount("/" + bundle.FileName()), expected) << bundle.BundleName;
    }
}

}  // namespace
}  // namespace qel::test
