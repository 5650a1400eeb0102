#pragma once
// Content for whole pre-downloads: a published version of "pkg" (version,
// hash and manifest files plus real bundle bytes) on the download fixture's
// servers, and a host-mode package with only the cache's parameters that
// downloads it all.

#include "core/manifest/ManifestTools.h"
#include "core/package/DestroyOperation.h"
#include "core/package/InitializationOperation.h"
#include "core/package/PlayModeParameters.h"
#include "core/package/RequestPackageVersionOperation.h"
#include "core/package/ResourceDownloaderOperation.h"
#include "core/package/ResourcePackage.h"
#include "core/package/UpdatePackageManifestOperation.h"
#include "tests/core/manifest/ManifestFixtures.h"
#include "tests/filesystems/cache/DownloadFixture.h"
#include "tests/support/TestFiles.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace qel::test {

class PreDownloadFixture : public DownloadFixture {
public:
    // Publishes version v1 of "pkg" with `count` bundles of real bytes (the
    // i-th one firstSize + i * step bytes) in the served folder; returns the
    // bundles as the manifest reads them.
    std::vector<PackageBundle> Publish(int count, size_t firstSize = 3000, size_t step = 1000) {
        std::vector<PackageBundle> drafts;
        std::map<std::string, std::vector<uint8_t>> bytesByHash;
        for (int i = 0; i < count; ++i) {
            const auto content = Content(firstSize + step * static_cast<size_t>(i), static_cast<uint8_t>(i));
            PackageBundle bundle =
                qel::test::Bundle("pack/b" + std::to_string(i) + ".bundle", HashUtility::BytesMD5(content));
            bundle.FileCRC = HashUtility::BytesCRC32Value(content);
            bundle.FileSize = static_cast<int64_t>(content.size());
            bytesByHash[bundle.FileHash] = content;
            drafts.push_back(bundle);
        }
        auto draft = Draft({Asset("Assets/a.prefab", 0, "a")}, drafts);
        draft->PackageName = "pkg";
        draft->PackageVersion = "v1";
        const std::vector<uint8_t> manifestBytes = Encode(*draft);
        WriteFile(ServeRoot() + "/pkg_v1.bytes", manifestBytes);
        WriteText(ServeRoot() + "/pkg_v1.hash", HashUtility::BytesMD5(manifestBytes));
        WriteText(ServeRoot() + "/pkg.version", "v1");
        const auto manifest = Build(*draft);
        std::vector<PackageBundle> bundles;
        for (const auto& bundle : manifest->BundleList) {
            WriteFile(ServeRoot() + "/" + bundle.FileName(), bytesByHash.at(bundle.FileHash));
            _contents[bundle.FileHash] = bytesByHash.at(bundle.FileHash);
            bundles.push_back(bundle);
        }
        return bundles;
    }

    template <typename Op>
    static void Run(const std::shared_ptr<Op>& op) {
        ASSERT_TRUE(RunUntil([&] { return op->IsDone(); }));
        EXPECT_EQ(op->Status(), EOperationStatus::Succeeded) << op->Error();
    }

    // Initialises a host-mode package on the cache at `root` served from
    // `baseUrl`, updates it to v1 and downloads every bundle; `before` sees
    // the downloader before it begins. The package is destroyed afterwards.
    void PreDownload(const std::string& root, const std::string& baseUrl,
                     const std::vector<std::pair<std::string, std::any>>& parameters = {},
                     const std::function<void(ResourceDownloaderOperation&)>& before = {}) {
        std::shared_ptr<IRemoteServices> services = std::make_shared<TestRemoteServices>(baseUrl, baseUrl);
        HostPlayModeParameters playMode;
        playMode.CacheFileSystemParameters =
            FileSystemParameters::CreateDefaultCacheFileSystemParameters(services, nullptr, root);
        for (const auto& [name, value] : parameters) playMode.CacheFileSystemParameters->AddParameter(name, value);
        const auto package = QelAssets::CreatePackage("pkg");
        Run(package->InitializeAsync(playMode));
        const auto version = package->RequestPackageVersionAsync(true, 60);
        Run(version);
        ASSERT_EQ(version->PackageVersion(), "v1");
        Run(package->UpdatePackageManifestAsync("v1", 60));
        const auto downloader = package->CreateResourceDownloader(3, 2);
        if (before) before(*downloader);
        downloader->BeginDownload();
        Run(downloader);
        Run(package->DestroyAsync());
        QelAssets::RemovePackage(package);
    }
};

}  // namespace qel::test
