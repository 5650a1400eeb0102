#include "core/filesystem/FSLoadBundleCompleteOperation.h"
#include "core/utility/NotImplemented.h"
#include "filesystems/bundle/AssetBundleResult.h"
#include "filesystems/webremote/DefaultWebRemoteFileSystem.h"
#include "tests/filesystems/webremote/WebFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

namespace qel::test {
namespace {

class WebRemoteFileSystemTest : public WebFixture {
public:
    std::shared_ptr<FSRequestPackageVersionOperation> Version(IFileSystem& fs, bool ticks = false) {
        return Run(fs.RequestPackageVersionAsync(ticks, 60));
    }
    size_t MainCount(const std::string& path) const { return _server->Requests(path).size(); }
    size_t FallbackCount(const std::string& path) const { return _fallback->Requests(path).size(); }
};

// Version, hash, manifest and both bundle kinds from the main server; nothing claims a local file.
TEST_F(WebRemoteFileSystemTest, ServesVersionManifestAndBundlesFromTheMainServer) {
    const auto fs = CreateRemote(Services());
    ASSERT_TRUE(fs);
    EXPECT_EQ(Run(fs->InitializeFileSystemAsync())->Status(), EOperationStatus::Succeeded);
    EXPECT_EQ(fs->FileRoot(), "");
    EXPECT_EQ(fs->FileCount(), 0);

    const auto version = Version(*fs, true);
    ASSERT_EQ(version->Status(), EOperationStatus::Succeeded) << version->Error();
    EXPECT_EQ(version->PackageVersion, "v2");
    ASSERT_EQ(MainCount("/pkg.version"), 1u);
    std::string ticks = _server->Requests("/pkg.version")[0].Query;
    if (!ticks.empty() && ticks.back() == '=') ticks.pop_back();  // the server logs a bare query as a key
    EXPECT_FALSE(ticks.empty()) << "time ticks asked for";
    EXPECT_TRUE(std::all_of(ticks.begin(), ticks.end(), [](char c) { return std::isdigit(c) != 0; })) << ticks;
    EXPECT_EQ(Version(*fs, false)->PackageVersion, "v2");
    EXPECT_EQ(_server->Requests("/pkg.version")[1].Query, "") << "no ticks: the service's URL unchanged";

    const auto manifest = Run(fs->LoadPackageManifestAsync("v2", 60));
    ASSERT_EQ(manifest->Status(), EOperationStatus::Succeeded) << manifest->Error();
    EXPECT_EQ(manifest->Manifest->PackageVersion, "v2");
    EXPECT_EQ(FallbackCount("/pkg_v2.hash") + FallbackCount("/pkg_v2.bytes"), 0u);

    for (const char* name : {"level.bundle", "secret.bundle"}) {
        const PackageBundle& bundle = BundleOf(*manifest->Manifest, name);
        EXPECT_TRUE(fs->OwnsBundle(bundle) && fs->Exists(bundle));
        EXPECT_FALSE(fs->NeedDownload(bundle) || fs->NeedUnpack(bundle) || fs->NeedImport(bundle));
        const auto load = Run(fs->LoadBundleFile(bundle));
        ASSERT_EQ(load->Status(), EOperationStatus::Succeeded) << name << ": " << load->Error();
        const auto result = std::dynamic_pointer_cast<AssetBundleResult>(load->Result);
        ASSERT_TRUE(result && result->Bundle()) << name;
        EXPECT_EQ(MainCount("/" + bundle.FileName()), 1u) << name;
        EXPECT_EQ(load->DownloadProgress, 1.0f) << name;

        // Raw reads through a handle reach this result: nothing, an error log, no exception.
        Log().Clear();
        EXPECT_TRUE(result->ReadBundleFileData().empty());
        EXPECT_EQ(result->ReadBundleFileText(), "");
        EXPECT_EQ(result->GetBundleFilePath(), "");
        EXPECT_TRUE(Log().Contains(engine::LogType::Error, std::string("DefaultWebRemoteFileSystem not support "
                                                                       "ReadBundleFileData : ") +
                                                               name));
        result->UnloadBundleFile();
    }
    EXPECT_EQ(_webDecryption->Calls, 1) << "only the encrypted bundle goes through the service";
    EXPECT_THROW(fs->ReadBundleFileData(BundleOf(*_v2, "level.bundle")), NotImplemented);
    EXPECT_EQ(Run(fs->ClearCacheFilesAsync(_v2, ClearCacheFilesOptions{}))->Status(), EOperationStatus::Succeeded);
}

// Every request of a file system without remote services fails with one clear text.
TEST_F(WebRemoteFileSystemTest, WithoutRemoteServicesEveryRequestFailsClearly) {
    const auto fs = CreateRemote(nullptr);
    ASSERT_TRUE(fs);
    const std::vector<std::shared_ptr<AsyncOperationBase>> ops = {
        Version(*fs), Run(fs->LoadPackageManifestAsync("v2", 60)),
        Run(fs->LoadBundleFile(BundleOf(*_v2, "level.bundle"))),
        Run(fs->LoadBundleFile(BundleOf(*_v2, "secret.bundle")))};
    for (const auto& op : ops) {
        EXPECT_EQ(op->Status(), EOperationStatus::Failed);
        EXPECT_EQ(op->Error(), "The IRemoteServices is null !");
    }
}

// The version request's main/fallback choice follows its own failure count;
// the hash and manifest requests keep theirs; a manifest that fails its
// check is the server's content, not a failed request, and counts nothing.
TEST_F(WebRemoteFileSystemTest, FailedRequestsAlternateServersPerKind) {
    const auto fs = CreateRemote(Services());
    _server->AddFault("/pkg.version", 1, ContentFault::Status(404));
    const auto failed = Version(*fs);
    EXPECT_EQ(failed->Status(), EOperationStatus::Failed);
    EXPECT_NE(failed->Error().find("404"), std::string::npos) << failed->Error();
    EXPECT_EQ(Version(*fs)->PackageVersion, "v2");
    EXPECT_EQ(FallbackCount("/pkg.version"), 1u) << "one failure: the fallback next";
    EXPECT_EQ(Version(*fs)->Status(), EOperationStatus::Succeeded);
    EXPECT_EQ(FallbackCount("/pkg.version"), 2u) << "a success does not lower the count";

    _server->AddFault("/pkg_v2.hash", 0, ContentFault::Status(200, std::string(32, '0')));
    const auto unverified = Run(fs->LoadPackageManifestAsync("v2", 60));
    EXPECT_EQ(unverified->Error(), "Failed to verify web package manifest file!");
    _server->ClearFaults();
    const auto manifest = Run(fs->LoadPackageManifestAsync("v2", 60));
    EXPECT_EQ(manifest->Status(), EOperationStatus::Succeeded) << manifest->Error();
    EXPECT_EQ(MainCount("/pkg_v2.hash"), 2u) << "the hash keeps its own count";
    EXPECT_EQ(MainCount("/pkg_v2.bytes"), 2u) << "a failed check does not switch servers";
    EXPECT_EQ(FallbackCount("/pkg_v2.hash") + FallbackCount("/pkg_v2.bytes"), 0u);

    // A hash text far over what a hash file holds is refused by its bound.
    _server->AddFault("/pkg_v2.hash", 0, ContentFault::Status(200, std::string(5000, 'a')));
    EXPECT_EQ(Run(fs->LoadPackageManifestAsync("v2", 60))->Status(), EOperationStatus::Failed);
    EXPECT_EQ(MainCount("/pkg_v2.bytes"), 2u) << "no manifest request after a refused hash";

    // An empty hash file fails in the web-request layer, with its text (the content-empty text cannot appear).
    FailedRequestCounter::Reset();
    _server->ClearFaults();
    _server->AddFault("/pkg_v2.hash", 0, ContentFault::Status(200, ""));
    EXPECT_EQ(Run(fs->LoadPackageManifestAsync("v2", 60))->Error(),
              "URL : " + _server->Url("/pkg_v2.hash") + " Download handler text is null or empty !");
}

// Version texts from the server are trimmed and held to the one version rule.
TEST_F(WebRemoteFileSystemTest, VersionTextsKeepTheVersionRule) {
    const auto fs = CreateRemote(Services());
    const std::string url = _server->Url("/pkg.version");
    struct Case {
        std::string body;
        std::string version;  // empty: fails
        std::string error;
    };
    const std::vector<Case> cases = {
        {"v3\r\n", "v3", ""},                                                          // a line break after the text
        {"\n", "", "Web package version file content is empty !"},                     // only white space
        {"../v3", "", "Web package version file content is invalid !"},                // would leave the folder
        {std::string(129, 'a'), "", "Web package version file content is invalid !"},  // over 128
        // An empty body fails in the web-request layer, with its text.
        {"", "", "URL : " + url + " Download handler text is null or empty !"},
    };
    for (const auto& c : cases) {
        _server->ClearFaults();
        _server->AddFault("/pkg.version", 0, ContentFault::Status(200, c.body));
        FailedRequestCounter::Reset();  // every case asks the main server
        const auto op = Version(*fs);
        EXPECT_EQ(op->PackageVersion, c.version) << c.body;
        EXPECT_EQ(op->Error(), c.error) << c.body;
    }
}

// A manifest that verifies but names a version that breaks the version
// rule is refused by both web file systems, as in every other play mode.
// Served under v3's names, a manifest naming a hostile version, or another
// version, is refused as in every other play mode.
TEST_F(WebRemoteFileSystemTest, ManifestsNamingAHostileVersionAreRefused) {
    const struct {
        const char* claimed;
        const char* error;
    } cases[] = {
        {"../v3", "Invalid package version in manifest !"},
        {"v1", "The manifest is of package pkg version v1, not of pkg version v3 !"},
    };
    for (const auto& c : cases) {
        GameContentFixture::Version(c.claimed, V1());
        const auto& bytes = _manifestBytes.at(c.claimed);
        for (const auto& folder : {ServeRoot(), BuiltinRoot()}) {
            WriteText(folder + "/pkg_v3.hash", HashUtility::BytesMD5(bytes));
            WriteBytes(folder + "/pkg_v3.bytes", bytes);
        }
        const auto remote = CreateRemote(Services());
        const auto server = CreateServer();
        ASSERT_EQ(Run(server->InitializeFileSystemAsync())->Status(), EOperationStatus::Succeeded);
        for (IFileSystem* fs : {static_cast<IFileSystem*>(remote.get()), static_cast<IFileSystem*>(server.get())}) {
            const auto op = Run(fs->LoadPackageManifestAsync("v3", 60));
            EXPECT_EQ(op->Status(), EOperationStatus::Failed) << fs->FileRoot();
            EXPECT_EQ(op->Error(), c.error) << fs->FileRoot();
            EXPECT_FALSE(op->Manifest) << fs->FileRoot();
        }
    }
}

// Kinds the web cannot load fail at once with their type number.
TEST_F(WebRemoteFileSystemTest, RawAndVirtualBundlesAreRefusedByType) {
    const auto fs = CreateRemote(Services());
    for (const auto type : {EBuildBundleType::VirtualBundle, EBuildBundleType::RawBundle}) {
        const auto manifest = Manifest(type);
        const auto op = Run(fs->LoadBundleFile(manifest->BundleList[0]));
        EXPECT_EQ(op->Error(), "DefaultWebRemoteFileSystem not support load bundle type : " +
                                   std::to_string(static_cast<int32_t>(type)));
    }
    EXPECT_TRUE(_server->Requests().empty());
}

}  // namespace
}  // namespace qel::test
