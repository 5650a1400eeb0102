#include "tests/filesystems/cache/DownloadFixture.h"
#include "tests/support/NginxServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace qel::test {
namespace {

constexpr size_t BundleSize = 400000;

class DownloadPeerTest : public DownloadFixture {
public:
    void SetUp() override {
        DownloadFixture::SetUp();
        if (!NginxServer::Available()) GTEST_SKIP() << "nginx is not installed";
    }
};

// The cache's downloaders against a real server: a partial file is
// continued when the server honours Range (only the rest is sent), and
// restarted from zero when it does not, progress never past the size.
TEST_F(DownloadPeerTest, DownloadsAndResumesFromARealServer) {
    struct Case {
        const char* what;
        bool ranges;     // the server honours Range
        bool resumable;  // the resumable kind
        size_t partial;  // bytes of the bundle already in the temporary file
        int status;      // the server's answer
    };
    const Case cases[] = {
        {"normal kind", true, false, 0, 200},
        {"resumable kind, nothing yet", true, true, 0, 200},
        {"resumed", true, true, 150000, 206},
        {"resumed, ranges off: from zero", false, true, 150000, 200},
    };
    int n = 300;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto bundle = Served(n++, BundleSize);
        NginxServer server(ServeRoot(), {.Ranges = c.ranges});
        _fs = Create();
        _fs->SetRemoteServices(std::make_shared<TestRemoteServices>(server.BaseUrl(), server.BaseUrl()));
        _fs->SetResumeDownloadMinimumSize(c.resumable ? 1 : std::numeric_limits<int64_t>::max());
        Start(_fs);
        const auto& content = _contents.at(bundle.FileHash);
        if (c.partial > 0) WriteFile(_fs->GetTempFilePath(bundle), {content.begin(), content.begin() + c.partial});

        auto op = Download(bundle, 0);
        int64_t mostBytes = 0;
        ASSERT_TRUE(RunUntil([&] {
            mostBytes = std::max(mostBytes, op->DownloadedBytes);
            return op->IsDone();
        }));
        EXPECT_EQ(op->Status(), EOperationStatus::Succeeded) << op->Error();
        EXPECT_TRUE(CachedIntact(bundle)) << "the cached file equals the source";
        EXPECT_EQ(op->DownloadedBytes, static_cast<int64_t>(BundleSize));
        EXPECT_LE(mostBytes, static_cast<int64_t>(BundleSize)) << "progress never counts more than the file";
        const auto responses = server.Responses(Path(bundle));
        ASSERT_EQ(responses.size(), 1u);
        EXPECT_EQ(responses[0].Status, c.status);
        EXPECT_EQ(responses[0].BodyBytes, c.status == 206 ? BundleSize - c.partial : BundleSize)
            << "a resume asks only for the rest";
        _fs->OnDestroy();
        _fs.reset();
    }
}

}  // namespace
}  // namespace qel::test
