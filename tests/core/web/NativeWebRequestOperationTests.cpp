/*
 * Runs the web request operations against local HTTP servers and checks their status, exact error
 * text, byte counts and the files they leave behind. Most tests drive one operation by hand
 * through start and repeated updates; the test of destroying the system hands its operations to
 * OperationSystem instead. Servers can be told to stall, throttle, damage or endlessly extend a
 * response, which makes aborts and size bounds testable. The request creator and the failure
 * counts are shared by the whole process, so the fixture resets them before and after each test.
 */
#include "core/operations/OperationSystem.h"
#include "core/web/FailedRequestCounter.h"
#include "core/web/NativeAssetBundleRequestOperation.h"
#include "core/web/NativeVirtualBundleRequestOperation.h"
#include "core/web/NativeWebDataRequestOperation.h"
#include "core/web/NativeWebFileRequestOperation.h"
#include "core/web/NativeWebTextRequestOperation.h"
#include "core/web/WebRequestUtility.h"
#include "engine/bundle/BundleContainerWriter.h"
#include "engine/net/Caching.h"
#include "tests/support/ContentServer.h"
#include "tests/support/EngineFixture.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestFiles.h"
#include "tests/support/WebWait.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

namespace qel::test {
namespace {

using namespace std::chrono_literals;

// Updates an operation as its parent would, until done (bounded).
void Drive(AsyncOperationBase& op) {
    op.StartOperation();
    // The bound is only there to turn a hang into a failure. It is generous so that a slow machine
    // does not trip it.
    const auto until = std::chrono::steady_clock::now() + 120s;
    while (!op.IsDone() && std::chrono::steady_clock::now() < until) {
        op.UpdateOperation();
        std::this_thread::sleep_for(1ms);
    }
    // A fatal assertion in a helper returns from the helper alone, so the calling test carries on
    // with an unfinished operation and its own status checks fail as well.
    ASSERT_TRUE(op.IsDone()) << op.ClassName() << " did not finish";
}

// Both servers serve the same folder, so a file written once is reachable through either host,
// while faults and request records belong to one server. The folder is declared before the servers
// because members are built in that order and the servers need its path; it is also destroyed
// after them.
class WebOperationTest : public EngineFixture {
protected:
    WebOperationTest() : _main(_root.Str()), _fallback(_root.Str()) {
        WriteText(_root.File("version.txt"), "1.0.2");
        WriteText(_root.File("empty.txt"), "");
    }
    void SetUp() override {
        EngineFixture::SetUp();
        // Resetting here as well as in TearDown keeps a test independent of whatever ran before it
        // in the same process.
        WebRequestUtility::Reset();
        FailedRequestCounter::Reset();
    }
    void TearDown() override {
        WebRequestUtility::Reset();
        FailedRequestCounter::Reset();
        // Bundles loaded by a test are unloaded before the base fixture is torn down, even if the
        // test ended early on a failed assertion.
        engine::AssetBundle::UnloadAllAssetBundles(true);
        EngineFixture::TearDown();
    }

    TempDir _root;
    TempDir _out;
    ContentServer _main;
    ContentServer _fallback;
};

TEST_F(WebOperationTest, DataTextAndFileKindsOnGoodEmptyAndMissingFiles) {
    const std::string file = _out.File("saved.txt");
    const std::string ok = _main.Url("version.txt"), empty = _main.Url("empty.txt"), missing = _main.Url("none.txt");
    const std::string notFound = " Error : HTTP/1.1 404 Not Found";

    // The three keep their own types because Result differs: bytes for data, a string for text,
    // and a file on disk for the last. The loop below sees them through the common base.
    auto data = std::make_shared<NativeWebDataRequestOperation>(ok, 10);
    auto text = std::make_shared<NativeWebTextRequestOperation>(ok, 10);
    auto saved = std::make_shared<NativeWebFileRequestOperation>(ok, file, 10);
    for (auto* op : std::initializer_list<NativeWebRequestOperation*>{data.get(), text.get(), saved.get()}) {
        Drive(*op);
        EXPECT_EQ(op->Status(), EOperationStatus::Succeeded) << op->ClassName() << ": " << op->Error();
        EXPECT_EQ(op->HttpCode(), 200) << "the code is recorded on success too";
        // The body "1.0.2" is five bytes long, and all three kinds must count it the same way.
        EXPECT_EQ(op->DownloadedBytes(), 5);
    }
    EXPECT_EQ(std::string(data->Result().begin(), data->Result().end()), "1.0.2");
    EXPECT_EQ(text->Result(), "1.0.2");
    EXPECT_EQ(ReadText(file), "1.0.2");

    // An empty body is a failure for data and text, whose callers need content, but a success for
    // a file. The first three rows use the empty file and the last three the missing one; a later
    // check picks row 3 by index, so new rows belong at the end.
    const struct {
        std::shared_ptr<NativeWebRequestOperation> op;
        EOperationStatus status;
        std::string error;
    } cases[] = {
        {std::make_shared<NativeWebDataRequestOperation>(empty, 10), EOperationStatus::Failed,
         "URL : " + empty + " Download handler data is null or empty !"},
        {std::make_shared<NativeWebTextRequestOperation>(empty, 10), EOperationStatus::Failed,
         "URL : " + empty + " Download handler text is null or empty !"},
        {std::make_shared<NativeWebFileRequestOperation>(empty, _out.File("empty.txt"), 10),
         EOperationStatus::Succeeded, ""},
        {std::make_shared<NativeWebDataRequestOperation>(missing, 10), EOperationStatus::Failed,
         "URL : " + missing + notFound},
        {std::make_shared<NativeWebTextRequestOperation>(missing, 10), EOperationStatus::Failed,
         "URL : " + missing + notFound},
        {std::make_shared<NativeWebFileRequestOperation>(missing, _out.File("missing.txt"), 10),
         EOperationStatus::Failed, "URL : " + missing + notFound},
    };
    for (const auto& c : cases) {
        Drive(*c.op);
        EXPECT_EQ(c.op->Status(), c.status) << c.op->URL() << " " << c.op->ClassName();
        EXPECT_EQ(c.op->Error(), c.error);
    }
    EXPECT_EQ(cases[3].op->HttpCode(), 404) << "a failed request keeps its response code";
    EXPECT_TRUE(std::filesystem::exists(_out.File("empty.txt"))) << "an empty body is an empty file";
    EXPECT_FALSE(std::filesystem::exists(_out.File("missing.txt"))) << "an error body never lands in a file";
}

TEST_F(WebOperationTest, InstalledCreatorSeesEveryUrlAndANullCreatorFailsCleanly) {
    std::vector<std::string> seen;
    // The creator is replaced by assigning through the returned reference. This one notes the
    // address and then makes an ordinary request, so the operation must still succeed.
    WebRequestUtility::NativeWebRequestCreator() = [&](const std::string& url) {
        seen.push_back(url);
        return engine::WebRequest::Get(url);
    };
    auto text = std::make_shared<NativeWebTextRequestOperation>(_main.Url("version.txt"), 0);
    Drive(*text);
    EXPECT_EQ(text->Status(), EOperationStatus::Succeeded);
    // Comparing the whole list also proves that one operation asks the creator exactly once.
    EXPECT_EQ(seen, std::vector<std::string>{_main.Url("version.txt")});

    // Returning null must end in an ordinary failed status with the same message for the four
    // kinds below, not in a crash or an operation that hangs.
    WebRequestUtility::NativeWebRequestCreator() = [](const std::string&) { return nullptr; };
    PackageBundle bundle;
    bundle.BundleName = "b";
    // The address is never contacted, since no request comes into being. The error therefore has
    // to name the creator and not a connection problem.
    std::shared_ptr<NativeWebRequestOperation> ops[] = {
        std::make_shared<NativeWebDataRequestOperation>("http://127.0.0.1:1/x", 0),
        std::make_shared<NativeWebTextRequestOperation>("http://127.0.0.1:1/x", 0),
        std::make_shared<NativeWebFileRequestOperation>("http://127.0.0.1:1/x", _out.File("x"), 0),
        std::make_shared<NativeAssetBundleRequestOperation>(bundle, true, "http://127.0.0.1:1/x"),
    };
    for (const auto& op : ops) {
        Drive(*op);
        EXPECT_EQ(op->Status(), EOperationStatus::Failed) << op->ClassName();
        EXPECT_EQ(op->Error(), "URL : http://127.0.0.1:1/x Error : The web request creator returned no request !");
    }
}

TEST_F(WebOperationTest, AbortReleasesTheTransferAtOnce) {
    // The body stalls after its first bytes; the abort must not wait for it.
    WriteText(_root.File("big.bin"), std::string(100000, 'x'));
    // The response pauses for 20 seconds after 1000 of its 100000 bytes, which gives a steady
    // state to abort in: the transfer is open, the temporary file is partly written and nothing
    // more arrives.
    _main.AddFault("big.bin", 0, ContentFault::Stall(20s, 1000));
    const std::string path = _out.File("big.bin");
    auto op = std::make_shared<NativeWebFileRequestOperation>(_main.Url("big.bin"), path, 0);
    op->AbortOperation();  // before the request exists: nothing to release
    EXPECT_EQ(op->Status(), EOperationStatus::Failed);

    // The aborted operation is finished and cannot serve for the second half, so a new one is
    // made.
    op = std::make_shared<NativeWebFileRequestOperation>(_main.Url("big.bin"), path, 0);
    op->StartOperation();
    // The second function runs while waiting and updates the operation, because nothing else
    // drives it here. Waiting for the first 1000 bytes makes sure that the abort hits a running
    // transfer.
    WaitUntil([&] { return op->DownloadedBytes() >= 1000; }, [&] { op->UpdateOperation(); });
    ASSERT_EQ(op->DownloadedBytes(), 1000);
    op->AbortOperation();
    EXPECT_EQ(op->Error(), "user abort");
    // Checked straight after the abort, with no update in between, so the clean-up cannot have
    // been left to a later step.
    EXPECT_FALSE(TempFileLeft(path)) << "the open file was closed and removed by the abort itself";
    EXPECT_FALSE(std::filesystem::exists(path));
    op->AbortOperation();  // a second abort does nothing
    op.reset();            // nor does dropping the aborted operation
}

TEST_F(WebOperationTest, EveryKindIsBoundedByWhatItsCallerExpects) {
    // 100 << 10 is 102400 bytes: above the 65536 allowed for a small text and far below the
    // 104857600 allowed for a manifest. The same file can therefore fail in one row and pass in
    // another.
    WriteText(_root.File("long-version.txt"), std::string(100 << 10, '1'));
    // An endless body has no end to reach, so an operation reading it can finish only through its
    // size bound, its timeout or an error. The exact error text tells these apart.
    _main.AddFault("endless.bin", 0, ContentFault::Endless());
    const std::string longVersion = _main.Url("long-version.txt"), endless = _main.Url("endless.bin");
    const std::string tooLarge = " Error : Response is larger than the expected ";
    // The bound is the last constructor argument and falls back to a default for each kind: the
    // text default is 65536 bytes, while the data default lets 102400 through. For a file, 0 means
    // that the size is unknown and sets no bound of 0 bytes.
    const struct {
        const char* what;
        std::shared_ptr<NativeWebRequestOperation> op;
        std::string error;  // empty: succeeds
    } cases[] = {
        {"a version text is small by default", std::make_shared<NativeWebTextRequestOperation>(longVersion, 10),
         "URL : " + longVersion + tooLarge + "65536 bytes"},
        {"a manifest may be larger", std::make_shared<NativeWebDataRequestOperation>(longVersion, 10), ""},
        {"a hash text read as data",
         std::make_shared<NativeWebDataRequestOperation>(endless, 10, NativeWebDataRequestOperation::SmallTextMaxBytes),
         "URL : " + endless + tooLarge + "65536 bytes"},
        // No deadline: 100 MiB under a sanitizer on a loaded machine can take longer than any
        // short one, and a timeout here would hide whether the bound stopped the transfer.
        {"a manifest from an endless body",
         std::make_shared<NativeWebTextRequestOperation>(endless, 0, NativeWebTextRequestOperation::ManifestMaxBytes),
         "URL : " + endless + tooLarge + "104857600 bytes"},
        {"a file of known size", std::make_shared<NativeWebFileRequestOperation>(endless, _out.File("f.bin"), 10, 1000),
         "URL : " + endless + tooLarge + "1000 bytes"},
        {"a file of size 0 is of unknown size, as a bundle's",
         std::make_shared<NativeWebFileRequestOperation>(longVersion, _out.File("g.bin"), 10, 0), ""},
    };
    for (const auto& c : cases) {
        Drive(*c.op);
        EXPECT_EQ(c.op->Status(), c.error.empty() ? EOperationStatus::Succeeded : EOperationStatus::Failed) << c.what;
        EXPECT_EQ(c.op->Error(), c.error) << c.what;
        // The largest bound in the table is used for all rows. It matters for the manifest row,
        // where the count may reach the bound but not pass it.
        EXPECT_LE(c.op->DownloadedBytes(), 104857600) << c.what << ": the transfer stopped at the bound";
    }
    EXPECT_FALSE(std::filesystem::exists(_out.File("f.bin"))) << "an oversized body never lands";
    EXPECT_FALSE(TempFileLeft(_out.File("f.bin")));
}

TEST_F(WebOperationTest, DestroyAbortsTheTransfersOfOperationsStillHeld) {
    WriteText(_root.File("slow.bin"), std::string(100000, 's'));
    // 100000 bytes at 25000 per second take four seconds, long enough for three transfers to be
    // open at the same moment.
    _main.AddFault("slow.bin", 0, ContentFault::Throttle(25000));  // four seconds for the whole file
    QelAssets::Initialize();
    // The test keeps its own references on purpose: the operations outlive the system, so their
    // destructors cannot be what ends the transfers.
    std::vector<std::shared_ptr<NativeWebFileRequestOperation>> held;
    for (int i = 0; i < 3; ++i) {
        held.push_back(std::make_shared<NativeWebFileRequestOperation>(_main.Url("slow.bin"),
                                                                       _out.File("slow" + std::to_string(i)), 0));
        OperationSystem::StartOperation("pkg", held.back());
    }
    // Operations handed to the system advance only when it is updated, so the wait has to call
    // Update until the three connections are open.
    WaitUntil([&] { return _main.CurrentConnections() >= 3; }, [] { OperationSystem::Update(); });
    ASSERT_EQ(_main.CurrentConnections(), 3) << "every transfer is running";
    QelAssets::Destroy();
    // The caller still holds the operations; their transfers must end anyway.
    WaitUntil([&] { return _main.CurrentConnections() == 0; });
    // The wait above is given no update function. The connections must therefore close as a result
    // of Destroy itself, without further help from the caller.
    EXPECT_EQ(_main.CurrentConnections(), 0) << "a destroyed system leaves no transfer running";
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(std::filesystem::exists(_out.File("slow" + std::to_string(i)))) << "no file lands after destroy";
}

TEST_F(WebOperationTest, FileUrlHelpers) {
    // Only the characters with a meaning in a URL are escaped: "+" becomes %2B, "#" becomes %23
    // and "?" becomes %3F. A percent sign passes through as it is, so "100%" stays readable.
    const struct {
        const char* path;
        const char* url;
    } urls[] = {
        {"/data/app/a+b#c?d", "jar:file:///data/app/a%2Bb%23c%3Fd"},
        {"jar:file:///x/a+b", "jar:file:///x/a%2Bb"},       // escaped, not prefixed twice
        {"/sd card/100%/f", "jar:file:///sd card/100%/f"},  // spaces and percent signs pass
    };
    for (const auto& c : urls) EXPECT_EQ(WebRequestUtility::ConvertToFileUrl(c.path), c.url) << c.path;
    for (const char* local : {"file:///sdcard/x", "jar:file:///x"})
        EXPECT_TRUE(WebRequestUtility::IsLocalFileRequest(local));
    // The test for a local address looks at the start of the text and minds the case: "file:"
    // later in an http address does not count, nor does "FILE:" in capitals, nor an empty text.
    for (const char* remote : {"http://h/file:", "https://h/x", "FILE:///x", ""})
        EXPECT_FALSE(WebRequestUtility::IsLocalFileRequest(remote)) << remote;

    // A converted path reads back through the engine, odd characters and all.
    std::filesystem::create_directories(_out.File("a b"));
    WriteText(_out.File("a b/v+1#2?.txt"), "local");
    auto text = std::make_shared<NativeWebTextRequestOperation>(
        WebRequestUtility::ConvertToFileUrl(_out.File("a b/v+1#2?.txt")), 0);
    // The file name holds a plus, a hash and a question mark, so this succeeds only if the escapes
    // made by the conversion are undone when the file is opened.
    Drive(*text);
    EXPECT_EQ(text->Result(), "local") << text->Error();
}

// The count for a package and an operation name picks the host: even asks the main one, odd the
// fallback. A failure adds one and a success changes nothing, so the host that last worked is
// asked again.
TEST_F(WebOperationTest, FailureCountAlternatesMainAndFallback) {
    _main.AddFault("version.txt", 0, ContentFault::Status(500, "down"));
    // Plays the part of a caller: read the count, choose the host, run the request and record a
    // failure. The count must be read before the request, since a failure changes the choice for
    // the next one.
    auto request = [&](const std::string& package) {
        const int count = FailedRequestCounter::GetRequestFailedCount(package, "RequestWebPackageVersionOperation");
        const auto& host = count % 2 == 0 ? _main : _fallback;
        auto op = std::make_shared<NativeWebTextRequestOperation>(host.Url("version.txt"), 5);
        Drive(*op);
        if (op->Status() == EOperationStatus::Failed)
            FailedRequestCounter::RecordRequestFailed(package, "RequestWebPackageVersionOperation");
        return op->Status();
    };
    EXPECT_EQ(request("pkg"), EOperationStatus::Failed) << "a fresh count asks the main host, which is down";
    EXPECT_EQ(request("pkg"), EOperationStatus::Succeeded) << "one failure switches to the fallback host";
    EXPECT_EQ(request("pkg"), EOperationStatus::Succeeded) << "success leaves the count at 1";
    // Traced through: count 0 goes to the main host and fails, then count 1 goes to the fallback
    // twice. That makes one request on the main host and two on the other.
    EXPECT_EQ(_main.Requests("version.txt").size(), 1u);
    EXPECT_EQ(_fallback.Requests("version.txt").size(), 2u);

    // Counts are kept apart by both keys, so another package, or another operation of the same
    // package, still starts at 0.
    EXPECT_EQ(FailedRequestCounter::GetRequestFailedCount("other", "RequestWebPackageVersionOperation"), 0);
    EXPECT_EQ(FailedRequestCounter::GetRequestFailedCount("pkg", "RequestWebPackageHashOperation"), 0);
    // Recorded by hand, without a request, to reach 2, which is even and so selects the main host
    // again.
    FailedRequestCounter::RecordRequestFailed("pkg", "RequestWebPackageVersionOperation");
    EXPECT_EQ(FailedRequestCounter::GetRequestFailedCount("pkg", "RequestWebPackageVersionOperation"), 2)
        << "two failures: back to the main URL";
}

TEST_F(WebOperationTest, BundleKindLoadsChecksAndBoundsTheContainer) {
    engine::BundleContainerWriter writer;
    writer.AddObject("asset", "Text", std::string(1000, 'p'));
    PackageBundle bundle;
    bundle.BundleName = "b.bundle";
    bundle.FileHash = "00112233445566778899aabbccddeeff";
    // WriteToFile returns the checksum of the container it wrote. It goes into the manifest entry,
    // as does the real file size, so the first load has matching values to be checked against.
    bundle.NativeCRC = writer.WriteToFile(_root.File("b.bundle"));
    bundle.FileSize = static_cast<int64_t>(std::filesystem::file_size(_root.File("b.bundle")));
    // Points the cache into this test's own temporary folder, so it starts without entries from
    // other tests. It is set again at the end because that folder goes away with the fixture.
    engine::Caching::SetCacheRoot(_out.File("cache"));

    auto good = std::make_shared<NativeAssetBundleRequestOperation>(bundle, false, _main.Url("b.bundle"));
    Drive(*good);
    ASSERT_EQ(good->Status(), EOperationStatus::Succeeded) << good->Error();
    ASSERT_TRUE(good->Result());
    EXPECT_TRUE(good->Result()->Contains("asset"));

    // Flipping a byte leaves the length as it was, so the size bound is met and the HTTP exchange
    // succeeds. The damage can only be noticed when the container is opened, hence an error about
    // the bundle object and not about the response.
    _main.AddFault("b.bundle", 2, ContentFault::FlipByte(100));
    auto damaged = std::make_shared<NativeAssetBundleRequestOperation>(bundle, true, _main.Url("b.bundle"));
    Drive(*damaged);
    EXPECT_EQ(damaged->Error(), "URL : " + _main.Url("b.bundle") + " Download handler asset bundle object is null !");
    EXPECT_EQ(damaged->Result(), nullptr);

    // A copy is changed, so the entry with the true size stays intact. The bound comes from
    // FileSize, and the error must quote that 100.
    auto small = bundle;
    small.FileSize = 100;  // the manifest expects less than the server sends
    auto oversized = std::make_shared<NativeAssetBundleRequestOperation>(small, true, _main.Url("b.bundle"));
    Drive(*oversized);
    EXPECT_EQ(oversized->Status(), EOperationStatus::Failed);
    EXPECT_EQ(oversized->Error(),
              "URL : " + _main.Url("b.bundle") + " Error : Response is larger than the expected 100 bytes");
    engine::Caching::SetCacheRoot({});
}

TEST_F(WebOperationTest, VirtualBundleAdvancesByWholeBytesAndNeverStalls) {
    // The simulated download gets its speed from frame time. With a manual clock of 0.1 seconds a
    // frame, the byte counts are exact and do not depend on the machine.
    engine::Time::SetManual(true);
    engine::Time::SetManualFrameSeconds(0.1);
    engine::Player::RunFrame();  // the first frame has no duration
    PackageBundle bundle;
    bundle.BundleName = "v.bundle";

    // With a size of 0 there is nothing to count up to, so completion must not depend on bytes
    // having moved.
    bundle.FileSize = 0;
    auto empty = std::make_shared<NativeVirtualBundleRequestOperation>(bundle, 100, "unused");
    empty->StartOperation();
    empty->UpdateOperation();
    EXPECT_EQ(empty->Status(), EOperationStatus::Succeeded) << "an empty bundle completes on its first update";

    bundle.FileSize = 25;
    auto op = std::make_shared<NativeVirtualBundleRequestOperation>(bundle, 100, "unused");
    op->StartOperation();
    std::vector<int64_t> bytes;
    std::vector<float> progress;
    // The limit of ten rounds turns a stalled operation into a failed comparison instead of an
    // endless loop; three rounds are expected.
    for (int i = 0; i < 10 && !op->IsDone(); ++i) {
        engine::Player::RunFrame();
        op->UpdateOperation();
        bytes.push_back(op->DownloadedBytes());
        progress.push_back(op->DownloadProgress());
    }
    // Each frame adds 100 * 0.1 = 10 bytes. The third would reach 30 and is cut to the bundle's
    // 25.
    EXPECT_EQ(bytes, (std::vector<int64_t>{10, 20, 25})) << "100 B/s over 0.1 s frames, capped at the size";
    // Progress is taken from the count before the update: 0 / 25 is 0, then 10 / 25 is 0.4 while
    // the count already shows 20. The finishing update sets 1 directly.
    EXPECT_EQ(progress, (std::vector<float>{0.0f, 0.4f, 1.0f})) << "progress trails the count and ends at exactly 1";

    // At a time scale of 0 the frame time gives 100 * 0 = 0 bytes. The step is raised to at least
    // one byte, so a bundle of three bytes finishes in exactly three updates.
    engine::Time::SetTimeScale(0.0f);
    bundle.FileSize = 3;
    auto frozen = std::make_shared<NativeVirtualBundleRequestOperation>(bundle, 100, "unused");
    frozen->StartOperation();
    for (int i = 0; i < 3; ++i) {
        engine::Player::RunFrame();
        frozen->UpdateOperation();
    }
    EXPECT_EQ(frozen->Status(), EOperationStatus::Succeeded) << "a zero time scale still moves one byte per update";

    auto waited = std::make_shared<NativeVirtualBundleRequestOperation>(bundle, 100, "unused");
    waited->StartOperation();
    // A remote bundle cannot be had synchronously, so a forced wait ends the operation as failed
    // and does not block.
    waited->WaitForAsyncComplete();
    EXPECT_EQ(waited->Status(), EOperationStatus::Failed);
    EXPECT_EQ(waited->Error(), "Try load bundle v.bundle from remote !");
}

}  // namespace
}  // namespace qel::test
