// The static content server on loopback: whole files, byte ranges, and the
// requests it must refuse. Raw requests, so no client tidies a path first.

#include "tests/support/TempDir.h"
#include "tests/support/TestFiles.h"
#include "tools/serve/StaticContentServer.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <filesystem>
#include <optional>
#include <string>

namespace qel::test {
namespace {

namespace fs = std::filesystem;

// Status stays 0 when no answer came at all. No HTTP answer has that status, so every status check
// then fails instead of passing by accident.
struct Reply {
    int Status = 0;
    std::string Body;
    std::string ContentRange;
};

// Only "root" is served. secret.txt lies beside it, so its text in a reply means that a request
// got out of the folder.
class StaticContentServerTest : public ::testing::Test {
public:
    void SetUp() override {
        WriteText(_dir.File("root/a.bin"), "0123456789");
        WriteText(_dir.File("root/sub/b.txt"), "inside");
        WriteText(_dir.File("secret.txt"), "outside");
        // The link inside the served folder points at its parent, so /up/secret.txt names an
        // existing file without any ".." in the path.
        fs::create_directory_symlink(_dir.File("."), _dir.File("root/up"));
        _server.emplace(tools::StaticContentServer::Options{_dir.File("root")});
        _server->Start();
    }

    Reply Get(const std::string& path, const std::string& range = {}, const char* method = "GET") {
        httplib::Client client("127.0.0.1", _server->Port());
        httplib::Request request;
        request.method = method;
        request.path = path;
        if (!range.empty()) request.set_header("Range", range);
        // The request is sent as built, which lets the cases pass odd paths and methods on.
        const auto result = client.send(request);
        if (!result) return {};
        return {result->status, result->body, result->get_header_value("Content-Range")};
    }

protected:
    TempDir _dir;
    // Declared after _dir, so the server is destroyed before the folder it serves.
    std::optional<tools::StaticContentServer> _server;
};

TEST_F(StaticContentServerTest, ServesFilesAndRanges) {
    const Reply whole = Get("/a.bin");
    EXPECT_EQ(whole.Status, 200);
    EXPECT_EQ(whole.Body, "0123456789");
    EXPECT_EQ(Get("/sub/b.txt").Body, "inside");

    // Both ends of a range are inclusive: 2-5 is four bytes, and the number after the slash is the
    // full size.
    const Reply middle = Get("/a.bin", "bytes=2-5");
    EXPECT_EQ(middle.Status, 206);
    EXPECT_EQ(middle.Body, "2345");
    EXPECT_EQ(middle.ContentRange, "bytes 2-5/10");
    const Reply tail = Get("/a.bin", "bytes=7-");
    EXPECT_EQ(tail.Status, 206);
    EXPECT_EQ(tail.Body, "789");
    EXPECT_EQ(tail.ContentRange, "bytes 7-9/10");
    EXPECT_EQ(Get("/a.bin", "bytes=8-99").Body, "89") << "an end past the file is cut to it";

    const Reply head = Get("/a.bin", {}, "HEAD");
    EXPECT_EQ(head.Status, 200);
    EXPECT_TRUE(head.Body.empty());
}

TEST_F(StaticContentServerTest, RefusesWhatItMustNotServe) {
    // The expected codes fall into groups: 416 for a range that cannot be met, 404 for nothing to
    // serve, 403 for paths leading outside, 405 for methods that would change files.
    struct Case {
        const char* Why;
        const char* Path;
        const char* Range;
        const char* Method;
        int Status;
    } cases[] = {
        {"start past the end", "/a.bin", "bytes=10-", "GET", 416},
        {"end before start", "/a.bin", "bytes=5-2", "GET", 416},
        {"missing file", "/none.bin", "", "GET", 404},
        {"folder: no listing", "/sub", "", "GET", 404},
        {"root: no listing", "/", "", "GET", 404},
        {"parent segment", "/../secret.txt", "", "GET", 403},
        {"parent segment inside", "/sub/../../secret.txt", "", "GET", 403},
        {"encoded parent segment", "/%2e%2e/secret.txt", "", "GET", 403},
        {"backslash", "/sub\\..\\..\\secret.txt", "", "GET", 403},
        {"link out of the folder", "/up/secret.txt", "", "GET", 403},
        {"writing", "/a.bin", "", "PUT", 405},
        {"deleting", "/a.bin", "", "DELETE", 405},
    };
    for (const auto& c : cases) {
        const Reply reply = Get(c.Path, c.Range, c.Method);
        EXPECT_EQ(reply.Status, c.Status) << c.Why;
        // A correct status is not enough; the body must not carry the outside text either.
        EXPECT_EQ(reply.Body.find("outside"), std::string::npos) << c.Why;
    }
    // The last byte is number 9, so a start at 10 is refused, and the answer still tells the size.
    EXPECT_EQ(Get("/a.bin", "bytes=10-").ContentRange, "bytes */10");
    // The PUT and DELETE cases must have left the file untouched.
    EXPECT_EQ(ReadText(_dir.File("root/a.bin")), "0123456789");
}

}  // namespace
}  // namespace qel::test
