/*
 * Checks resumed downloads against a real nginx, with and without Range support. Each test starts
 * a server over the directory that SetUp filled, calls Resume to send a Range request over a
 * partial file, and then compares the file on disk with the source bytes. Where nginx is absent
 * the tests are skipped.
 */
#include "engine/net/DownloadHandlerFile.h"
#include "engine/net/WebRequest.h"
#include "tests/support/EngineFixture.h"
#include "tests/support/NginxServer.h"
#include "tests/support/TempDir.h"
#include "tests/support/WebWait.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace qel::test {
namespace {

using engine::DownloadHandlerFile;
using engine::WebRequest;

// A file that cannot be opened gives an empty vector, so a missing download shows up as a failed
// comparison.
std::vector<char> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void WriteFile(const std::string& path, const std::vector<char>& bytes) {
    // The temporary stream is closed at the end of this statement, so the bytes are in the file
    // before a server or handler opens it.
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

class NginxPeerTest : public EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        if (!NginxServer::Available()) GTEST_SKIP() << "nginx is not installed";
        std::filesystem::create_directories(_www.Str());
        _content.resize(300000);
        // The bytes repeat every 256 and 100000 is not a multiple of 256: the source holds 103 at
        // offset 100000 but 7 at offset 0, so data written at the wrong offset shows up in the
        // comparison.
        for (size_t i = 0; i < _content.size(); ++i) _content[i] = static_cast<char>(i * 31 + 7);
        WriteFile(_www.File("data.bin"), _content);
    }

    // Resumes data.bin into a partial file holding its first `have` bytes.
    std::shared_ptr<WebRequest> Resume(const NginxServer& server, size_t have) {
        const std::string path = _out.File("data.bin");
        WriteFile(path, std::vector<char>(_content.begin(), _content.begin() + static_cast<long>(have)));
        auto request = WebRequest::Get(server.Url("data.bin"));
        request->SetRequestHeader("Range", "bytes=" + std::to_string(have) + "-");
        // The handler is given the length of the whole file, 300000, although only 200000 bytes
        // remain after a 100000 byte start.
        request->SetDownloadHandler(std::make_shared<DownloadHandlerFile>(path, true, _content.size()));
        request->SendWebRequest();
        EXPECT_TRUE(WaitForRequest(*request)) << "the resumed transfer ends";
        return request;
    }

    TempDir _www;
    TempDir _out;
    std::vector<char> _content;
};

TEST_F(NginxPeerTest, ResumeAppendsARealServersPartialAnswer) {
    NginxServer server(_www.Str());
    const auto request = Resume(server, 100000);
    EXPECT_EQ(request->ResponseCode(), 206) << "nginx answers a Range with a partial response";
    EXPECT_EQ(request->DownloadedBytes(), _content.size() - 100000) << "only the rest is transferred";
    EXPECT_EQ(ReadFile(_out.File("data.bin")), _content) << "the appended file equals the source";
    EXPECT_EQ(server.RequestCount("data.bin"), 1);
}

TEST_F(NginxPeerTest, ServerWithRangesOffRestartsTheFileFromZero) {
    NginxServer server(_www.Str(), {.Ranges = false});
    const auto request = Resume(server, 100000);
    EXPECT_EQ(request->ResponseCode(), 200) << "with ranges off the whole file comes back";
    EXPECT_EQ(ReadFile(_out.File("data.bin")), _content) << "a 200 replaces the partial file, it is not appended";
}

}  // namespace
}  // namespace qel::test
