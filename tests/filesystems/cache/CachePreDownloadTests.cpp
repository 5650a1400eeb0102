/*
 * Runs a whole-version download against a local server and checks it from both ends. The callbacks
 * gather file names, progress and the final outcome in locals of the test while the download runs;
 * a second file system then verifies what reached the disk.
 */
#include "tests/filesystems/cache/PreDownloadFixture.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace qel::test {
namespace {

class CachePreDownloadTest : public PreDownloadFixture {};

// A host-mode package with only the cache's parameters pre-downloads a whole
// version through the download centre; a restart of the cache finds it all.
TEST_F(CachePreDownloadTest, HostPackageDownloadsTheWholeVersionIntoTheCache) {
    const auto bundles = Publish(5);
    std::set<std::string> begun;
    std::vector<DownloadUpdateData> updates;
    std::vector<DownloadFinishData> finishes;
    int64_t totalBytes = 0;
    // The limit of 2 set here is what the server's peak connection count is compared with below.
    PreDownload(Root(), _main->BaseUrl(), {{FileSystemParametersDefine::DOWNLOAD_MAX_CONCURRENCY, 2}},
                [&](ResourceDownloaderOperation& downloader) {
                    // A failed ASSERT leaves only this lambda, before any callback is set; the
                    // test itself then stops at the check for empty updates.
                    ASSERT_EQ(downloader.TotalDownloadCount(), 5);
                    totalBytes = downloader.TotalDownloadBytes();
                    // A set, so a file that begins twice would still count once.
                    downloader.DownloadFileBeginCallback = [&](DownloadFileData data) { begun.insert(data.FileName); };
                    downloader.DownloadUpdateCallback = [&](DownloadUpdateData data) { updates.push_back(data); };
                    downloader.DownloadFinishCallback = [&](DownloadFinishData data) { finishes.push_back(data); };
                });
    std::set<std::string> names;
    for (const auto& bundle : bundles) names.insert(bundle.BundleName);
    EXPECT_EQ(begun, names) << "every file began";
    ASSERT_FALSE(updates.empty());
    EXPECT_EQ(updates.back().CurrentDownloadCount, 5);
    EXPECT_EQ(updates.back().CurrentDownloadBytes, totalBytes);
    // Equal neighbours pass, since two updates may report the same byte count.
    for (size_t i = 1; i < updates.size(); ++i)
        EXPECT_GE(updates[i].CurrentDownloadBytes, updates[i - 1].CurrentDownloadBytes) << "progress only grows";
    ASSERT_EQ(finishes.size(), 1u);
    EXPECT_TRUE(finishes[0].Succeeded);
    EXPECT_LE(_main->MaxConcurrentConnections(), 2);

    const auto restarted = Create();
    Start(restarted);
    EXPECT_EQ(restarted->FileCount(), 5);
    for (const auto& bundle : bundles) {
        EXPECT_EQ(restarted->VerifyCacheFile(bundle), EFileVerifyResult::Succeeded) << bundle.BundleName;
        // The expected bytes are looked up by file hash; at() throws for a hash that was not
        // published.
        EXPECT_EQ(FileUtility::ReadAllBytes(restarted->GetBundleDataFilePath(bundle)), _contents.at(bundle.FileHash))
            << "byte-identical: " << bundle.BundleName;
    }
    restarted->OnDestroy();
}

}  // namespace
}  // namespace qel::test
