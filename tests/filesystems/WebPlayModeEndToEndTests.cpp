/*
 * Runs a package through a custom play mode whose list holds a single web file system, created by
 * class name, against local HTTP content servers. Each test starts the package, calls UpdateTo to
 * request the version and activate its manifest, and only then loads assets, since loading needs
 * an active manifest. The tests share the fixture's servers and their request logs, which show
 * where a file was fetched from and how often.
 */
#include "core/package/RequestPackageVersionOperation.h"
#include "core/package/ResourceDownloaderOperation.h"
#include "core/package/UpdatePackageManifestOperation.h"
#include "core/resource/RawFileHandle.h"
#include "core/resource/UnloadAllAssetsOperation.h"
#include "tests/filesystems/webremote/WebFixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace qel::test {
namespace {

// The web file systems reached by class name through a custom play mode,
// as a web build would use them: initialise, ask the version, update the
// manifest, load assets.
class WebPlayModeEndToEndTest : public WebFixture {
public:
    static CustomPlayModeParameters Custom(FileSystemParameters parameters) {
        CustomPlayModeParameters custom;
        custom.FileSystemParameterList.emplace_back(std::move(parameters));
        return custom;
    }
    // A fatal assertion returns only from the function it stands in, so a failure here does not
    // stop the caller.
    template <typename Op>
    static void Succeed(const std::shared_ptr<Op>& op, const char* step) {
        ASSERT_TRUE(Finish(op)) << step << ": never ends";
        ASSERT_EQ(op->Status(), EOperationStatus::Succeeded) << step << ": " << op->Error();
    }
    // Callers check HasFatalFailure() afterwards, because the assertions here cannot end the test
    // body.
    void UpdateTo(ResourcePackage& package, const std::string& version) {
        const auto request = package.RequestPackageVersionAsync(true, 60);
        Succeed(request, "version request");
        ASSERT_EQ(request->PackageVersion(), version);
        Succeed(package.UpdatePackageManifestAsync(version, 60), "manifest update");
        ASSERT_EQ(package.GetPackageVersion(), version);
    }
    std::shared_ptr<ResourcePackage> RemotePackage() {
        return StartPackage(
            Custom(FileSystemParameters::CreateDefaultWebRemoteFileSystemParameters(Services(), _webDecryption)));
    }
};

TEST_F(WebPlayModeEndToEndTest, WebRemotePackageLoadsFromTheServer) {
    const auto package = RemotePackage();
    UpdateTo(*package, "v2");
    if (HasFatalFailure()) return;
    EXPECT_EQ(LoadTexts(*package, {"Assets/level.asset", "Assets/extra.asset", "Assets/secret.asset"}),
              (std::vector<std::string>{"level v2", "extra v2", "secret v1"}));
    EXPECT_EQ(package->CreateResourceDownloader(2, 0)->TotalDownloadCount(), 0) << "nothing is ever downloaded";

    // A raw read of a web bundle gives nothing and does not throw into the game.
    const auto raw = package->LoadRawFileAsync("Assets/core.asset");
    ASSERT_TRUE(Finish(raw));
    // Starts with one byte so that the empty check proves the read assigned an empty result.
    std::vector<uint8_t> bytes{1};
    EXPECT_NO_THROW(bytes = raw->GetRawFileData());
    EXPECT_TRUE(bytes.empty());
    raw->Release();
    StopPackage(package);
}

TEST_F(WebPlayModeEndToEndTest, WebServerPackageLoadsTheBuiltinLayoutOverHttp) {
    // Declared before the package, so it is destroyed after it and can answer requests for the
    // package's whole life.
    ContentServer builtin(BuiltinRoot());
    FileSystemParameters parameters(FileSystemParameters::DefaultWebServerFileSystemClass, builtin.BaseUrl());
    // Converted to the interface pointer first: a std::any gives back only the exact type that was
    // put in.
    parameters.AddParameter(FileSystemParametersDefine::DECRYPTION_SERVICES,
                            std::shared_ptr<IWebDecryptionServices>(_webDecryption));
    const auto package = StartPackage(Custom(std::move(parameters)));
    UpdateTo(*package, "v1");
    if (HasFatalFailure()) return;
    EXPECT_EQ(LoadTexts(*package, {"Assets/core.asset", "Assets/level.asset", "Assets/secret.asset"}),
              (std::vector<std::string>{"core v1", "level v1", "secret v1"}));
    EXPECT_EQ(_server->Requests().size(), 0u) << "the content server folder is not involved";
    StopPackage(package);
}

// Unloading everything while a web load waits to retry ends at once: the
// load is aborted instead of retrying for the unload to wait on.
TEST_F(WebPlayModeEndToEndTest, UnloadAllDoesNotWaitForARetryingWebLoad) {
    const auto package = RemotePackage();
    UpdateTo(*package, "v2");
    if (HasFatalFailure()) return;
    // Both servers answer this path with 503, so the load cannot succeed through either one.
    const std::string path = "/" + BundleOf(*_v2, "level.bundle").FileName();
    _server->AddFault(path, 0, ContentFault::Status(503));
    _fallback->AddFault(path, 0, ContentFault::Status(503));
    const auto handle = package->LoadAssetAsync("Assets/level.asset", engine::TypeOf<engine::AssetObject>());
    // Unloading starts only once the first request is logged; earlier, the load might not have
    // reached the network and the abort would prove little.
    ASSERT_TRUE(WaitUntil([&] { return !_server->Requests(path).empty(); }, [] { Frame(); }));
    const auto unload = package->UnloadAllAssetsAsync();
    Succeed(unload, "unload all");
    EXPECT_TRUE(handle->IsDone());
    EXPECT_NE(handle->Status(), EOperationStatus::Succeeded);
    // Summed over both servers: the first attempt gives 1 + 0, and a retry on either would make it
    // 2.
    EXPECT_EQ(_server->Requests(path).size() + _fallback->Requests(path).size(), 1u) << "no retry after the abort";
    handle->Release();
    StopPackage(package);
}

}  // namespace
}  // namespace qel::test
