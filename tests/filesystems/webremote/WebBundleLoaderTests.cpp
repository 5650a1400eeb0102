#include "core/filesystem/BundleResult.h"
#include "filesystems/webremote/DefaultWebRemoteFileSystem.h"
#include "filesystems/webremote/LoadWebAssetBundleOperation.h"
#include "tests/filesystems/webremote/WebFixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace qel::test {
namespace {

// The web bundle loaders on the steppable clock: one engine frame is one
// scheduler pass, so a retry's pause is counted in the frames a test runs.
class WebBundleLoaderTest : public WebFixture {
public:
    static void Step() {
        engine::Player::RunFrame();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    template <typename Done>
    static bool StepUntil(Done done) {
        return WaitUntil(done, [] { Step(); });
    }
    // The loader that the file system's load runs (its one child).
    static std::shared_ptr<AsyncOperationBase> Loader(const FSLoadBundleOperation& load) {
        return load.Children().empty() ? nullptr : load.Children().front();
    }
    // The loader's request of the current attempt.
    static std::shared_ptr<AsyncOperationBase> Attempt(const FSLoadBundleOperation& load) {
        const auto loader = Loader(load);
        return loader && !loader->Children().empty() ? loader->Children().back() : nullptr;
    }
    bool Warned(const std::string& url) {
        return Log().Contains(engine::LogType::Warning, "Failed download : " + url + " Try again !");
    }
};

// A failed attempt warns, waits until more than one second of unscaled
// time has passed with the progress at 0, then asks the fallback server.
TEST_F(WebBundleLoaderTest, AFailedAttemptRetriesTheFallbackAfterMoreThanOneSecond) {
    const auto fs = CreateRemote(Services());
    const PackageBundle& level = BundleOf(*_v2, "level.bundle");
    _server->AddFault("/" + level.FileName(), 1, ContentFault::Status(503));
    const auto load = StartLoad(*fs, level);
    ASSERT_TRUE(StepUntil([&] { return Warned(_server->Url("/" + level.FileName())); }));
    const auto first = Attempt(*load);
    engine::Time::SetManualFrameSeconds(0.5);
    Step();
    Step();  // 1.0 s: not more than one second yet
    EXPECT_EQ(Attempt(*load), first) << "no new attempt at exactly one second";
    EXPECT_EQ(load->Progress(), 1.0f) << "the failed attempt's progress until the pause ends";
    Step();  // 1.5 s: the pause ends, the next update makes the request
    EXPECT_EQ(Attempt(*load), first);
    EXPECT_EQ(load->Progress(), 0.0f);
    EXPECT_EQ(load->DownloadProgress, 0.0f);
    EXPECT_EQ(load->DownloadedBytes, 0);
    ASSERT_TRUE(StepUntil([&] { return load->IsDone(); }));
    EXPECT_EQ(load->Status(), EOperationStatus::Succeeded) << load->Error();
    EXPECT_EQ(MainRequests(level), 1u);
    EXPECT_EQ(FallbackRequests(level), 1u) << "the second attempt goes to the fallback";
}

// Answers that another attempt cannot mend stop after a few attempts;
// transient ones retry, within a hard bound of the whole load.
TEST_F(WebBundleLoaderTest, AttemptsAreBoundedByWhatTheFailureIs) {
    const PackageBundle& level = BundleOf(*_v2, "level.bundle");
    const std::string path = "/" + level.FileName();
    constexpr size_t refused = LoadWebAssetBundleOperation::MaxRefusedAttempts;
    constexpr size_t bound = LoadWebAssetBundleOperation::MaxTryAgain + 1;
    struct Case {
        const char* what;
        ContentFault fault;
        int attempt;      // 0: every attempt
        size_t requests;  // on both servers together
        bool succeeds;
        std::string error;  // a part of the last attempt's text
    };
    const std::vector<Case> cases = {
        {"missing file (404)", ContentFault::Status(404), 0, refused, false, "404"},
        {"body fails its CRC", ContentFault::FlipByte(static_cast<uint64_t>(level.FileSize) - 1), 0, refused, false,
         "Download handler asset bundle object is null !"},
        {"body over the manifest size", ContentFault::Pad(64), 0, refused, false, ""},
        {"server error forever (503)", ContentFault::Status(503), 0, bound, false, "503"},
        // Each server drops its first answer: main, fallback, then main again.
        {"dropped connection once", ContentFault::DropAfter(8), 1, 3, true, ""},
    };
    engine::Time::SetManualFrameSeconds(1.1);
    for (const auto& c : cases) {
        FailedRequestCounter::Reset();
        _server.emplace(ServeRoot());
        _fallback.emplace(ServeRoot());
        _server->AddFault(path, c.attempt, c.fault);
        _fallback->AddFault(path, c.attempt, c.fault);
        const auto fs = CreateRemote(Services());
        fs->SetParameter(FileSystemParametersDefine::DISABLE_NATIVE_WEB_CACHE, true);
        const auto load = StartLoad(*fs, level);
        ASSERT_TRUE(StepUntil([&] { return load->IsDone(); })) << c.what << ": the load ends";
        EXPECT_EQ(load->Status() == EOperationStatus::Succeeded, c.succeeds) << c.what << ": " << load->Error();
        EXPECT_NE(load->Error().find(c.error), std::string::npos) << c.what << ": " << load->Error();
        EXPECT_EQ(MainRequests(level) + FallbackRequests(level), c.requests) << c.what;
    }
}

// The caller's abort (unload-all) stops a load that waits to retry.
TEST_F(WebBundleLoaderTest, AbortDownloadFileStopsARetryingLoad) {
    const auto fs = CreateRemote(Services());
    const PackageBundle& level = BundleOf(*_v2, "level.bundle");
    _server->AddFault("/" + level.FileName(), 0, ContentFault::Status(503));
    const auto load = StartLoad(*fs, level);
    ASSERT_TRUE(StepUntil([&] { return Warned(_server->Url("/" + level.FileName())); }));
    load->AbortDownloadFile = true;
    Step();
    EXPECT_EQ(load->Status(), EOperationStatus::Failed);
    EXPECT_EQ(load->Error(), "Abort download file !");
    ASSERT_TRUE(Loader(*load));
    EXPECT_EQ(Loader(*load)->Status(), EOperationStatus::Failed) << "the loader is aborted too";
}

// A synchronous wait is refused at once and stops the loader's transfer.
TEST_F(WebBundleLoaderTest, SynchronousLoadIsRefusedAndAbortsTheLoader) {
    const auto fs = CreateRemote(Services());
    const PackageBundle& level = BundleOf(*_v2, "level.bundle");
    _server->AddFault("/" + level.FileName(), 0, ContentFault::Stall(std::chrono::seconds(20)));
    const auto load = StartLoad(*fs, level);
    ASSERT_TRUE(StepUntil([&] { return Attempt(*load) != nullptr; }));
    load->WaitForAsyncComplete();
    const std::string text = "WebGL platform not support sync load method !";
    EXPECT_EQ(load->Status(), EOperationStatus::Failed);
    EXPECT_EQ(load->Error(), text);
    EXPECT_TRUE(Log().Contains(engine::LogType::Error, text));
    EXPECT_EQ(Loader(*load)->Status(), EOperationStatus::Failed);
    EXPECT_EQ(Attempt(*load)->Status(), EOperationStatus::Failed) << "its request is aborted";
}

// Encrypted bundles: no service fails before any request; a service that
// loads nothing fails without a retry.
TEST_F(WebBundleLoaderTest, EncryptedBundlesNeedAServiceThatLoads) {
    const PackageBundle& secret = BundleOf(*_v2, "secret.bundle");
    {
        auto decryption = std::move(_webDecryption);
        const auto fs = CreateRemote(Services());
        _webDecryption = std::move(decryption);
        const auto load = Run(fs->LoadBundleFile(secret));
        EXPECT_EQ(load->Error(), "The IWebDecryptionServices is null !");
        EXPECT_EQ(MainRequests(secret), 0u);
    }
    _webDecryption->Refuse = true;
    const auto fs = CreateRemote(Services());
    const auto load = Run(fs->LoadBundleFile(secret));
    EXPECT_EQ(load->Error(), "Failed load encrypted AssetBundle !");
    EXPECT_EQ(MainRequests(secret) + FallbackRequests(secret), 1u);
    EXPECT_EQ(_webDecryption->Calls, 1);
}

// Neither kind of bundle request sets a total deadline (a large bundle may
// take long), but both keep the engine's connect timeout and stall limit,
// so a server that stops sending ends the attempt.
TEST_F(WebBundleLoaderTest, BundleRequestsKeepTheConnectAndStallLimits) {
    std::vector<std::shared_ptr<engine::WebRequest>> sent;
    WebRequestUtility::NativeWebRequestCreator() = [&](const std::string& url) {
        sent.push_back(engine::WebRequest::Get(url));
        return sent.back();
    };
    const auto fs = CreateRemote(Services());
    for (const char* name : {"level.bundle", "secret.bundle"}) {
        sent.clear();
        const auto load = Run(fs->LoadBundleFile(BundleOf(*_v2, name)));
        EXPECT_EQ(load->Status(), EOperationStatus::Succeeded) << name << ": " << load->Error();
        ASSERT_EQ(sent.size(), 1u) << name;
        EXPECT_EQ(sent[0]->Timeout(), 0) << name;
        EXPECT_GT(sent[0]->ConnectTimeout(), 0) << name;
        EXPECT_GT(sent[0]->StallTimeout(), 0) << name;
        if (load->Result) load->Result->UnloadBundleFile();
    }
}

}  // namespace
}  // namespace qel::test
