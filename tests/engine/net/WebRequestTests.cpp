/*
 * Tests WebRequest and its download handlers end to end, over a local server and file URLs. A test
 * typically registers faults for requests to a served name, attaches a handler, sends the request
 * and waits, then checks the request's result, what the handler holds or wrote, and what the
 * server saw. Numbered faults follow the order in which requests for that name reach the server,
 * so adding or dropping a request shifts the ones after it. Two handler subclasses hold the
 * network thread so that an abort lands at a chosen moment.
 */
#include "engine/bundle/AssetBundle.h"
#include "engine/bundle/BundleContainerWriter.h"
#include "engine/net/Caching.h"
#include "engine/net/DownloadHandlerAssetBundle.h"
#include "engine/net/DownloadHandlerBuffer.h"
#include "engine/net/DownloadHandlerFile.h"
#include "engine/net/WebRequest.h"
#include "tests/support/ContentServer.h"
#include "tests/support/EngineFixture.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestFiles.h"
#include "tests/support/WebWait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>

namespace qel::test {
namespace {

using namespace std::chrono_literals;
using engine::DownloadHandlerAssetBundle;
using engine::DownloadHandlerBuffer;
using engine::DownloadHandlerFile;
using engine::WebRequest;
using engine::WebRequestResult;

class WebRequestTest : public EngineFixture {
protected:
    // _root is declared before _server, so its path exists when the server is built, and the
    // server is destroyed before the directory it serves.
    WebRequestTest() : _server(_root.Str()) {
        WriteText(_root.File("data.bin"), Pattern(200000));
        WriteText(_root.File("empty.txt"), "");
    }

    // Sends a GET with a handler and waits for it.
    std::shared_ptr<WebRequest> Fetch(const std::string& url, std::shared_ptr<engine::DownloadHandler> handler,
                                      const std::string& range = {}) {
        auto request = WebRequest::Get(url);
        // The handler is moved into the request, so a test that looks at it afterwards keeps its
        // own shared_ptr.
        request->SetDownloadHandler(std::move(handler));
        if (!range.empty()) request->SetRequestHeader("Range", range);
        request->SendWebRequest();
        // A wait that times out is a non-fatal failure, so the caller still gets the request back
        // and its own checks run.
        EXPECT_TRUE(WaitForRequest(*request)) << url << " did not finish";
        return request;
    }

    TempDir _root;  // served
    TempDir _out;   // written by the handlers
    ContentServer _server;
};

TEST_F(WebRequestTest, BufferGetReportsBytesCodeProgressAndSendsHeaders) {
    auto handler = std::make_shared<DownloadHandlerBuffer>();
    auto request = WebRequest::Get(_server.Url("data.bin"));
    request->SetDownloadHandler(handler);
    request->SetRequestHeader("X-Probe", "1");
    auto send = request->SendWebRequest();
    ASSERT_TRUE(WaitForRequest(*request));
    EXPECT_TRUE(send->IsDone());
    EXPECT_EQ(request->Result(), WebRequestResult::Success) << request->Error();
    EXPECT_EQ(request->ResponseCode(), 200);
    EXPECT_EQ(request->DownloadedBytes(), 200000u);
    EXPECT_FLOAT_EQ(request->DownloadProgress(), 1.0f);
    EXPECT_EQ(handler->Text(), Pattern(200000));
    // The assertion ends the test before the index below could reach into an empty list.
    ASSERT_EQ(_server.Requests("data.bin").size(), 1u);
    EXPECT_EQ(_server.Requests("data.bin")[0].Header("X-Probe"), "1");
    // Even a finished request refuses a second send, so a retry needs a new WebRequest.
    EXPECT_THROW(request->SendWebRequest(), std::logic_error) << "a request is sent once";
}

TEST_F(WebRequestTest, ErrorStatusIsAProtocolErrorAndItsBodyIsNotData) {
    _server.AddFault("data.bin", 1, ContentFault::Status(404, "<html>missing</html>"));
    _server.AddFault("data.bin", 2, ContentFault::Status(503, "busy"));
    // The first pass meets the fault registered for request 1, the second the one for request 2.
    // data.bin itself exists, so the error codes come from the faults alone.
    for (const int64_t code : {404, 503}) {
        auto handler = std::make_shared<DownloadHandlerBuffer>();
        auto request = Fetch(_server.Url("data.bin"), handler);
        EXPECT_EQ(request->Result(), WebRequestResult::ProtocolError);
        EXPECT_EQ(request->ResponseCode(), code);
        // rfind with position 0 can only match at the start, so this is a prefix test: "HTTP/1.1
        // 404 Not Found" passes whatever the reason phrase is.
        EXPECT_EQ(request->Error().rfind("HTTP/1.1 " + std::to_string(code), 0), 0u) << request->Error();
        EXPECT_TRUE(handler->Data().empty()) << "an error page never counts as data";
        EXPECT_EQ(request->DownloadedBytes(), 0u);
    }
    // Here the connection itself is meant to fail, so there is no status line and the error is a
    // fixed text instead of one that starts with the response's status.
    auto unreachable = Fetch("http://127.0.0.1:1/none", std::make_shared<DownloadHandlerBuffer>());
    EXPECT_EQ(unreachable->Result(), WebRequestResult::ConnectionError);
    EXPECT_EQ(unreachable->Error(), "Cannot connect to destination host");
}

TEST_F(WebRequestTest, OverwriteFileLandsOnlyWhenTheResponseIsGood) {
    const std::string target = _out.File("dl/data.bin");
    std::filesystem::create_directories(_out.File("dl"));
    WriteText(target, "old contents");
    // In the last case the server announces 200100 bytes and sends 200000, so the connection ends
    // 100 bytes short and the transfer counts as broken although the entire file arrived.
    const struct {
        const char* what;
        ContentFault fault;
        WebRequestResult result;
    } failures[] = {
        {"error status with a body", ContentFault::Status(500, "server error page"), WebRequestResult::ProtocolError},
        {"connection dropped midway", ContentFault::DropAfter(5000), WebRequestResult::ConnectionError},
        {"length announced beyond the body", ContentFault::WrongContentLength(+100), WebRequestResult::ConnectionError},
    };
    int attempt = 0;
    for (const auto& c : failures) {
        // attempt is raised before use, so the three faults hit requests 1 to 3, and the download
        // after the loop, request 4, is served normally.
        _server.AddFault("data.bin", ++attempt, c.fault);
        auto request = Fetch(_server.Url("data.bin"), std::make_shared<DownloadHandlerFile>(target));
        EXPECT_EQ(request->Result(), c.result) << c.what << ": " << request->Error();
        EXPECT_EQ(ReadText(target), "old contents") << c.what << ": a failed download leaves the file as it was";
        EXPECT_FALSE(TempFileLeft(target)) << c.what << ": no temporary file is left";
    }
    auto good = Fetch(_server.Url("data.bin"), std::make_shared<DownloadHandlerFile>(target));
    EXPECT_EQ(good->Result(), WebRequestResult::Success) << good->Error();
    EXPECT_EQ(ReadText(target), Pattern(200000));

    auto empty = Fetch(_server.Url("empty.txt"), std::make_shared<DownloadHandlerFile>(_out.File("empty.txt")));
    EXPECT_EQ(empty->Result(), WebRequestResult::Success);
    EXPECT_TRUE(std::filesystem::exists(_out.File("empty.txt"))) << "an empty body is an empty file";
}

TEST_F(WebRequestTest, TwoOverwriteDownloadsToOnePathNeverShareATemporaryFile) {
    WriteText(_root.File("first.bin"), std::string(100000, 'A'));
    WriteText(_root.File("second.bin"), std::string(50000, 'B'));
    // Holds the first download for a second after 1000 bytes, which leaves time for the second to
    // start, finish and replace the target in between.
    _server.AddFault("first.bin", 0, ContentFault::Stall(1s, 1000));
    const std::string target = _out.File("shared.bin");
    auto first = WebRequest::Get(_server.Url("first.bin"));
    first->SetDownloadHandler(std::make_shared<DownloadHandlerFile>(target));
    first->SendWebRequest();
    WaitUntil([&] { return first->DownloadedBytes() >= 1000; });
    ASSERT_EQ(first->DownloadedBytes(), 1000u) << "the first is held mid-body";
    auto second = Fetch(_server.Url("second.bin"), std::make_shared<DownloadHandlerFile>(target));
    EXPECT_EQ(second->Result(), WebRequestResult::Success) << second->Error();
    // Comparing with == inside EXPECT_TRUE keeps a mismatch from printing both strings, which are
    // tens of thousands of characters long.
    EXPECT_TRUE(ReadText(target) == std::string(50000, 'B')) << "the second lands its own bytes";
    ASSERT_TRUE(WaitForRequest(*first));
    EXPECT_EQ(first->Result(), WebRequestResult::Success) << first->Error();
    // The first download must still land its own 100000 bytes. With one temporary file for both,
    // the second would have taken it away on finishing or mixed its own bytes into it.
    EXPECT_TRUE(ReadText(target) == std::string(100000, 'A'))
        << "the last to finish lands whole, unmixed; file holds " << ReadText(target).size() << " bytes";
    EXPECT_FALSE(TempFileLeft(target));
}

TEST_F(WebRequestTest, AppendModeResumesOnlyOnAMatching206) {
    const std::string full = Pattern(200000);
    const std::string partial = full.substr(0, 1000);
    // Each case starts from the same 1000 byte file. A matching 206 appends bytes 1000 to 199999;
    // one that starts at 500 would repeat 500 bytes, so it is refused and the file stays as it
    // was. The dropped transfer delivers 3000 bytes before it ends, which leaves 1000 + 3000 =
    // 4000, still a true prefix of the source.
    const struct {
        const char* what;
        std::optional<ContentFault> fault;
        std::string range;
        WebRequestResult result;
        std::string expected;  // the file afterwards
    } cases[] = {
        {"206 continues the file", std::nullopt, "bytes=1000-", WebRequestResult::Success, full},
        {"200 to a Range restarts from zero", ContentFault::IgnoreRange(), "bytes=1000-", WebRequestResult::Success,
         full},
        {"206 at another offset is refused", std::nullopt, "bytes=500-", WebRequestResult::DataProcessingError,
         partial},
        {"error status keeps the partial file", ContentFault::Status(404, "gone"), "bytes=1000-",
         WebRequestResult::ProtocolError, partial},
        {"drop keeps what arrived", ContentFault::DropAfter(3000), "bytes=1000-", WebRequestResult::ConnectionError,
         full.substr(0, 4000)},
    };
    int attempt = 0;
    for (const auto& c : cases) {
        const std::string path = _out.File("resume.bin");
        WriteText(path, partial);
        // Counts requests without a fault too, so that the number matches the server's:
        // IgnoreRange is registered for request 2, the 404 for request 4 and the drop for request
        // 5.
        ++attempt;
        if (c.fault) _server.AddFault("data.bin", attempt, *c.fault);
        auto request = Fetch(_server.Url("data.bin"), std::make_shared<DownloadHandlerFile>(path, true), c.range);
        EXPECT_EQ(request->Result(), c.result) << c.what << ": " << request->Error();
        EXPECT_TRUE(ReadText(path) == c.expected) << c.what << ": file holds " << ReadText(path).size() << " bytes";
    }
    EXPECT_EQ(_server.Requests("data.bin")[0].Header("Range"), "bytes=1000-");
}

TEST_F(WebRequestTest, AbortAndDisposeReleaseTheTransferAtOnce) {
    // Registered once under 0, this stall has to hold both requests of the test, unlike the
    // numbered faults, which each pick out one request.
    _server.AddFault("data.bin", 0, ContentFault::Stall(10s, 1000));
    const std::string path = _out.File("aborted.bin");
    WriteText(path, Pattern(500));
    auto handler = std::make_shared<DownloadHandlerFile>(path, true);
    handler->SetRemoveFileOnAbort(true);
    auto request = WebRequest::Get(_server.Url("data.bin"));
    request->SetDownloadHandler(handler);
    request->SetRequestHeader("Range", "bytes=500-");
    request->SendWebRequest();
    // DownloadedBytes counts what this transfer received, not the 500 bytes already in the file,
    // so the stall shows as exactly 1000.
    WaitUntil([&] { return request->DownloadedBytes() >= 1000; });
    ASSERT_EQ(request->DownloadedBytes(), 1000u) << "the stall holds the transfer after its first bytes";
    request->Abort();
    EXPECT_TRUE(request->IsDone()) << "abort returns only once the transfer is released";
    EXPECT_EQ(request->Result(), WebRequestResult::ConnectionError);
    EXPECT_EQ(request->Error(), "Request aborted");
    // The whole file goes, including the 500 bytes it held before this request.
    EXPECT_FALSE(std::filesystem::exists(path)) << "remove-on-abort deletes the file";
    request->Abort();  // a second abort is harmless

    WriteText(_out.File("over.bin"), "previous");
    auto overwrite = WebRequest::Get(_server.Url("data.bin"));
    overwrite->SetDownloadHandler(std::make_shared<DownloadHandlerFile>(_out.File("over.bin")));
    overwrite->SendWebRequest();
    WaitUntil([&] { return overwrite->DownloadedBytes() >= 1000; });
    // In overwrite mode the partial body is kept apart from the target, so dropping it leaves the
    // earlier contents untouched. In append mode, above, the target itself was being extended.
    overwrite->Dispose();
    EXPECT_FALSE(TempFileLeft(_out.File("over.bin"))) << "dispose drops the partial download";
    EXPECT_EQ(ReadText(_out.File("over.bin")), "previous") << "an overwrite that never finished leaves the old file";
}

// Holds the network thread inside its first write, so that an abort lands
// while curl is still in the middle of delivering the body.
class SlowFirstWriteFile : public DownloadHandlerFile {
public:
    using DownloadHandlerFile::DownloadHandlerFile;
    // Atomic because the network thread sets it while the test thread polls it.
    std::atomic<bool> Entered{false};

protected:
    bool OnData(std::span<const uint8_t> data, std::string& error) override {
        // exchange returns the previous value, so only the first call sleeps. The flag is set
        // before the sleep, which gives the test thread about 300 ms to call Abort while this
        // write has not returned; the data is then passed on as usual.
        if (!Entered.exchange(true)) std::this_thread::sleep_for(300ms);
        return DownloadHandlerFile::OnData(data, error);
    }
};

TEST_F(WebRequestTest, AbortDuringAWriteTakesTheAbortPath) {
    // 4 << 20 is 4194304 bytes and the stall below sets in at 2097152, half way through the body.
    WriteText(_root.File("large.bin"), Pattern(4 << 20));
    // Plenty of body waits in the socket, but the transfer cannot finish on
    // its own before the abort, however slowly this thread gets to it.
    _server.AddFault("large.bin", 0, ContentFault::Stall(20s, 2 << 20));
    const std::string path = _out.File("large.bin");
    WriteText(path, Pattern(500));
    auto handler = std::make_shared<SlowFirstWriteFile>(path, true);
    handler->SetRemoveFileOnAbort(true);
    auto request = WebRequest::Get(_server.Url("large.bin"));
    request->SetDownloadHandler(handler);
    request->SendWebRequest();
    WaitUntil([&] { return handler->Entered.load(); });
    ASSERT_TRUE(handler->Entered.load()) << "the body started to arrive";
    request->Abort();
    ASSERT_TRUE(request->IsDone());
    EXPECT_EQ(request->Error(), "Request aborted") << "an abort raised mid-write is still an abort";
    EXPECT_FALSE(std::filesystem::exists(path)) << "remove-on-abort holds however the abort met the transfer";
}

TEST_F(WebRequestTest, RequestWithoutAHandlerDropsTheBodyWithinTheDefaultBound) {
    auto request = WebRequest::Get(_server.Url("data.bin"));
    request->SendWebRequest();
    ASSERT_TRUE(WaitForRequest(*request));
    EXPECT_EQ(request->Result(), WebRequestResult::Success) << request->Error();
    EXPECT_EQ(request->ResponseCode(), 200);
    EXPECT_EQ(request->GetDownloadHandler(), nullptr);

    // This source never reports an end, so only the limit of 2147483647 bytes, 2^31 - 1, can stop
    // the transfer. Close to that much may be read first, so the wait is given 60 seconds.
    auto endless = WebRequest::Get("file:///dev/zero");
    endless->SendWebRequest();
    ASSERT_TRUE(WaitForRequest(*endless, 60s)) << "an endless body without a handler still ends";
    EXPECT_EQ(endless->Result(), WebRequestResult::DataProcessingError);
    EXPECT_EQ(endless->Error(), "Response is larger than the expected 2147483647 bytes");
    EXPECT_LE(endless->DownloadedBytes(), DownloadHandlerBuffer::MaxDefaultBytes) << "it stops at the bound";
}

TEST_F(WebRequestTest, TimeoutEndsAStalledTransfer) {
    _server.AddFault("data.bin", 0, ContentFault::Stall(5s));
    auto request = WebRequest::Get(_server.Url("data.bin"));
    request->SetTimeout(1);
    request->SetDownloadHandler(std::make_shared<DownloadHandlerBuffer>());
    request->SendWebRequest();
    // The three times are ordered: 1 second timeout, 4 second wait, 5 second stall. If the timeout
    // were ignored, the wait would run out before the stall released the transfer, and the test
    // would fail here.
    ASSERT_TRUE(WaitForRequest(*request, 4s)) << "a 1 second timeout ends the transfer well before the stall does";
    EXPECT_EQ(request->Result(), WebRequestResult::ConnectionError);
    EXPECT_EQ(request->Error(), "Request timeout");
}

TEST_F(WebRequestTest, BufferIsBoundedByTheExpectedSize) {
    // Announced too large, and sent too large under a smaller announcement.
    auto announced = Fetch(_server.Url("data.bin"), std::make_shared<DownloadHandlerBuffer>(1000));
    EXPECT_EQ(announced->Result(), WebRequestResult::DataProcessingError);
    // 200000 - 199000 announces exactly 1000 bytes, the handler's limit. The client reads no
    // further than the announced length, so the rest of the body never reaches the buffer, and a
    // body that just meets the limit is accepted.
    _server.AddFault("data.bin", 2, ContentFault::WrongContentLength(-199000));
    auto handler = std::make_shared<DownloadHandlerBuffer>(1000);
    auto exact = Fetch(_server.Url("data.bin"), handler);
    EXPECT_EQ(exact->Result(), WebRequestResult::Success) << "a body of the expected size passes";
    EXPECT_EQ(handler->Data().size(), 1000u);
}

TEST_F(WebRequestTest, FileUrlsReadLocalFiles) {
    const std::string folder = _out.File("odd dir");
    WriteText(folder + "/a+b#c?d.txt", "local bytes");
    // In the escaped forms %2B, %23 and %3F stand for +, # and ?. In a web URL # and ? would end
    // the path, but here they must stay part of the file name, and + must not turn into a space.
    const struct {
        std::string url;
        bool ok;
    } cases[] = {
        {"file://" + folder + "/a%2Bb%23c%3Fd.txt", true},      // the escapes file URLs carry are undone
        {"jar:file://" + folder + "/a%2Bb%23c%3Fd.txt", true},  // the Android form
        {"file://" + folder + "/a+b#c?d.txt", true},            // unescaped characters pass too
        {"jar:file://" + folder + "/missing.txt", false},
    };
    for (const auto& c : cases) {
        auto handler = std::make_shared<DownloadHandlerBuffer>();
        auto request = Fetch(c.url, handler);
        EXPECT_EQ(request->Result() == WebRequestResult::Success, c.ok) << c.url << ": " << request->Error();
        if (c.ok) {
            EXPECT_EQ(handler->Text(), "local bytes") << c.url;
        }
    }
    EXPECT_TRUE(_server.Requests().empty()) << "file URLs never reach the network";
}

TEST_F(WebRequestTest, BundleHandlerLoadsChecksAndCachesContainers) {
    engine::BundleContainerWriter writer;
    writer.AddObject("asset", "Text", "payload");
    const uint32_t crc = writer.WriteToFile(_root.File("b.bundle"));
    // The cache root is not owned by the fixture, so the test has to clear it again at the end;
    // otherwise later tests could go on using a directory under _out.
    engine::Caching::SetCacheRoot(_out.File("cache"));
    const auto hash = engine::Hash128::Parse("0123456789abcdef0123456789abcdef");

    auto fresh = std::make_shared<DownloadHandlerAssetBundle>(_server.Url("b.bundle"), hash, crc);
    auto first = Fetch(_server.Url("b.bundle"), fresh);
    auto bundle = fresh->Bundle();
    ASSERT_TRUE(bundle) << first->Error();
    EXPECT_EQ(bundle->Name(), "b.bundle");
    EXPECT_TRUE(engine::Caching::IsVersionCached(hash)) << "a container that loaded is kept";
    bundle->Unload(true);

    auto cached = std::make_shared<DownloadHandlerAssetBundle>(_server.Url("b.bundle"), hash, crc);
    // This fetch succeeds without a request to the server, which is also why the next fault is
    // registered for request 2 and not 3.
    Fetch(_server.Url("b.bundle"), cached);
    EXPECT_TRUE(cached->Bundle());
    EXPECT_EQ(_server.Requests("b.bundle").size(), 1u) << "the second load is served from the web cache";

    // Damaged in transit, or not the version asked for: no bundle, nothing cached.
    _server.AddFault("b.bundle", 2, ContentFault::FlipByte(30));
    // A hash not used before, so the cache has no entry for it and the fetch has to go to the
    // server, where it meets the flipped byte.
    const auto other = engine::Hash128::Parse("ffff");
    auto damaged = std::make_shared<DownloadHandlerAssetBundle>(_server.Url("b.bundle"), other, crc);
    Fetch(_server.Url("b.bundle"), damaged);
    EXPECT_EQ(damaged->Bundle(), nullptr);
    // The body is intact here and only the expected checksum is off by one, so the refusal comes
    // from that comparison alone.
    auto wrongCrc = std::make_shared<DownloadHandlerAssetBundle>(_server.Url("b.bundle"), crc + 1);
    Fetch(_server.Url("b.bundle"), wrongCrc);
    EXPECT_EQ(wrongCrc->Bundle(), nullptr);
    EXPECT_FALSE(engine::Caching::IsVersionCached(other));
    EXPECT_EQ(Log().Count(engine::LogType::Error), 2u) << "each refusal is logged";
    engine::Caching::SetCacheRoot({});
    engine::AssetBundle::UnloadAllAssetBundles(true);
}

// Holds the network thread right after the bundle handler's preparation of
// its completion, until the test lets it go.
class HeldBundle : public DownloadHandlerAssetBundle {
public:
    using DownloadHandlerAssetBundle::DownloadHandlerAssetBundle;
    // Guards Entered and Released, which the network thread and the test thread share; Signal is
    // notified when either changes.
    std::mutex Mutex;
    std::condition_variable Signal;
    bool Entered = false;
    bool Released = false;

    // Must be called without holding Mutex, which it locks itself.
    void Release() {
        std::lock_guard lock(Mutex);
        Released = true;
        Signal.notify_all();
    }

protected:
    std::function<void()> PrepareComplete(bool success) override {
        // The base runs first, so its cache file is already written when Entered is set. The undo
        // it returns is passed on unchanged, so the write can still be rolled back after the hold.
        auto undo = DownloadHandlerAssetBundle::PrepareComplete(success);
        std::unique_lock lock(Mutex);
        Entered = true;
        Signal.notify_all();
        // wait_for gives up Mutex while it waits, so the test can look at Entered and call
        // Release. The predicate is tested before waiting, so a Release that came early is not
        // lost.
        Signal.wait_for(lock, 10s, [&] { return Released; });  // bounded: a broken abort fails, not hangs
        return undo;
    }
};

// The cache's temporary files under root, with their sizes.
std::vector<uintmax_t> CacheTempSizes(const std::string& root) {
    std::vector<uintmax_t> sizes;
    std::error_code ec;
    // With an error code a root that does not exist yet gives an empty list instead of an
    // exception. The size is read the same way, since the network thread may delete a file between
    // listing and measuring it; such a file is left out.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root, ec))
        if (entry.path().filename().string().find(".part-") != std::string::npos)
            if (const auto size = std::filesystem::file_size(entry.path(), ec); !ec) sizes.push_back(size);
    return sizes;
}

TEST_F(WebRequestTest, BundleCacheWriteIsDoneBeforeTheLockAndUndoneByAnAbort) {
    engine::BundleContainerWriter writer;
    writer.AddObject("asset", "Text", std::string(100000, 'p'));
    const uint32_t crc = writer.WriteToFile(_root.File("b.bundle"));
    const auto size = std::filesystem::file_size(_root.File("b.bundle"));
    engine::Caching::SetCacheRoot(_out.File("cache"));
    const auto hash = engine::Hash128::Parse("00112233445566778899aabbccddeeff");
    auto handler = std::make_shared<HeldBundle>(_server.Url("b.bundle"), hash, crc);
    auto request = WebRequest::Get(_server.Url("b.bundle"));
    request->SetDownloadHandler(handler);
    request->SendWebRequest();
    {
        // The block ends the lock before Abort and Release are called. Release locks the same
        // mutex, so calling it with this lock still held would block the thread on itself.
        std::unique_lock lock(handler->Mutex);
        ASSERT_TRUE(handler->Signal.wait_for(lock, 10s, [&] { return handler->Entered; }));
    }
    // The braces make a list with one element, the container's size, so exactly one temporary file
    // of full length must exist. The network thread is held at this point, so the file is not
    // moved or removed during the check.
    EXPECT_EQ(CacheTempSizes(_out.File("cache")), std::vector<uintmax_t>{size})
        << "the body is on disk before the completion takes the lock";
    // Release comes after Abort, so the abort meets a completion that is prepared but not
    // finished. In the other order the network thread could finish first and the bundle would be
    // cached.
    request->Abort();
    EXPECT_TRUE(request->IsDone());
    EXPECT_EQ(request->Error(), "Request aborted");
    EXPECT_EQ(handler->Bundle(), nullptr) << "an aborted body is no bundle, and is not taken while still being read";
    handler->Release();
    // The undo takes effect only after the held thread moves on, so the file may still exist when
    // Release returns; the check is therefore polled.
    WaitUntil([&] { return CacheTempSizes(_out.File("cache")).empty(); });
    EXPECT_TRUE(CacheTempSizes(_out.File("cache")).empty()) << "the abort undoes the written cache file";
    EXPECT_FALSE(engine::Caching::IsVersionCached(hash));
    engine::Caching::SetCacheRoot({});
}

// Each transfer lasts four seconds, so all six have started long before
// the first ends, even on a loaded machine; queued ones would take 24.
TEST_F(WebRequestTest, TransfersRunConcurrentlyOnTheNetworkThread) {
    // 200000 bytes at 50000 a second make the four seconds. The request numbers start at 1, so
    // each of the six requests gets its own throttle.
    for (int i = 0; i < 6; ++i) _server.AddFault("data.bin", i + 1, ContentFault::Throttle(50000));
    std::vector<std::shared_ptr<WebRequest>> requests;
    for (int i = 0; i < 6; ++i) {
        requests.push_back(WebRequest::Get(_server.Url("data.bin")));
        requests.back()->SetDownloadHandler(std::make_shared<DownloadHandlerBuffer>());
        requests.back()->SendWebRequest();
    }
    // Waiting starts only after all six are sent, so going through them in order does not hold any
    // of them back.
    for (const auto& request : requests) {
        ASSERT_TRUE(WaitForRequest(*request));
        EXPECT_EQ(request->Result(), WebRequestResult::Success) << request->Error();
    }
    // The server's peak count is what shows the overlap; the results checked above would be the
    // same for transfers run one after another.
    EXPECT_GE(_server.MaxConcurrentConnections(), 6) << "throttled transfers overlap instead of queueing";
}

}  // namespace
}  // namespace qel::test
