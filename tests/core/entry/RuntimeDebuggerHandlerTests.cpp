/*
 * Checks how RuntimeDebuggerHandler turns editor commands into debug reports. A command sets
 * static flags shared by the handlers, and the late step of an enabled handler reads them and
 * builds a report, which SampleCount counts. Most tests pass the message straight to
 * OnHandleEditorMessage and run frames by hand; the last one sends it over a real socket from an
 * EditorConnection. Others cover who holds the command id on the player connection as handlers are
 * enabled, disabled, destroyed or reset.
 */
#include "core/diagnostics/DebugReport.h"
#include "core/diagnostics/RemoteCommand.h"
#include "core/diagnostics/RemoteDebuggerDefine.h"
#include "core/entry/RuntimeDebuggerHandler.h"
#include "engine/editor/EditorConnection.h"
#include "engine/editor/PlayerConnection.h"
#include "engine/runtime/Object.h"
#include "tests/support/EngineFixture.h"
#include "tests/support/WebWait.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace qel::test {
namespace {

using engine::LogType;

class RuntimeDebuggerHandlerTest : public EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        QelAssets::Initialize();
    }

    // The component belongs to its game object, so the returned pointer is good only while that
    // object lives. It starts enabled, which is why attaching a handler is enough to claim the
    // command id.
    static RuntimeDebuggerHandler* AttachHandler(const std::string& name = "Debugger") {
        auto object = engine::GameObject::Create(name);
        return object->AddComponent<RuntimeDebuggerHandler>();
    }
    // Builds the message through the real serializer. The type goes in as a plain integer, so
    // values outside the enum, such as 2 and -1, can be sent too.
    static engine::MessageEventArgs Command(ERemoteCommand type, const std::string& param = {}) {
        return {RemoteCommand::Serialize({static_cast<int32_t>(type), param}), 0};
    }
    // Passes the text on byte for byte, for messages that the serializer would not produce.
    static engine::MessageEventArgs Raw(const std::string& text) {
        return {std::vector<uint8_t>(text.begin(), text.end()), 0};
    }
    // Reports built over `frames` frames.
    static uint64_t ReportsOver(int frames) {
        // Works with the difference because the counter is shared and keeps growing. It counts
        // reports, not frames: two sampling handlers over two frames give 4.
        const auto before = RuntimeDebuggerHandler::SampleCount();
        engine::Player::RunFrames(frames);
        return RuntimeDebuggerHandler::SampleCount() - before;
    }
    // Whether the command id is free on the engine connection (probes by registering).
    static bool CommandIdFree() {
        auto& connection = engine::PlayerConnection::Instance();
        const auto& id = RemoteDebuggerDefine::EditorSendToPlayerMessageID;
        // A refused registration means that someone holds the id. A successful probe has to be
        // taken back at once, or it would hold the id itself and keep the next handler from
        // registering.
        if (!connection.Register(id, [](const engine::MessageEventArgs&) {})) return false;
        connection.Unregister(id);
        return true;
    }
};

TEST_F(RuntimeDebuggerHandlerTest, NothingIsSampledBeforeTheFirstCommand) {
    AttachHandler();
    EXPECT_EQ(ReportsOver(3), 0u);
}

TEST_F(RuntimeDebuggerHandlerTest, SampleOnceGivesExactlyOneReportOnTheNextLateStep) {
    auto* handler = AttachHandler();
    // The command only raises the request flag; the report is built later, in the frame that
    // follows. The parameter has no effect on this command.
    handler->OnHandleEditorMessage(Command(ERemoteCommand::SampleOnce, "any parameter"));
    EXPECT_TRUE(RuntimeDebuggerHandler::SampleOnceRequested());
    EXPECT_EQ(ReportsOver(1), 1u) << "one report in the frame after the command";
    EXPECT_FALSE(RuntimeDebuggerHandler::SampleOnceRequested()) << "cleared by sampling, sent or not";
    EXPECT_EQ(ReportsOver(2), 0u) << "and none in later frames";
}

TEST_F(RuntimeDebuggerHandlerTest, SampleAutoRunsEveryFrameOnlyForTheExactWordOpen) {
    auto* handler = AttachHandler();
    // The "open" entries in between switch the flag back on, so that "Open", the empty word and
    // "open " are each seen to turn it off. The last entry starts from off and shows that "close"
    // does not turn it on.
    const struct {
        const char* param;
        bool on;
    } cases[] = {
        {"open", true},    // switches sampling on
        {"Open", false},   // other letter case: off
        {"open", true},    // on again
        {"", false},       // empty parameter: off
        {"open", true},    // on again
        {"open ", false},  // trailing space: off (ordinal)
        {"close", false},  // any other word: off
    };
    for (const auto& c : cases) {
        handler->OnHandleEditorMessage(Command(ERemoteCommand::SampleAuto, c.param));
        EXPECT_EQ(RuntimeDebuggerHandler::AutoSampleEnabled(), c.on) << '"' << c.param << '"';
        EXPECT_EQ(ReportsOver(3), c.on ? 3u : 0u) << "after SampleAuto \"" << c.param << '"';
    }
}

TEST_F(RuntimeDebuggerHandlerTest, EmptyJsonObjectSamplesOnce) {
    // The literal reading of the record: every field missing is CommandType 0.
    auto* handler = AttachHandler();
    handler->OnHandleEditorMessage(Raw("{}"));
    EXPECT_EQ(ReportsOver(2), 1u);
    // A missing field is accepted quietly, unlike a field of the wrong type, which the next test
    // expects to be refused with a warning.
    EXPECT_EQ(Log().Count(LogType::Warning), 0u);
}

TEST_F(RuntimeDebuggerHandlerTest, BadCommandsAreIgnoredWithAWarningAndChangeNoFlag) {
    auto* handler = AttachHandler();
    // Sampling is switched on first, so that a bad command which changed the flag would be
    // noticed. Two of the messages below carry "close" for this reason.
    handler->OnHandleEditorMessage(Command(ERemoteCommand::SampleAuto, "open"));
    // The last message is 65536 + 1 = 65537 spaces. It is no valid JSON either, but the expected
    // warning speaks of the size, so the length has to be checked before the text is parsed.
    const struct {
        engine::MessageEventArgs args;
        const char* warning;
    } cases[] = {
        {Command(static_cast<ERemoteCommand>(2)), "Ignored remote command : unknown CommandType 2"},
        {Command(static_cast<ERemoteCommand>(-1)), "Ignored remote command : unknown CommandType -1"},
        {Raw("not json"), "Ignored remote command : Remote command : not valid JSON"},
        {Raw(R"({"CommandType":"1","CommandParam":"close"})"),
         "Ignored remote command : Remote command : field CommandType is not a signed 32-bit integer"},
        {Raw("[1,\"close\"]"), "Ignored remote command : Remote command : not a JSON object"},
        {Raw(std::string(RemoteCommand::MaxBytes + 1, ' ')),
         "Ignored remote command : Remote command : 65537 bytes, more than the limit of 65536"},
    };
    for (const auto& c : cases) {
        // The log is emptied for each case because the whole list of warnings is compared, which
        // also catches a second, unexpected warning.
        Log().Clear();
        EXPECT_NO_THROW(handler->OnHandleEditorMessage(c.args)) << "nothing reaches the engine's callback";
        EXPECT_EQ(Log().Messages(LogType::Warning), std::vector<std::string>{c.warning});
        EXPECT_TRUE(RuntimeDebuggerHandler::AutoSampleEnabled()) << c.warning;
        EXPECT_FALSE(RuntimeDebuggerHandler::SampleOnceRequested()) << c.warning;
    }
    EXPECT_EQ(ReportsOver(1), 1u) << "sampling goes on as before";
}

TEST_F(RuntimeDebuggerHandlerTest, RegistersWhileAnyHandlerIsEnabled) {
    EXPECT_TRUE(CommandIdFree());
    auto* first = AttachHandler("First");
    EXPECT_FALSE(CommandIdFree()) << "enabling registered the command callback";
    auto* second = AttachHandler("Second");
    // The first handler is the one whose enabling claimed the id, and it goes first. The
    // registration must therefore hang on the number of enabled handlers and not on the one that
    // made it.
    first->SetEnabled(false);
    EXPECT_FALSE(CommandIdFree()) << "one handler is still enabled: it must keep hearing commands";
    second->SetEnabled(false);
    EXPECT_TRUE(CommandIdFree()) << "the last one disabled unregistered";
    first->SetEnabled(true);
    EXPECT_FALSE(CommandIdFree());
    // Only the first handler is enabled at this point, so destroying its object takes the number
    // of enabled handlers from one to none.
    engine::Object::Destroy(engine::Player::FindObjectsByName("First").at(0));
    EXPECT_TRUE(CommandIdFree()) << "destroying the object disables its handler";
}

TEST_F(RuntimeDebuggerHandlerTest, AHandlerLeftEnabledAcrossAResetCannotUnregisterALaterOne) {
    auto* before = AttachHandler("Before");
    RuntimeDebuggerHandler::Reset();
    EXPECT_TRUE(CommandIdFree()) << "the reset unregistered";
    auto* after = AttachHandler("After");
    // This handler was counted before the reset and the later one after it. If disabling it
    // lowered the new count from 1 to 0, the id would be released while the later handler is still
    // enabled.
    before->SetEnabled(false);
    EXPECT_FALSE(CommandIdFree()) << "the handler enabled after the reset must keep hearing commands";
    after->SetEnabled(false);
    EXPECT_TRUE(CommandIdFree()) << "the last handler counted since the reset unregisters";
    // Being left out of the count is not permanent: enabling starts a fresh count for this handler
    // and claims the id again.
    before->SetEnabled(true);
    EXPECT_FALSE(CommandIdFree()) << "enabled again, the old handler counts anew";
}

TEST_F(RuntimeDebuggerHandlerTest, AnotherOwnerOfTheCommandIdKeepsItsCallback) {
    auto& connection = engine::PlayerConnection::Instance();
    // The test takes the id before any handler exists, so the handler's own registration finds it
    // occupied.
    ASSERT_TRUE(
        connection.Register(RemoteDebuggerDefine::EditorSendToPlayerMessageID, [](const engine::MessageEventArgs&) {}));
    auto* handler = AttachHandler();
    handler->SetEnabled(false);
    EXPECT_FALSE(CommandIdFree()) << "the handler unregisters only what it registered";
    // The connection is a shared instance, so the test gives back the id it took.
    connection.Unregister(RemoteDebuggerDefine::EditorSendToPlayerMessageID);
}

TEST_F(RuntimeDebuggerHandlerTest, FlagsAreSharedAndSurviveDisabling) {
    auto* first = AttachHandler("First");
    auto* second = AttachHandler("Second");
    first->OnHandleEditorMessage(Command(ERemoteCommand::SampleOnce));
    EXPECT_EQ(ReportsOver(1), 1u) << "the first handler to run clears SampleOnce for both";

    first->OnHandleEditorMessage(Command(ERemoteCommand::SampleAuto, "open"));
    // Two handlers over two frames build 2 x 2 = 4 reports. Automatic sampling has no flag to use
    // up, so one handler does not silence the other as it does with SampleOnce.
    EXPECT_EQ(ReportsOver(2), 4u) << "each enabled handler sends every frame";

    // Automatic sampling is turned off first, or it would add its own reports to the counts below.
    first->OnHandleEditorMessage(Command(ERemoteCommand::SampleAuto, ""));
    first->SetEnabled(false);
    second->SetEnabled(false);
    // A disabled handler gets no messages from the connection, but a direct call still sets the
    // shared flag.
    second->OnHandleEditorMessage(Command(ERemoteCommand::SampleOnce));
    EXPECT_EQ(ReportsOver(2), 0u) << "no enabled handler: nothing is sent";
    EXPECT_TRUE(RuntimeDebuggerHandler::SampleOnceRequested()) << "the request waits";
    second->SetEnabled(true);
    EXPECT_EQ(ReportsOver(2), 1u) << "sent at the next late step of an enabled handler";
}

TEST_F(RuntimeDebuggerHandlerTest, TheLibraryResetClearsFlagsAndRegistration) {
    auto* handler = AttachHandler();
    handler->OnHandleEditorMessage(Command(ERemoteCommand::SampleAuto, "open"));
    handler->OnHandleEditorMessage(Command(ERemoteCommand::SampleOnce));
    // A frame with automatic sampling on raises SampleCount above 0, so the 0 expected after the
    // reset has to come from the reset.
    engine::Player::RunFrame();
    // Goes through the reset of the whole library instead of the handler's own Reset, to prove
    // that the one reaches the other.
    QelLifecycle::ResetForTests();
    EXPECT_FALSE(RuntimeDebuggerHandler::AutoSampleEnabled());
    EXPECT_FALSE(RuntimeDebuggerHandler::SampleOnceRequested());
    EXPECT_EQ(RuntimeDebuggerHandler::SampleCount(), 0u);
    EXPECT_TRUE(CommandIdFree());
}

TEST_F(RuntimeDebuggerHandlerTest, AnEditorOverTheSocketGetsOneReportPerCommandAndFrame) {
    using namespace std::chrono_literals;
    auto& player = engine::PlayerConnection::Instance();
    std::string error;
    // Port 0 lets the system pick a free port, which Port() then reports for the editor to connect
    // to.
    ASSERT_TRUE(player.Listen(0, &error)) << error;
    engine::EditorConnection editor;
    std::vector<DebugReport> reports;
    // The callback is in place before connecting, so no report can arrive without being stored.
    editor.Register(RemoteDebuggerDefine::PlayerSendToEditorMessageID, [&](const engine::MessageEventArgs& args) {
        reports.push_back(DebugReport::Deserialize(args.data));
    });
    ASSERT_TRUE(editor.Connect(player.Port(), &error)) << error;
    AttachHandler();
    QelAssets::CreatePackage("Shown");
    // The player takes in the connection during its frames, so the wait has to keep running them.
    ASSERT_TRUE(WaitUntil([&] { return player.IsConnected(); }, [] { engine::Player::RunFrame(); }));
    // Everything the editor has been sent so far, then the count.
    const auto drain = [&] {
        // Messages reach the callback while the editor polls. The loop ends when a poll of 200 ms
        // brings nothing, after which the number of stored reports can be taken as final.
        while (editor.Poll(200ms) > 0) {}
        return reports.size();
    };
    drain();
    reports.clear();

    ASSERT_TRUE(editor.Send(RemoteDebuggerDefine::EditorSendToPlayerMessageID, RemoteCommand::Serialize({0, ""})));
    ASSERT_TRUE(WaitUntil([] { return RuntimeDebuggerHandler::SampleCount() > 0; }, [] { engine::Player::RunFrame(); }))
        << "the command arrives through the player loop's poll";
    // These extra frames give a second report the chance to appear; without them, a count of one
    // would prove little.
    engine::Player::RunFrames(3);
    ASSERT_EQ(drain(), 1u) << "SampleOnce: exactly one report message";
    EXPECT_EQ(reports[0].DebuggerVersion, "2.3.3");
    ASSERT_EQ(reports[0].PackageDatas.size(), 1u);
    EXPECT_EQ(reports[0].PackageDatas[0].PackageName, "Shown");

    ASSERT_TRUE(editor.Send(RemoteDebuggerDefine::EditorSendToPlayerMessageID, RemoteCommand::Serialize({1, "open"})));
    ASSERT_TRUE(
        WaitUntil([] { return RuntimeDebuggerHandler::AutoSampleEnabled(); }, [] { engine::Player::RunFrame(); }));
    drain();  // the frame that took the command sampled already
    // Taken after the frames of the wait, which may already have sampled, so that the difference
    // covers just the three frames below.
    const auto sampled = RuntimeDebuggerHandler::SampleCount();
    reports.clear();
    // The next frame to run carries this number. If the count stands at 40 here, the three reports
    // must carry 41, 42 and 43.
    const int32_t firstFrame = engine::Time::FrameCount() + 1;
    engine::Player::RunFrames(3);
    ASSERT_EQ(RuntimeDebuggerHandler::SampleCount() - sampled, 3u);
    // The player has sent its reports by now, but the editor still has to poll them off the
    // socket, so the wait drives the editor and not the frames.
    ASSERT_TRUE(WaitUntil([&] { return reports.size() >= 3; }, [&] { editor.Poll(50ms); }));
    for (int32_t i = 0; i < 3; ++i)
        EXPECT_EQ(reports[static_cast<size_t>(i)].FrameCount, firstFrame + i) << "one report per frame, in order";
}

}  // namespace
}  // namespace qel::test
