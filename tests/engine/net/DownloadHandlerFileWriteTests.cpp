/*
 * Runs one download per table row through a file handler and checks two separate answers: whether
 * the request succeeded, and whether the handler blames the disk. The rows share one served file
 * and one server, so the attempt counter ties each fault to its own row. The handler outlives the
 * request's end, and its write flag is read only after the wait has returned.
 */
#include "engine/net/DownloadHandlerFile.h"
#include "engine/net/WebRequest.h"
#include "tests/support/ContentServer.h"
#include "tests/support/EngineFixture.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestFiles.h"
#include "tests/support/WebWait.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace qel::test {
namespace {

using engine::DownloadHandlerFile;
using engine::WebRequest;
using engine::WebRequestResult;

class DownloadHandlerFileWriteTest : public EngineFixture {};

// A failed write (full disk, unopenable file) is told apart from a bad
// response, so a caller can stop retrying what cannot succeed.
TEST_F(DownloadHandlerFileWriteTest, WriteFailedTellsDiskErrorsFromBadResponses) {
    TempDir root;
    TempDir out;
    WriteText(root.File("data.bin"), std::string(5000, 'x'));
    ContentServer server(root.Str());
    struct Case {
        const char* what;
        std::string path;
        bool append;
        std::optional<ContentFault> fault;
        bool success;
        bool writeFailed;
    };
    // The full disk row appends because append mode opens the device itself, where Linux fails
    // writes for lack of space.
    const Case cases[] = {
        {"a good download", out.File("a.bin"), false, std::nullopt, true, false},
        {"an error status", out.File("b.bin"), false, ContentFault::Status(500, "page"), false, false},
        {"a dropped connection", out.File("c.bin"), true, ContentFault::DropAfter(100), false, false},
        {"a full disk", "/dev/full", true, std::nullopt, false, true},
        {"a folder that does not exist", out.File("missing/d.bin"), false, std::nullopt, false, true},
    };
    int attempt = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ++attempt;
        // Each row sends one request, so row 3 is the third request for data.bin and its fault is
        // registered under 3.
        if (c.fault) server.AddFault("data.bin", attempt, *c.fault);
        auto handler = std::make_shared<DownloadHandlerFile>(c.path, c.append);
        auto request = WebRequest::Get(server.Url("data.bin"));
        request->SetDownloadHandler(handler);
        request->SendWebRequest();
        ASSERT_TRUE(WaitForRequest(*request));
        EXPECT_EQ(request->Result() == WebRequestResult::Success, c.success) << request->Error();
        EXPECT_EQ(handler->WriteFailed(), c.writeFailed);
    }
}

}  // namespace
}  // namespace qel::test
