// What a hostile or broken server can do to the engine's HTTP layer: every
// response that is not good data fails the request with a clear text,
// leaves existing files untouched, and costs bounded memory and disk.

#include "engine/net/DownloadHandlerAssetBundle.h"
#include "engine/net/DownloadHandlerBuffer.h"
#include "engine/net/DownloadHandlerFile.h"
#include "engine/net/RedirectRule.h"
#include "engine/net/WebRequest.h"
#include "tests/support/ContentServer.h"
#include "tests/support/EngineFixture.h"
#include "tests/support/RawHttpServer.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestFiles.h"
#include "tests/support/WebWait.h"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>

namespace qel::test {
namespace {

using namespace std::chrono_literals;
using engine::DownloadHandlerBuffer;
using engine::DownloadHandlerFile;
using engine::WebRequest;
using engine::WebRequestResult;

// The value is 1048576, the number spelled out in the expected "Response is larger than the
// expected" texts below, so the two must change together.
constexpr uint64_t Bound = 1 << 20;  // what the tests' callers expect at most

// The answers no server library gives on purpose, by path.
RawReply RawAnswer(int /*requestOnConnection*/, const std::string& head) {
    // A starts-with test on the request line. The space after the path makes the match exact, so
    // "/long-206" does not also answer for a longer path with the same beginning.
    auto is = [&](const char* path) { return head.rfind(std::string("GET ") + path + " ", 0) == 0; };
    // The reply agrees with itself: bytes 0-4 are five bytes, as is the length. Its one defect is
    // that the request carried no Range header, so a check of the numbers alone would accept it.
    if (is("/unasked-206"))
        return {{"HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 0-4/10\r\nContent-Length: 5\r\n\r\nhello"},
                true};
    if (is("/bare-206")) return {{"HTTP/1.1 206 Partial Content\r\nContent-Length: 5\r\n\r\nhello"}, true};
    // The start is the requested 1000, but 1000-1009 covers 10 bytes while the length says 20. The
    // contradiction is visible in the headers, so a protocol error is expected before the body
    // counts.
    if (is("/short-206"))  // answers bytes=1000- with a range that does not match its own length
        return {{"HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 1000-1009/200000\r\nContent-Length: 20\r\n\r\n" +
                 std::string(20, 'x')},
                true};
    // Without a Content-Length the headers look consistent, and the mismatch shows only when more
    // than 10 of the 30 bytes have arrived. That is why this row expects a data processing error
    // and not a protocol error.
    if (is("/long-206"))  // no length but the Content-Range, and a body past it
        return {
            {"HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 1000-1009/200000\r\n\r\n" + std::string(30, 'x')},
            true};
    if (is("/long-reason")) {
        // Each piece is 7 bytes with a control byte at both ends, and the loop stops at 61446
        // bytes, the first multiple of 7 that is not below 61440. In the expected error each
        // control byte has become a question mark, giving "?[31mX?".
        std::string reason;
        while (reason.size() < 60 * 1024) reason += "\x1b[31mX\x07";
        return {{"HTTP/1.1 500 " + reason + "\r\nContent-Length: 0\r\n\r\n"}, true};
    }
    // A path that matches no branch gets a plain 404, so a misspelled path in the table fails on
    // its error text.
    return {{"HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n"}, true};
}

// Gives each test a content server for files with injected faults and a raw server for replies
// written byte by byte. Member order matters: the content server is built from the served folder's
// path, so that folder is declared first, and on destruction both servers go before the folders
// do.
class HostileResponseTest : public EngineFixture {
protected:
    HostileResponseTest() : _server(_root.Str()), _raw(&RawAnswer) {}

    TempDir _root;  // served
    TempDir _out;   // written by the handlers
    ContentServer _server;
    RawHttpServer _raw;
};

// Sends one request per row and applies the same checks to all rows: the result kind, the start of
// the error text, its size and characters, the accepted byte count, and what is left in the buffer
// or on disk. A new kind of bad response normally needs only a new row.
TEST_F(HostileResponseTest, EveryResponseButGoodDataFailsAndStaysBounded) {
    enum class Into { Buffer, File, AppendFile };
    // Exactly 1000 bytes, positions 0 to 999, so a resume with "bytes=1000-" starts right behind
    // them. Changing the size means changing that header and the ranges in the raw replies too.
    const std::string partial = Pattern(1000);
    const struct {
        const char* what;
        std::optional<ContentFault> fault;  // on the content server; none: the raw server's path below
        const char* rawPath;
        // Picks the handler and also the request: only AppendFile sends a Range header, so a 206
        // into a buffer is one nobody asked for.
        Into into;
        WebRequestResult result;
        std::string error;  // the error text starts with this
    } cases[] = {
        // Statuses that are not data: the partial file or the old file stays as it was.
        {"204 in append mode", ContentFault::Status(204), nullptr, Into::AppendFile, WebRequestResult::ProtocolError,
         "Unexpected response status : HTTP/1.1 204 No Content"},
        {"304 in append mode", ContentFault::Status(304), nullptr, Into::AppendFile, WebRequestResult::ProtocolError,
         "Unexpected response status : HTTP/1.1 304 Not Modified"},
        {"302 without Location", ContentFault::Status(302, "moved"), nullptr, Into::File,
         WebRequestResult::ProtocolError, "Unexpected response status : HTTP/1.1 302 Found"},
        {"206 without Content-Range", std::nullopt, "/bare-206", Into::AppendFile, WebRequestResult::ProtocolError,
         "Partial response does not answer the requested range : HTTP/1.1 206"},
        {"206 nobody asked for", std::nullopt, "/unasked-206", Into::Buffer, WebRequestResult::ProtocolError,
         "Partial response does not answer the requested range : HTTP/1.1 206"},
        {"206 longer than its Content-Range", std::nullopt, "/short-206", Into::AppendFile,
         WebRequestResult::ProtocolError, "Partial response does not answer the requested range"},
        {"206 body past its Content-Range", std::nullopt, "/long-206", Into::AppendFile,
         WebRequestResult::DataProcessingError, "Partial response is longer than its Content-Range"},
        {"redirect to a local file", ContentFault::Redirect(302, "file:///etc/passwd"), nullptr, Into::File,
         WebRequestResult::ProtocolError, "Redirect to an unsupported protocol : file"},
        // Endless bodies stop at the caller's bound, in memory and on disk.
        {"endless body into memory", ContentFault::Endless(), nullptr, Into::Buffer,
         WebRequestResult::DataProcessingError, "Response is larger than the expected 1048576 bytes"},
        {"endless body into a file", ContentFault::Endless(), nullptr, Into::File,
         WebRequestResult::DataProcessingError, "Response is larger than the expected 1048576 bytes"},
        {"endless error body", ContentFault::Endless(500), nullptr, Into::Buffer, WebRequestResult::ProtocolError,
         "HTTP/1.1 500 Internal Server Error"},
        // Server text in errors is bounded and printable.
        {"60 KiB reason with escape codes", std::nullopt, "/long-reason", Into::Buffer, WebRequestResult::ProtocolError,
         "HTTP/1.1 500 ?[31mX?"},
        {"header beyond our bound", ContentFault::HugeHeader(90 << 10), nullptr, Into::Buffer,
         WebRequestResult::ProtocolError, "Response header is too large"},
        {"header beyond libcurl's bound", ContentFault::HugeHeader(200 << 10), nullptr, Into::Buffer,
         WebRequestResult::ProtocolError, "Response header is too large"},
        // A trickle slower than the stall limit ends; the total deadline is not needed for it.
        {"trickle below the stall limit", ContentFault::Trickle(1500ms), nullptr, Into::Buffer,
         WebRequestResult::ConnectionError, "Transfer stalled : no data for 1 seconds"},
    };
    int row = 0;
    for (const auto& c : cases) {
        // A name of its own per row keeps a fault registered for one row from touching the others,
        // and keeps their output files apart.
        const std::string name = "row" + std::to_string(++row) + ".bin";
        // 200000 bytes is the total named in the raw 206 replies, and it is below the bound, so an
        // ordinary body would not trip the size check.
        WriteText(_root.File(name), Pattern(200000));
        if (c.fault) _server.AddFault(name, 0, *c.fault);
        const std::string target = _out.File(name);
        auto request = WebRequest::Get(c.fault ? _server.Url(name) : _raw.Url(c.rawPath));
        // One second is shorter than the 1500 ms trickle, so that row must end as stalled. The
        // limit applies to the other rows as well, but they are expected to fail for their own
        // reason first.
        request->SetStallTimeout(1);
        std::shared_ptr<DownloadHandlerBuffer> buffer;
        if (c.into == Into::Buffer) {
            buffer = std::make_shared<DownloadHandlerBuffer>(Bound);
            request->SetDownloadHandler(buffer);
        } else {
            // Both file modes start with the same old contents. Append mode must not add to them
            // and replace mode must not swap them out, so one comparison at the end serves both.
            WriteText(target, partial);
            request->SetDownloadHandler(
                std::make_shared<DownloadHandlerFile>(target, c.into == Into::AppendFile, Bound));
            if (c.into == Into::AppendFile) request->SetRequestHeader("Range", "bytes=1000-");
        }
        request->SendWebRequest();
        ASSERT_TRUE(WaitForRequest(*request, 15s)) << c.what << ": the request must end by itself";
        EXPECT_EQ(request->Result(), c.result) << c.what << ": " << request->Error();
        // Compares only the beginning, since server text may follow the fixed part. Searching
        // backwards from position 0 can match nowhere else, so 0 means "starts with".
        EXPECT_EQ(request->Error().rfind(c.error, 0), 0u) << c.what << ": " << request->Error().substr(0, 300);
        EXPECT_LE(request->Error().size(), 300u) << c.what << ": server text in an error is capped";
        // Allows 0x20 to 0x7e. A byte of 0x80 or more fails whether char is signed or not: as a
        // negative value it misses the lower limit, as a positive one the upper.
        for (const char ch : request->Error())
            ASSERT_TRUE(ch >= 0x20 && ch < 0x7f) << c.what << ": control character in the error";
        EXPECT_LE(request->DownloadedBytes(), Bound) << c.what << ": no more than the bound is accepted";
        // The pointer is set only for rows that download into memory; the others are judged by
        // their file.
        if (buffer) {
            EXPECT_TRUE(buffer->Data().empty()) << c.what << ": a failed body is not data";
        } else {
            // Holds even where part of the body was acceptable: for "/long-206" the first 10 bytes
            // fit the range, yet none of them may stay in the file. Comparing inside EXPECT_TRUE
            // keeps the whole contents out of the failure message.
            EXPECT_TRUE(ReadText(target) == partial)
                << c.what << ": the existing file is untouched, it holds " << ReadText(target).size() << " bytes";
            EXPECT_FALSE(TempFileLeft(target)) << c.what << ": no temporary file is left";
        }
    }
}

// Follows real redirects first, comparing what each server received, then resumes a file across
// origins, and last checks the redirect rule directly on pairs of URLs, which covers https cases
// without a TLS server.
TEST_F(HostileResponseTest, RedirectsKeepCustomHeadersToTheirOriginAndNeverGoDownToHttp) {
    // Both servers serve the same folder, so the body is "landed" on either. Only their request
    // records show where a redirect ended and which headers came along.
    ContentServer other(_root.Str());  // another port: another origin
    WriteText(_root.File("target.bin"), "landed");
    _server.AddFault("cross.bin", 0, ContentFault::Redirect(302, other.Url("target.bin")));
    // The Location is a bare path, so it has to be resolved against the URL of the request, which
    // keeps it on the same host and port.
    _server.AddFault("same.bin", 0, ContentFault::Redirect(301, "/target.bin"));
    for (const char* path : {"cross.bin", "same.bin"}) {
        auto buffer = std::make_shared<DownloadHandlerBuffer>();
        auto request = WebRequest::Get(_server.Url(path));
        request->SetDownloadHandler(buffer);
        request->SetRequestHeader("X-Secret", "token");
        request->SendWebRequest();
        ASSERT_TRUE(WaitForRequest(*request));
        EXPECT_EQ(request->Result(), WebRequestResult::Success) << path << ": " << request->Error();
        EXPECT_EQ(buffer->Text(), "landed") << path;
    }
    // Stops the test if the request never came, because the next line indexes the first entry.
    // Each server must have seen target.bin once: one through the cross-origin redirect, the other
    // through the local one.
    ASSERT_EQ(other.Requests("target.bin").size(), 1u);
    EXPECT_EQ(other.Requests("target.bin")[0].Header("X-Secret"), "") << "custom headers never reach another origin";
    ASSERT_EQ(_server.Requests("target.bin").size(), 1u);
    EXPECT_EQ(_server.Requests("target.bin")[0].Header("X-Secret"), "token") << "the same origin still gets them";

    // A resume behind a cross-origin redirect still continues the file.
    WriteText(_root.File("resume.bin"), Pattern(5000));
    // Listens on a port of its own, so its redirect to the content server leaves the origin. It
    // answers every request with the redirect, and the file itself can come only from the content
    // server.
    RawHttpServer mover([&](int, const std::string&) {
        return RawReply{
            {"HTTP/1.1 302 Found\r\nLocation: " + _server.Url("resume.bin") + "\r\nContent-Length: 0\r\n\r\n"}};
    });
    const std::string partial = _out.File("resume.bin");
    // The first 1000 bytes of the very pattern being served, so a correct resume adds 4000 bytes
    // and yields the full 5000. A restart from byte 0 would show in the count, the status or the
    // contents.
    WriteText(partial, Pattern(5000).substr(0, 1000));
    auto resume = WebRequest::Get(mover.Url("moved.bin"));
    resume->SetDownloadHandler(std::make_shared<DownloadHandlerFile>(partial, true));
    resume->SetRequestHeader("Range", "bytes=1000-");
    resume->SetRequestHeader("X-Secret", "token");
    resume->SendWebRequest();
    ASSERT_TRUE(WaitForRequest(*resume));
    EXPECT_EQ(resume->Result(), WebRequestResult::Success) << resume->Error();
    // Range is the exception to dropping custom headers. If it were dropped too, the server would
    // send the whole file with 200 and the partial file could not be continued.
    EXPECT_EQ(resume->ResponseCode(), 206) << "Range follows the redirect";
    EXPECT_EQ(resume->DownloadedBytes(), 4000u) << "only the missing part is fetched";
    EXPECT_TRUE(ReadText(partial) == Pattern(5000)) << "file holds " << ReadText(partial).size() << " bytes";
    ASSERT_EQ(_server.Requests("resume.bin").size(), 1u);
    EXPECT_EQ(_server.Requests("resume.bin")[0].Header("X-Secret"), "") << "other custom headers still stay behind";

    const struct {
        const char* from;
        const char* to;
        bool allowed;
        bool sameOrigin;
    } rules[] = {
        {"https://a.example/x", "http://a.example/y", false, false},     // down to plain http: refused
        {"https://a.example/x", "https://a.example:443/y", true, true},  // the default port is the same origin
        {"http://a.example/x", "https://a.example/y", true, false},      // up to https: another origin
        {"http://a.example/x", "http://A.EXAMPLE/y", true, true},        // host names compare without case
        {"http://a.example/x", "http://a.example:8080/y", true, false},  // another port
        {"http://a.example/x", "ftp://a.example/y", false, false},       // only http and https
    };
    for (const auto& r : rules) {
        // Works on the two URL strings, so the host names never have to resolve.
        const auto check = engine::CheckRedirect(r.from, r.to);
        EXPECT_EQ(check.Allowed, r.allowed) << r.from << " -> " << r.to << ": " << check.Refusal;
        // The origin matters only for a redirect that will be followed, so the last column of a
        // refused row is not checked.
        if (r.allowed) {
            EXPECT_EQ(check.SameOrigin, r.sameOrigin) << r.from << " -> " << r.to;
        }
    }
}

// With 600 ms per hop and a timeout of 1 second, the first hop answers at about 600 ms and the
// second would at about 1200 ms, past the deadline. If the clock restarted at each hop, the chain
// would end in success after about 1.8 seconds.
TEST_F(HostileResponseTest, TheTimeoutIsOneDeadlineAcrossRedirectHops) {
    // Each hop answers within the timeout, the chain does not.
    RawHttpServer server([](int, const std::string& head) {
        if (head.rfind("GET /end ", 0) == 0) return RawReply{{"HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\ndone"}};
        std::this_thread::sleep_for(600ms);
        // In "GET /hop1 " the digit is at index 8, so hop1 leads to hop2, hop2 to hop3, and hop3,
        // whose next digit would be '4', to /end. A head too short for that also goes to /end, so
        // the chain is finite.
        const char next = head.size() > 8 ? static_cast<char>(head[8] + 1) : '9';
        const std::string location = next < '4' ? std::string("/hop") + next : std::string("/end");
        return RawReply{{"HTTP/1.1 302 Found\r\nLocation: " + location + "\r\nContent-Length: 0\r\n\r\n"}};
    });
    auto request = WebRequest::Get(server.Url("hop1"));
    request->SetTimeout(1);
    request->SetDownloadHandler(std::make_shared<DownloadHandlerBuffer>());
    request->SendWebRequest();
    ASSERT_TRUE(WaitForRequest(*request));
    EXPECT_EQ(request->Result(), WebRequestResult::ConnectionError);
    EXPECT_EQ(request->Error(), "Request timeout");
    EXPECT_LE(server.RequestHeads().size(), 2u) << "the deadline ran out on the second hop";
}

TEST_F(HostileResponseTest, ExcessBytesAfterABodyNeverBecomeTheNextResponse) {
    // The excess, sent a moment after the body, is a whole forged response.
    std::atomic<int> requests{0};
    // The first reply comes in two pieces. Its declared 5 bytes end at "first", so the second
    // piece belongs to no request. On a reused connection the next request would read it as its
    // own answer and return "EVIL".
    RawHttpServer server([&](int, const std::string&) {
        // The count is atomic because replies are made on a server thread while the test thread
        // waits for the request.
        if (++requests == 1)
            return RawReply{{"HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nfirst",
                             "HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nEVIL"}};
        return RawReply{{"HTTP/1.1 200 OK\r\nContent-Length: 6\r\n\r\nsecond"}};
    });
    std::vector<std::string> bodies;
    for (int i = 0; i < 2; ++i) {
        auto buffer = std::make_shared<DownloadHandlerBuffer>();
        auto request = WebRequest::Get(server.Url("x"));
        request->SetDownloadHandler(buffer);
        request->SendWebRequest();
        ASSERT_TRUE(WaitForRequest(*request));
        EXPECT_EQ(request->Result(), WebRequestResult::Success) << request->Error();
        bodies.push_back(buffer->Text());
        std::this_thread::sleep_for(200ms);  // the excess has arrived before the next request goes out
    }
    EXPECT_EQ(bodies, (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(server.Connections(), 2) << "the connection that carried excess bytes is not reused";
}

// Holds the network thread inside one write until the test lets it go.
class BlockingFile : public DownloadHandlerFile {
public:
    using DownloadHandlerFile::DownloadHandlerFile;
    // Guards the three flags below. The network thread sets Entered and Left, the test sets
    // Released, and both sides read them with the lock held.
    std::mutex Mutex;
    std::condition_variable Signal;
    bool Entered = false;
    bool Released = false;
    bool Left = false;  // the write went on, released or timed out

    // The flag stays set, so a release that comes before the write is not lost and later writes
    // pass without waiting.
    void Release() {
        std::lock_guard lock(Mutex);
        Released = true;
        Signal.notify_all();
    }

protected:
    // Waiting gives up the mutex, so the test can look at the flags while the network thread is
    // stuck here. The lock is dropped before the real write, which keeps file work from blocking a
    // test that reads Left.
    bool OnData(std::span<const uint8_t> data, std::string& error) override {
        std::unique_lock lock(Mutex);
        Entered = true;
        Signal.notify_all();
        Signal.wait_for(lock, 10s, [&] { return Released; });  // bounded: a broken abort fails, not hangs
        Left = true;
        lock.unlock();
        return DownloadHandlerFile::OnData(data, error);
    }
};

TEST_F(HostileResponseTest, AbortNeitherWaitsForTheNetworkThreadNorLetsAByteLandAfterIt) {
    WriteText(_root.File("big.bin"), Pattern(8 << 20));
    _server.AddFault("big.bin", 0, ContentFault::Throttle(2 << 20));
    // One transfer holds the network thread inside its write.
    auto blocker = std::make_shared<BlockingFile>(_out.File("blocker.bin"));
    // A local file needs no server, so the blocked write does not depend on the throttled
    // transfers that follow.
    auto held = WebRequest::Get("file://" + _root.File("big.bin"));
    held->SetDownloadHandler(blocker);
    held->SendWebRequest();
    {
        // The second request may start only once the network thread is known to be inside the
        // write; otherwise an abort that waits for that thread could return quickly and pass.
        std::unique_lock lock(blocker->Mutex);
        ASSERT_TRUE(blocker->Signal.wait_for(lock, 10s, [&] { return blocker->Entered; }));
    }
    // Another one, already receiving, is aborted meanwhile.
    const std::string kept = _out.File("kept.bin");
    WriteText(kept, "");
    auto request = WebRequest::Get(_server.Url("big.bin"));
    request->SetDownloadHandler(std::make_shared<DownloadHandlerFile>(kept, true));
    request->SendWebRequest();
    request->Abort();
    bool networkThreadWentOn = false;
    {
        // Must be read before Release, since afterwards Left says nothing about the abort. An
        // abort that waited for the network thread would come back after the 10 second limit with
        // Left already true, and the check below would fail.
        std::lock_guard lock(blocker->Mutex);
        networkThreadWentOn = blocker->Left;
    }
    EXPECT_FALSE(networkThreadWentOn) << "the abort returns while the network thread is still busy elsewhere";
    EXPECT_TRUE(request->IsDone());
    EXPECT_EQ(request->Error(), "Request aborted");
    // The second half needs a working network thread, so the blocked write is let go before
    // another transfer starts.
    blocker->Release();
    held->Abort();

    // A transfer that was receiving: after Abort returns its kept file never grows.
    const std::string resumed = _out.File("resumed.bin");
    WriteText(resumed, "");
    auto running = WebRequest::Get(_server.Url("big.bin"));
    running->SetDownloadHandler(std::make_shared<DownloadHandlerFile>(resumed, true));
    running->SendWebRequest();
    // 300000 of 8388608 bytes puts the abort in the middle of the body, with more data still on
    // its way. The assertion after it reports a wait that ran out.
    WaitUntil([&] { return running->DownloadedBytes() >= 300000; });
    ASSERT_GE(running->DownloadedBytes(), 300000u);
    running->Abort();
    // The size is taken after Abort has returned, so a write already under way is counted. Growth
    // during the following 300 ms can then only come from a write that the abort let through.
    const auto size = std::filesystem::file_size(resumed);
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(std::filesystem::file_size(resumed), size) << "nothing is written after the abort";
}

TEST_F(HostileResponseTest, FailedBundleIsNeverParsedAndBodiesAreHandedOverWithoutACopy) {
    WriteText(_root.File("b.bundle"), Pattern(100000));
    // The fault is bound to the first request only; the second one, into a buffer, gets all 100000
    // bytes.
    _server.AddFault("b.bundle", 1, ContentFault::DropAfter(50000));
    auto bundle = std::make_shared<engine::DownloadHandlerAssetBundle>(_server.Url("b.bundle"), 0u);
    auto failed = WebRequest::Get(_server.Url("b.bundle"));
    failed->SetDownloadHandler(bundle);
    failed->SendWebRequest();
    ASSERT_TRUE(WaitForRequest(*failed));
    EXPECT_EQ(failed->Result(), WebRequestResult::ConnectionError);
    EXPECT_EQ(bundle->Bundle(), nullptr);
    EXPECT_EQ(Log().Count(engine::LogType::Error), 0u) << "the partial body of a failed request is not parsed";

    auto buffer = std::make_shared<DownloadHandlerBuffer>();
    auto good = WebRequest::Get(_server.Url("b.bundle"));
    good->SetDownloadHandler(buffer);
    good->SendWebRequest();
    ASSERT_TRUE(WaitForRequest(*good));
    // The address is noted before the data is taken. A moved vector keeps its storage, so an equal
    // address afterwards proves that no copy was made.
    const uint8_t* received = buffer->Data().data();
    const auto body = buffer->TakeData();
    EXPECT_EQ(body.data(), received) << "the body moves to the caller, it is not copied";
    EXPECT_EQ(body.size(), 100000u);
    EXPECT_TRUE(buffer->Data().empty());
}

// Shutdown acts on the whole process through static functions, so the test has to restart the
// network before it ends or later tests in the same run would fail at once.
TEST_F(HostileResponseTest, AfterShutdownARequestFailsAtOnceUntilTheTestRestart) {
    WriteText(_root.File("slow.bin"), Pattern(100000));
    _server.AddFault("slow.bin", 0, ContentFault::Stall(20s, 1000));
    auto live = WebRequest::Get(_server.Url("slow.bin"));
    live->SendWebRequest();
    WebRequest::ShutdownNetwork();
    EXPECT_TRUE(live->IsDone()) << "shutdown aborts every live transfer";
    EXPECT_EQ(live->Error(), "Request aborted");

    auto late = WebRequest::Get(_server.Url("slow.bin"));
    // No wait follows: the request must already be done when SendWebRequest returns, as no network
    // thread is left to finish it.
    late->SendWebRequest();
    EXPECT_TRUE(late->IsDone()) << "a request after shutdown fails at once";
    EXPECT_EQ(late->Result(), WebRequestResult::ConnectionError);
    EXPECT_EQ(late->Error(), "The network has been shut down");
    late->Abort();  // and its abort does not wait for a thread that is gone

    WebRequest::RestartNetworkForTests();
    // The stall was registered for every request for slow.bin and would also hold up the one that
    // proves the restart.
    _server.ClearFaults();
    auto again = WebRequest::Get(_server.Url("slow.bin"));
    again->SendWebRequest();
    ASSERT_TRUE(WaitForRequest(*again));
    EXPECT_EQ(again->Result(), WebRequestResult::Success) << again->Error();
}

// Destroyed after the network's own statics: a request that outlives them
// must still be released cleanly at exit.
std::shared_ptr<WebRequest> LateRequest;

// Runs the current test again in a fresh process with one more environment
// setting; false when it does not end within a minute (it is killed).
bool RunThisTestInAChild(const std::string& setting, int& status) {
    // Takes suite and test name from the running test, so the filter selects exactly the caller.
    // The caller must check the setting at its start and take the child's path, or each child
    // would spawn another.
    const auto* test = testing::UnitTest::GetInstance()->current_test_info();
    const std::string filter = "--gtest_filter=" + std::string(test->test_suite_name()) + "." + test->name();
    std::vector<char*> env;
    for (char** e = environ; *e; ++e) env.push_back(*e);
    env.push_back(const_cast<char*>(setting.c_str()));
    env.push_back(nullptr);
    // Linux resolves this link to the running test program, whatever the working directory is. It
    // is a writable array because argv takes non-const pointers.
    char self[] = "/proc/self/exe";
    char* argv[] = {self, const_cast<char*>(filter.c_str()), nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, self, nullptr, nullptr, argv, env.data()) != 0) return false;
    pid_t done = 0;
    // Polls about once per millisecond, up to 60000 times. With WNOHANG, waitpid returns 0 while
    // the child still runs, so the parent never blocks on a hung child.
    for (int i = 0; i < 60000 && done == 0; ++i) {
        done = waitpid(pid, &status, WNOHANG);
        if (done == 0) std::this_thread::sleep_for(1ms);
    }
    if (done != 0) return true;
    kill(pid, SIGKILL);
    // The killed child still has to be collected, or it would remain as a zombie until the test
    // program ends.
    waitpid(pid, &status, 0);
    return false;
}

TEST_F(HostileResponseTest, AProcessThatExitsWithTransfersInFlightNeitherHangsNorCrashes) {
    // The setting holds the parent server's base URL. The child downloads from the parent, whose
    // stall keeps the three network transfers open while the child exits.
    if (const char* base = std::getenv("QEL_TEST_EXIT_CHILD")) {
        // The child: transfers over the network and from a local file, then exit.
        WriteText(_root.File("local.bin"), Pattern(8 << 20));
        std::vector<std::shared_ptr<WebRequest>> requests;
        for (int i = 0; i < 3; ++i) {
            requests.push_back(WebRequest::Get(std::string(base) + "/slow.bin"));
            requests.back()->SetDownloadHandler(
                std::make_shared<DownloadHandlerFile>(_out.File(std::to_string(i) + ".out")));
            requests.back()->SendWebRequest();
        }
        LateRequest = WebRequest::Get("file://" + _root.File("local.bin"));
        LateRequest->SetDownloadHandler(std::make_shared<DownloadHandlerFile>(_out.File("local.bin")));
        LateRequest->SendWebRequest();
        // Waits for a first byte so that the exit really interrupts a running transfer and not one
        // that has yet to connect.
        WaitUntil([&] { return requests[0]->DownloadedBytes() > 0; });
        // Does not unwind the stack, so the local requests are never destroyed and are still live
        // during exit. LateRequest is a static and is destroyed then, which is the release under
        // test.
        std::exit(0);
    }
    WriteText(_root.File("slow.bin"), Pattern(100000));
    _server.AddFault("slow.bin", 0, ContentFault::Stall(20s, 1000));
    int status = 0;
    ASSERT_TRUE(RunThisTestInAChild("QEL_TEST_EXIT_CHILD=" + _server.BaseUrl(), status))
        << "the process hung at exit with transfers in flight";
    ASSERT_TRUE(WIFEXITED(status)) << "the process crashed at exit (signal " << WTERMSIG(status) << ")";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(HostileResponseTest, AFailedFinalWriteLeavesTheOldFileAndNothingBesideIt) {
    if (const char* folder = std::getenv("QEL_TEST_FSIZE_CHILD")) {
        // The child: files cannot grow past 1000 bytes, so the buffered
        // 3000-byte body fails only when the temporary file is closed.
        const rlimit limit{1000, 1000};
        // The default action of this signal would end the process. Ignored, it turns a write past
        // the limit into an ordinary error that the handler can report.
        std::signal(SIGXFSZ, SIG_IGN);
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
        auto request = WebRequest::Get("file://" + std::string(folder) + "/source.bin");
        request->SetDownloadHandler(std::make_shared<DownloadHandlerFile>(std::string(folder) + "/target.bin"));
        request->SendWebRequest();
        ASSERT_TRUE(WaitForRequest(*request));
        EXPECT_EQ(request->Result(), WebRequestResult::DataProcessingError);
        EXPECT_EQ(request->Error(), "Cannot write file : " + std::string(folder) + "/target.bin");
        // The temporary file is deleted off the lock, a moment after done.
        WaitUntil([&] { return std::distance(std::filesystem::directory_iterator(folder), {}) == 2; }, 3000ms);
        // Without this return the child would go on into the parent's part and start a child of
        // its own.
        return;
    }
    const std::string folder = _out.File("limited");
    WriteText(folder + "/source.bin", Pattern(3000));
    WriteText(folder + "/target.bin", "old contents");
    int status = 0;
    ASSERT_TRUE(RunThisTestInAChild("QEL_TEST_FSIZE_CHILD=" + folder, status));
    ASSERT_TRUE(WIFEXITED(status)) << "signal " << WTERMSIG(status);
    // Failed expectations in the child reach the parent only through its exit code, which is 0
    // when the child's run of this test passed.
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the child sees the failed close reported as a write error";
    EXPECT_EQ(ReadText(folder + "/target.bin"), "old contents");
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) left.push_back(entry.path().filename());
    // A directory is listed in no particular order, so the names are sorted before the comparison.
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"source.bin", "target.bin"})) << "no second name of the old file is left";
}

}  // namespace
}  // namespace qel::test
