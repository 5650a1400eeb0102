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

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace qel::test {
namespace {

class CachePreDownloadTest : public DownloadFixture {
public:
    // Publishes version v1 of "pkg" with `count` bundles of real bytes on
    // both servers; returns the bundles as the manifest reads them.
    std::vector<PackageBundle> Publish(int count) {
        std::vector<PackageBundle> drafts;
        std::map<std::string, std::vector<uint8_t>> bytesByHash;
        for (int i = 0; i < count; ++i) {
            const auto content = Content(3000 + 1000 * static_cast<size_t>(i), static_cast<uint8_t>(i));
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
};

// A host-mode package with only the cache's parameters pre-downloads a whole
// version through the download centre; a restart of the cache finds it all.
TEST_F(CachePreDownloadTest, HostPackageDownloadsTheWholeVersionIntoTheCache) {
    const auto bundles = Publish(5);
    {
        std::shared_ptr<IRemoteServices> services =
            std::make_shared<TestRemoteServices>(_main->BaseUrl(), _fallback->BaseUrl());
        HostPlayModeParameters parameters;
        parameters.CacheFileSystemParameters =
            FileSystemParameters::CreateDefaultCacheFileSystemParameters(services, nullptr, Root());
        parameters.CacheFileSystemParameters->AddParameter(FileSystemParametersDefine::DOWNLOAD_MAX_CONCURRENCY, 2);
        const auto package = QelAssets::CreatePackage("pkg");
        Run(package->InitializeAsync(parameters));
        const auto version = package->RequestPackageVersionAsync(true, 60);
        Run(version);
        ASSERT_EQ(version->PackageVersion(), "v1");
        Run(package->UpdatePackageManifestAsync("v1", 60));

        const auto downloader = package->CreateResourceDownloader(3, 2);
        ASSERT_EQ(downloader->TotalDownloadCount(), 5);
        std::set<std::string> begun;
        std::vector<DownloadUpdateData> updates;
        std::vector<DownloadFinishData> finishes;
        downloader->DownloadFileBeginCallback = [&](DownloadFileData data) { begun.insert(data.FileName); };
        downloader->DownloadUpdateCallback = [&](DownloadUpdateData data) { updates.push_back(data); };
        downloader->DownloadFinishCallback = [&](DownloadFinishData data) { finishes.push_back(data); };
        downloader->BeginDownload();
        Run(downloader);

        std::set<std::string> names;
        for (const auto& bundle : bundles) names.insert(bundle.BundleName);
        EXPECT_EQ(begun, names) << "every file began";
        ASSERT_FALSE(updates.empty());
        EXPECT_EQ(updates.back().CurrentDownloadCount, 5);
        EXPECT_EQ(updates.back().CurrentDownloadBytes, downloader->TotalDownloadBytes());
        for (size_t i = 1; i < updates.size(); ++i)
            EXPECT_GE(updates[i].CurrentDownloadBytes, updates[i - 1].CurrentDownloadBytes) << "progress only grows";
        ASSERT_EQ(finishes.size(), 1u);
        EXPECT_TRUE(finishes[0].Succeeded);
        EXPECT_LE(_main->MaxConcurrentConnections(), 2);
        Run(package->DestroyAsync());
        QelAssets::RemovePackage(package);
    }

    const auto restarted = Create();
    Start(restarted);
    EXPECT_EQ(restarted->FileCount(), 5);
    for (const auto& bundle : bundles) {
        EXPECT_EQ(restarted->VerifyCacheFile(bundle), EFileVerifyResult::Succeeded) << bundle.BundleName;
        EXPECT_EQ(FileUtility::ReadAllBytes(restarted->GetBundleDataFilePath(bundle)), _contents.at(bundle.FileHash))
            << "byte-identical: " << bundle.BundleName;
    }
    restarted->OnDestroy();
}

}  // namespace
}  // namespace qel::test
