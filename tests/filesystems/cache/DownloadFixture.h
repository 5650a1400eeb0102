#pragma once
// A started cache whose remote services point at two in-process content
// servers (main and fallback) serving one folder, with helpers that serve
// bundles, start downloads and step frames on the manual clock.

#include "core/filesystem/DownloadFileOptions.h"
#include "core/filesystem/FSDownloadFileOperation.h"
#include "core/filesystem/IRemoteServices.h"
#include "core/utility/FileUtility.h"
#include "engine/runtime/Player.h"
#include "engine/runtime/Time.h"
#include "filesystems/cache/DownloadCenterOperation.h"
#include "filesystems/cache/NativeDownloadFileOperation.h"
#include "tests/filesystems/cache/CacheFixture.h"
#include "tests/support/ContentServer.h"
#include "tests/support/WebWait.h"

#include <functional>
#include <map>
#include <optional>

namespace qel::test {

class TestRemoteServices : public IRemoteServices {
public:
    TestRemoteServices(std::string main, std::string fallback)
        : _main(std::move(main)), _fallback(std::move(fallback)) {}
    std::string GetRemoteMainURL(const std::string& fileName) override { return _main + "/" + fileName; }
    std::string GetRemoteFallbackURL(const std::string& fileName) override {
        return _fallback.empty() ? std::string{} : _fallback + "/" + fileName;
    }

private:
    std::string _main;
    std::string _fallback;
};

class DownloadFixture : public CacheFixture {
public:
    void SetUp() override {
        CacheFixture::SetUp();
        engine::Time::SetManual(true);
        engine::Time::SetManualFrameSeconds(0.0);
        std::filesystem::create_directories(ServeRoot());
        _main.emplace(ServeRoot());
        _fallback.emplace(ServeRoot());
    }
    void TearDown() override {
        _fs.reset();
        CacheFixture::TearDown();
    }

    std::string ServeRoot() const { return _dir.File("serve"); }
    // A bundle of `size` bytes, served by both servers under its file name.
    PackageBundle Served(int n, size_t size) {
        const auto content = Content(size, static_cast<uint8_t>(n));
        // Appended, not "b" + ...: GCC 12 warns falsely (-Wrestrict) on that in Release.
        std::string name = "b";
        name += std::to_string(n);
        name += ".bundle";
        PackageBundle bundle = Bundle(Hash(n), content, std::move(name));
        WriteFile(ServeRoot() + "/" + bundle.FileName(), content);
        _contents[bundle.FileHash] = content;
        return bundle;
    }
    std::string Path(const PackageBundle& bundle) const { return "/" + bundle.FileName(); }

    // The cache, started; `configure` sets its parameters first.
    std::shared_ptr<DefaultCacheFileSystem> StartCache(
        const std::function<void(DefaultCacheFileSystem&)>& configure = {}) {
        _fs = Create();
        _fs->SetRemoteServices(std::make_shared<TestRemoteServices>(_main->BaseUrl(), _fallback->BaseUrl()));
        if (configure) configure(*_fs);
        Start(_fs);
        return _fs;
    }
    std::shared_ptr<FSDownloadFileOperation> Download(const PackageBundle& bundle, int32_t failedTryAgain,
                                                      std::optional<std::string> importPath = std::nullopt) {
        DownloadFileOptions options(failedTryAgain);
        options.ImportFilePath = std::move(importPath);
        auto op = _fs->DownloadFileAsync(bundle, options);
        OperationSystem::StartOperation("pkg", op);
        return op;
    }
    std::shared_ptr<NativeDownloadFileOperation> Downloader(const PackageBundle& bundle) const {
        return _fs->DownloadCenter() ? _fs->DownloadCenter()->FindDownloader(bundle.FileHash) : nullptr;
    }

    // One frame: the manual clock moves by the frame time set, the scheduler runs.
    static void Frame() { engine::Player::RunFrame(); }
    // Frames (a millisecond apart in real time, for the network) until `done` holds.
    template <typename Done>
    static bool RunUntil(Done done) {
        return WaitUntil(done, [] { Frame(); });
    }
    static bool RunToEnd(const std::shared_ptr<FSDownloadFileOperation>& op) {
        return RunUntil([&] { return op->IsDone(); });
    }

    bool CachedIntact(const PackageBundle& bundle) const {
        const auto bytes = FileUtility::ReadAllBytes(_fs->GetBundleDataFilePath(bundle));
        return _fs->Exists(bundle) && bytes && *bytes == _contents.at(bundle.FileHash);
    }
    size_t RequestCount(const PackageBundle& bundle) const {
        return _main->Requests(Path(bundle)).size() + _fallback->Requests(Path(bundle)).size();
    }

    std::optional<ContentServer> _main;
    std::optional<ContentServer> _fallback;
    std::shared_ptr<DefaultCacheFileSystem> _fs;
    std::map<std::string, std::vector<uint8_t>> _contents;
};

}  // namespace qel::test
