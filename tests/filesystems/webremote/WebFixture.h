#pragma once
// The game's content (GameContentFixture) served over loopback for the web
// file systems: the server folder by a main and a fallback content server,
// the built-in folder for the web-server file system. The clock is manual
// and stands still unless a test gives frames a length, so a retry's
// pause passes only when the test says so.

#include "core/filesystem/IWebDecryptionServices.h"
#include "filesystems/webremote/DefaultWebRemoteFileSystem.h"
#include "filesystems/webserver/DefaultWebServerFileSystem.h"
#include "tests/filesystems/GameContentFixture.h"

#include <memory>
#include <optional>
#include <string>

namespace qel::test {

// Opens the downloaded bytes as they are ("encrypted" is plain here) and counts its calls.
class MemoryWebDecryption : public IWebDecryptionServices {
public:
    int Calls = 0;
    bool Refuse = false;  // give back no bundle
    WebDecryptResult LoadAssetBundle(const WebDecryptFileInfo& info) override {
        ++Calls;
        if (Refuse) return {};
        return {engine::AssetBundle::LoadFromMemory(info.FileData, info.FileLoadCRC)};
    }
};

class WebFixture : public GameContentFixture {
public:
    void SetUp() override {
        GameContentFixture::SetUp();
        engine::Time::SetManual(true);
        engine::Time::SetManualFrameSeconds(0.0);
        LayOut();
        StartServer();
        _fallback.emplace(ServeRoot());
    }
    void TearDown() override {
        _fallback.reset();
        GameContentFixture::TearDown();
    }

    std::shared_ptr<IRemoteServices> Services() const {
        return std::make_shared<TestRemoteServices>(_server->BaseUrl(), _fallback->BaseUrl());
    }
    std::shared_ptr<DefaultWebRemoteFileSystem> CreateRemote(std::shared_ptr<IRemoteServices> services) {
        auto parameters =
            FileSystemParameters::CreateDefaultWebRemoteFileSystemParameters(std::move(services), _webDecryption);
        return std::dynamic_pointer_cast<DefaultWebRemoteFileSystem>(parameters.CreateFileSystem("pkg"));
    }
    // Over the package root given (empty: the default built-in root).
    std::shared_ptr<DefaultWebServerFileSystem> CreateServer(const std::string& packageRoot = {}) {
        FileSystemParameters parameters(FileSystemParameters::DefaultWebServerFileSystemClass, packageRoot);
        parameters.AddParameter(FileSystemParametersDefine::DECRYPTION_SERVICES,
                                std::shared_ptr<IWebDecryptionServices>(_webDecryption));
        return std::dynamic_pointer_cast<DefaultWebServerFileSystem>(parameters.CreateFileSystem("pkg"));
    }

    // Through the scheduler until done.
    template <typename Op>
    static std::shared_ptr<Op> Run(std::shared_ptr<Op> op) {
        OperationSystem::StartOperation("pkg", op);
        EXPECT_TRUE(Finish(op)) << "the operation ends";
        return op;
    }
    static std::shared_ptr<FSLoadBundleOperation> StartLoad(IFileSystem& fileSystem, const PackageBundle& bundle) {
        auto op = fileSystem.LoadBundleFile(bundle);
        OperationSystem::StartOperation("pkg", op);
        return op;
    }

    // Requests the main and the fallback server saw for that bundle's file.
    size_t MainRequests(const PackageBundle& bundle) const { return _server->Requests("/" + bundle.FileName()).size(); }
    size_t FallbackRequests(const PackageBundle& bundle) const {
        return _fallback->Requests("/" + bundle.FileName()).size();
    }

protected:
    std::shared_ptr<MemoryWebDecryption> _webDecryption = std::make_shared<MemoryWebDecryption>();
    std::optional<ContentServer> _fallback;
};

}  // namespace qel::test
