/*
 * Runs both ends of the editor channel in one process over real loopback sockets. The player's I/O
 * thread accepts one editor, reads frames and queues them; Poll, called directly or by RunFrame,
 * then runs the callbacks on the main thread. Tests that wait without running frames see what the
 * I/O thread did alone, and tests that run frames see the dispatch as well. EditorConnection plays
 * the well-behaved peer and RawSocket sends bytes no proper editor would. The channel is a
 * singleton, so callbacks that capture locals must not be called after those locals are gone.
 */
#include "engine/editor/EditorConnection.h"
#include "engine/editor/PlayerConnection.h"
#include "engine/runtime/Lifecycle.h"
#include "engine/runtime/Object.h"
#include "engine/runtime/Player.h"
#include "tests/support/EngineFixture.h"
#include "tests/support/WebWait.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace qel::test {
namespace {

using engine::EditorConnection;
using engine::Guid;
using engine::LogType;
using engine::MessageEventArgs;
using engine::PlayerConnection;
using namespace std::chrono_literals;

// The parsed ids are dereferenced unchecked during static setup, so each text must be valid hex.
const Guid ToEditor = *Guid::Parse("e34a5702dd353724aa315fb8011f08c3");
const Guid ToPlayer = *Guid::Parse("4d1926c9df5b052469a1c63448b7609a");
const Guid Other = *Guid::Parse("00000000000000000000000000000001");

// The step of 31 makes neighbouring bytes differ, and i >> 12 adds one for every 4096 bytes. With
// seed 1, byte 0 is 1 and byte 4096 is 2, so a lost or swapped block shows up where a pattern
// repeating every 256 bytes would hide it.
std::vector<uint8_t> Pattern(size_t size, uint8_t seed) {
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(seed + i * 31 + (i >> 12));
    return bytes;
}

// Lowest byte first, as the length field is sent: 40 becomes 28 00 00 00.
std::vector<uint8_t> Le32(uint32_t value) {
    return {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value >> 16),
            static_cast<uint8_t>(value >> 24)};
}

// A client that speaks no protocol: it writes what a test gives it and
// watches whether the player hangs up. Blocking; main thread.
class RawSocket {
public:
    explicit RawSocket(uint16_t port) {
        _fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // If no socket could be made, connect is skipped and Connected() stays false; the
        // constructor reports failure in no other way.
        _connected = _fd >= 0 && ::connect(_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    }
    ~RawSocket() { Close(); }
    // The object owns its descriptor. A copy would close the same number twice, and by then it
    // might belong to another socket.
    RawSocket(const RawSocket&) = delete;
    RawSocket& operator=(const RawSocket&) = delete;

    bool Connected() const { return _connected; }
    // One send may take only part of the data, so the loop goes on from where the last one
    // stopped. False means the connection failed, possibly after some bytes went out.
    bool Write(const std::vector<uint8_t>& bytes) {
        size_t written = 0;
        while (written < bytes.size()) {
            // With MSG_NOSIGNAL, writing to a peer that has closed gives an error here instead of
            // a SIGPIPE that would end the test process.
            const ssize_t sent = ::send(_fd, bytes.data() + written, bytes.size() - written, MSG_NOSIGNAL);
            if (sent <= 0) return false;
            written += static_cast<size_t>(sent);
        }
        return true;
    }
    void Close() {
        if (_fd >= 0) ::close(_fd);
        // Setting -1 makes a second Close harmless, which matters because the destructor calls it
        // again after a test has closed by hand.
        _fd = -1;
    }
    // True once bytes from the player wait to be read, within the limit.
    bool WaitReadable(std::chrono::milliseconds limit = 20s) {
        // Only waits and reads nothing, so the bytes stay in the socket. The test of a lost
        // connection depends on them being unread when it closes.
        pollfd entry{_fd, POLLIN, 0};
        return ::poll(&entry, 1, static_cast<int>(limit.count())) > 0;
    }
    // True once the player closed its end (end of stream or reset), within the limit.
    bool WaitClosedByPeer(std::chrono::milliseconds limit = 20s) {
        const auto until = std::chrono::steady_clock::now() + limit;
        uint8_t sink[4096];
        // Reads and discards what the player sends, since a close is seen only after the bytes
        // ahead of it. Polling in 50 ms steps lets the loop look at the deadline again.
        while (std::chrono::steady_clock::now() < until) {
            pollfd entry{_fd, POLLIN, 0};
            if (::poll(&entry, 1, 50) <= 0) continue;
            const ssize_t got = ::recv(_fd, sink, sizeof sink, 0);
            // Zero is an orderly end of stream. Errors such as a reset count as closed too, while
            // EINTR and EAGAIN only mean trying again.
            if (got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN)) return true;
        }
        return false;
    }

private:
    int _fd = -1;
    bool _connected = false;
};

class PlayerConnectionTest : public EngineFixture {
protected:
    static PlayerConnection& Channel() { return PlayerConnection::Instance(); }

    // Asking for port 0 keeps tests from clashing over a fixed port; the real number is read back
    // from Port().
    uint16_t Listen() {
        std::string error;
        EXPECT_TRUE(Channel().Listen(0, &error)) << error;
        EXPECT_NE(Channel().Port(), 0) << "port 0 picks a free port and Port() tells which";
        return Channel().Port();
    }
    // Runs player frames (which poll the channel) until `done` holds.
    template <typename Done>
    static bool RunFramesUntil(Done done) {
        // Hands RunFrame to WaitUntil as the step to repeat while waiting, so callbacks may run
        // during the wait. Tests that need messages to stay queued call WaitUntil without it.
        return WaitUntil(done, [] { engine::Player::RunFrame(); });
    }
    // Connects `editor` and waits until the player has taken it.
    void Attach(EditorConnection& editor) {
        std::string error;
        // Connect can succeed before the player has accepted, because the kernel completes the
        // handshake. That is why the next line still waits for IsConnected().
        ASSERT_TRUE(editor.Connect(Channel().Port(), &error)) << error;
        ASSERT_TRUE(RunFramesUntil([] { return Channel().IsConnected(); })) << "the player accepts the editor";
    }
    // A small message from the editor reaches the player's callback: the channel works end to end.
    void ExpectEditorReachesPlayer(EditorConnection& editor, const char* why) {
        int got = 0;
        // Register keeps the first callback for an id, so an old one has to go before this one can
        // take its place.
        Channel().Unregister(Other);
        // An intact payload adds 1 and a damaged one 100, so got is 1 only when exactly one
        // message arrived and it was right.
        Channel().Register(Other, [&](const MessageEventArgs& args) { got += args.data == Pattern(5, 9) ? 1 : 100; });
        ASSERT_TRUE(editor.Send(Other, Pattern(5, 9))) << why << ": " << editor.LastError();
        EXPECT_TRUE(RunFramesUntil([&] { return got > 0; })) << why;
        EXPECT_EQ(got, 1) << why << ": the payload arrives intact";
        // The callback holds a reference to the local variable got, so it must be removed before
        // the function returns.
        Channel().Unregister(Other);
    }
};

TEST_F(PlayerConnectionTest, MessagesRoundTripBothWaysOverTheLoopbackSocket) {
    Listen();
    EditorConnection editor;
    Attach(editor);
    const auto mainThread = std::this_thread::get_id();

    std::vector<MessageEventArgs> atPlayer;
    bool offMainThread = false;
    ASSERT_TRUE(Channel().Register(ToPlayer, [&](const MessageEventArgs& args) {
        // Collected with |= so that one call on a wrong thread is remembered whatever the later
        // calls do. It is checked once at the end.
        offMainThread |= std::this_thread::get_id() != mainThread;
        atPlayer.push_back(args);
    }));
    std::vector<MessageEventArgs> atEditor;
    ASSERT_TRUE(editor.Register(ToEditor, [&](const MessageEventArgs& args) { atEditor.push_back(args); }));

    // Sizes: an empty payload (the frame is the id alone), one byte, and a
    // report-sized one that spans many socket reads and writes.
    for (const size_t size : {size_t{0}, size_t{1}, size_t{3} * 1024 * 1024 + 17}) {
        atPlayer.clear();
        atEditor.clear();
        // Seed 1 is used on the way up and seed 2 on the way down, so one direction's bytes cannot
        // pass for the other's.
        const auto up = Pattern(size, 1);
        ASSERT_TRUE(editor.Send(ToPlayer, up)) << editor.LastError();
        // Received, but no callback runs until Poll: the I/O thread only queues.
        ASSERT_TRUE(WaitUntil([] { return Channel().ReceivedMessages() == 1; })) << "size " << size;
        EXPECT_TRUE(atPlayer.empty()) << "a callback ran outside Poll (size " << size << ")";
        PlayerConnection::Poll();
        ASSERT_EQ(atPlayer.size(), 1u) << "size " << size;
        EXPECT_EQ(atPlayer[0].data, up) << "editor to player, size " << size;
        EXPECT_EQ(atPlayer[0].playerId, 0);

        const auto down = Pattern(size, 2);
        ASSERT_TRUE(Channel().Send(ToEditor, down)) << "size " << size;
        // Up to 2000 polls of 10 ms give about 20 seconds at most. The loop ends early if the
        // editor loses its connection, so a failure does not wait out the full time.
        for (int i = 0; i < 2000 && atEditor.empty() && editor.IsConnected(); ++i) editor.Poll(10ms);
        ASSERT_EQ(atEditor.size(), 1u) << "player to editor, size " << size << ": " << editor.LastError();
        EXPECT_EQ(atEditor[0].data, down) << "player to editor, size " << size;
    }
    EXPECT_FALSE(offMainThread) << "player callbacks run on the main thread only";
    EXPECT_EQ(Channel().DroppedMessages(), 0u);
}

TEST_F(PlayerConnectionTest, PlayerLoopPollsTheChannelBeforeTheComponentsUpdate) {
    Listen();
    EditorConnection editor;
    Attach(editor);
    int messages = 0;
    Channel().Register(ToPlayer, [&](const MessageEventArgs&) { ++messages; });
    // Copies the message count at each Update. The start value of -1 tells "never updated" from 0,
    // which would mean that Update ran before the channel was polled.
    struct Probe : engine::Component {
        int* messages;
        int seen = -1;
        explicit Probe(int* m) : messages(m) {}
        void Update() override { seen = *messages; }
    };
    auto* probe = engine::GameObject::Create("Probe")->AddComponent<Probe>(&messages);

    ASSERT_TRUE(editor.Send(ToPlayer, Pattern(4, 0)));
    // The message must be in the queue before the single frame runs. Without the wait the frame
    // might find nothing, and the test would fail by timing alone.
    ASSERT_TRUE(WaitUntil([] { return Channel().ReceivedMessages() == 1; }));
    engine::Player::RunFrame();
    EXPECT_EQ(messages, 1) << "RunFrame polls the channel";
    EXPECT_EQ(probe->seen, 1) << "a command sent before the frame is handled before that frame's updates";
}

TEST_F(PlayerConnectionTest, RegisterKeepsTheFirstCallbackAndUnregisterStopsDelivery) {
    Listen();
    EditorConnection editor;
    Attach(editor);
    std::vector<std::string> calls;
    EXPECT_TRUE(Channel().Register(ToPlayer, [&](const MessageEventArgs&) { calls.push_back("first"); }));
    EXPECT_FALSE(Channel().Register(ToPlayer, [&](const MessageEventArgs&) { calls.push_back("second"); }))
        << "a second callback for the same id is refused";

    // An empty payload is enough here, because only the arrival and the choice of callback matter.
    ASSERT_TRUE(editor.Send(ToPlayer, {}));
    ASSERT_TRUE(RunFramesUntil([&] { return !calls.empty(); }));
    EXPECT_EQ(calls, std::vector<std::string>{"first"}) << "the first callback stays";

    Channel().Unregister(ToPlayer);
    Channel().Unregister(ToPlayer);  // unregistering an unknown id is harmless
    calls.clear();
    ASSERT_TRUE(editor.Send(ToPlayer, {}));
    // Waits without running frames, so the message is known to be queued before the one Poll whose
    // effect is checked.
    ASSERT_TRUE(WaitUntil([] { return Channel().ReceivedMessages() == 1; }));
    PlayerConnection::Poll();
    EXPECT_TRUE(calls.empty()) << "an unregistered id reaches no callback";
    EXPECT_EQ(Channel().ReceivedMessages(), 0u) << "a frame nobody listens to is consumed, not kept";

    EXPECT_TRUE(Channel().Register(ToPlayer, [&](const MessageEventArgs&) { calls.push_back("third"); }))
        << "after Unregister the id is free again";
}

TEST_F(PlayerConnectionTest, EmptyMessageIdIsMisuseOnBothEnds) {
    Listen();
    EditorConnection editor;
    // An editor is attached so that the empty id is the only thing wrong; without one, the
    // player's Send would just return false.
    Attach(editor);
    const auto expectThrows = [](auto&& call, const char* what) {
        // Returning normally is recorded as a failure. An exception of another type is not caught
        // here and fails the test through the framework.
        try {
            call();
            ADD_FAILURE() << what << " should throw";
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), "messageID is empty !") << what;
        }
    };
    expectThrows([] { Channel().Register(Guid{}, [](const MessageEventArgs&) {}); }, "player Register");
    expectThrows([] { Channel().Send(Guid{}, {}); }, "player Send");
    expectThrows([&] { editor.Register(Guid{}, [](const MessageEventArgs&) {}); }, "editor Register");
    expectThrows([&] { editor.Send(Guid{}, {}); }, "editor Send");
}

TEST_F(PlayerConnectionTest, ThrowingCallbackIsLoggedAndTheOthersStillRun) {
    Listen();
    EditorConnection editor;
    Attach(editor);
    std::vector<std::string> calls;
    // One callback fails in two ways, chosen by the payload: an empty one throws a std::exception,
    // any other throws an int. The two are logged differently.
    Channel().Register(ToPlayer, [&](const MessageEventArgs& args) {
        calls.push_back("throws");
        if (args.data.empty()) throw std::runtime_error("command handler failed");
        throw 42;  // not a std::exception
    });
    Channel().Register(Other, [&](const MessageEventArgs&) { calls.push_back("other"); });

    // One frame each, in this order, all handled in one Poll.
    ASSERT_TRUE(editor.Send(ToPlayer, {}));
    ASSERT_TRUE(editor.Send(Other, {}));
    ASSERT_TRUE(editor.Send(ToPlayer, Pattern(1, 0)));
    ASSERT_TRUE(editor.Send(Other, {}));
    // All four messages must be waiting first, so that a single Poll has to carry on past both
    // throws.
    ASSERT_TRUE(WaitUntil([] { return Channel().ReceivedMessages() == 4; }));
    PlayerConnection::Poll();
    EXPECT_EQ(calls, (std::vector<std::string>{"throws", "other", "throws", "other"}))
        << "every frame is dispatched, in arrival order, past the throwing callback";
    EXPECT_TRUE(Log().Contains(LogType::Exception, "command handler failed")) << "a std::exception is logged";
    EXPECT_EQ(Log().Count(LogType::Error), 1u) << "anything else thrown is logged as an error";
    ExpectEditorReachesPlayer(editor, "the channel still works after the throws");
}

TEST_F(PlayerConnectionTest, HostileOrBrokenFramesCloseThatEditorAndTheNextOneIsAccepted) {
    struct Case {
        // Bytes the raw client writes as they are, with no encoder between them and the player.
        std::vector<uint8_t> bytes;
        // When false, the client keeps its end open and the player has to be the one that hangs
        // up.
        bool hangUp;          // the raw client closes after writing
        int delivered;        // sound frames ahead of the fault that still reach the callback
        const char* warning;  // logged by the player
        const char* why;
    };
    // Puts the frame together by hand from the length, the id and the payload, so what the player
    // reads here does not come from the engine's own encoder.
    auto frame = [](const Guid& id, const std::vector<uint8_t>& payload) {
        // Sized first: growing the 4-byte length vector trips g++ 12's bounds warning at -O3.
        const auto length = Le32(static_cast<uint32_t>(16 + payload.size()));
        std::vector<uint8_t> bytes(length.size() + id.Bytes.size() + payload.size());
        auto out = std::copy(length.begin(), length.end(), bytes.begin());
        out = std::copy(id.Bytes.begin(), id.Bytes.end(), out);
        std::copy(payload.begin(), payload.end(), out);
        return bytes;
    };
    auto concat = [](std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    auto truncated = frame(ToPlayer, Pattern(100, 3));
    // The whole frame is 4 + 16 + 100 = 120 bytes. Cutting it to 30 leaves the length, the id and
    // 10 bytes of payload, which gives the "30 of 120" in the warning.
    truncated.resize(30);
    // Read as a little-endian length, "GET " is 0x20544547, or 542393671. Less the 16 id bytes
    // that is the 542393655 in the expected warning.
    const std::string http = "GET / HTTP/1.1\r\nHost: localhost\r\n\r\n";
    // The warnings come in two sorts. When the length itself is bad, the player closes the
    // connection and names the bound that was broken. When the client leaves early, the player
    // tells how far the frame got: a length of 40 makes a frame of 44 bytes with its length field,
    // hence "4 of 44".
    const std::vector<Case> cases = {
        {Le32(0xFFFFFFFFu), false, 0,
         "Editor connection closed: frame of 4294967279 payload bytes exceeds the limit of 67108864",
         "a huge length is refused on its own, before any body byte is read"},
        {Le32(16 + PlayerConnection::MaxMessageBytes + 1), false, 0,
         "Editor connection closed: frame of 67108865 payload bytes exceeds the limit of 67108864",
         "one byte over the message bound"},
        {Le32(3), false, 0, "Editor connection closed: frame length 3 is shorter than its 16-byte message id",
         "a length too short for the id"},
        {{http.begin(), http.end()},
         false,
         0,
         "Editor connection closed: frame of 542393655 payload bytes exceeds the limit of 67108864",
         "an HTTP client poking the port reads as a huge length"},
        {concat(frame(ToPlayer, Pattern(8, 1)), Le32(2)), false, 1,
         "Editor connection closed: frame length 2 is shorter than its 16-byte message id",
         "a sound frame ahead of garbage is still delivered"},
        {truncated, true, 0, "Editor disconnected in the middle of a frame: 30 of 120 bytes read",
         "the editor left mid-payload"},
        {Le32(40), true, 0, "Editor disconnected in the middle of a frame: 4 of 44 bytes read",
         "the editor left right after the length"},
        {{0x10, 0x00},
         true,
         0,
         "Editor disconnected in the middle of a frame: 2 of its 4 length bytes read",
         "the editor left inside the length"},
    };
    Listen();
    int delivered = 0;
    // The sum is 1 for one intact sound frame. A damaged or unexpected one adds 100 and cannot
    // match either expected count.
    Channel().Register(ToPlayer,
                       [&](const MessageEventArgs& args) { delivered += args.data == Pattern(8, 1) ? 1 : 100; });
    for (const auto& c : cases) {
        Log().Clear();
        delivered = 0;
        {
            RawSocket raw(Channel().Port());
            ASSERT_TRUE(raw.Connected()) << c.why;
            // Waits for the player to accept before writing, because some cases hang up at once
            // and the wait might otherwise miss the short connection.
            ASSERT_TRUE(RunFramesUntil([] { return Channel().IsConnected(); })) << c.why;
            ASSERT_TRUE(raw.Write(c.bytes)) << c.why;
            if (c.hangUp) raw.Close();
            else EXPECT_TRUE(raw.WaitClosedByPeer()) << "the player hangs up: " << c.why;
            // The I/O thread notices the close in its own time, so frames are run until it has,
            // before the log is read.
            EXPECT_TRUE(RunFramesUntil([] { return !Channel().IsConnected(); })) << c.why;
        }
        engine::Player::RunFrame();  // the notes of the closing are logged by the next poll
        EXPECT_TRUE(Log().Contains(LogType::Warning, c.warning))
            << c.why << "; logged: " << ::testing::PrintToString(Log().Messages(LogType::Warning));
        EXPECT_EQ(delivered, c.delivered) << c.why;

        // Each fault may cost only its own connection: a proper editor must be able to connect and
        // be heard right after it.
        EditorConnection next;
        Attach(next);
        ExpectEditorReachesPlayer(next, c.why);
        next.Disconnect();
        // The player holds one editor at a time, so this one must be gone before the next case
        // opens its raw socket.
        ASSERT_TRUE(RunFramesUntil([] { return !Channel().IsConnected(); })) << c.why;
    }
}

TEST_F(PlayerConnectionTest, OneEditorAtATimeAndANewOneAfterTheLastLeft) {
    Listen();
    EditorConnection first;
    Attach(first);

    EditorConnection second;
    // From here the loop alternates between polling the refused editor and running player frames
    // until the hang-up is seen. It would also stop if a message arrived, and the check after it
    // then fails.
    ASSERT_TRUE(second.Connect(Channel().Port())) << "the kernel completes the handshake; the player then refuses";
    while (second.IsConnected() && second.Poll(50ms) == 0 && second.IsConnected()) engine::Player::RunFrame();
    EXPECT_FALSE(second.IsConnected()) << "a second editor is closed while one is connected";
    // The refusal is noted on the I/O thread and written to the log by a later poll, so one more
    // frame runs before the log is searched.
    engine::Player::RunFrame();
    EXPECT_TRUE(Log().Contains(LogType::Warning, "Editor connection refused: another editor is connected"));
    EXPECT_TRUE(Channel().IsConnected());
    ExpectEditorReachesPlayer(first, "the editor already connected keeps working");

    first.Disconnect();
    ASSERT_TRUE(RunFramesUntil([] { return !Channel().IsConnected(); }));
    engine::Player::RunFrame();  // the I/O thread may have noted it after that frame's poll
    EXPECT_TRUE(Log().Contains(LogType::Log, "Editor disconnected"));
    EXPECT_FALSE(Channel().Send(ToEditor, Pattern(3, 0))) << "with the editor gone there is nobody to send to";

    EditorConnection third;
    Attach(third);
    ExpectEditorReachesPlayer(third, "a new editor after the previous one left");
}

TEST_F(PlayerConnectionTest, APeerGoneMidWriteIsAnErrorNeverASignal) {
    // SIGPIPE is left at its default here, which ends the process: writing
    // to a closed socket must come back as an error on both ends.
    Listen();
    {
        RawSocket raw(Channel().Port());
        ASSERT_TRUE(raw.Connected());
        // Waits without frames on purpose or not at all the same: accepting is the I/O thread's
        // work and needs no Poll.
        ASSERT_TRUE(WaitUntil([] { return Channel().IsConnected(); }));
        const auto report = Pattern(3 * 1024 * 1024, 1);
        // Two reports of 3 MiB give the player far more to write than a client that reads nothing
        // takes in at once, so bytes are still on their way when the client closes.
        ASSERT_TRUE(Channel().Send(ToEditor, report));
        ASSERT_TRUE(Channel().Send(ToEditor, report));
        // Closed with the player's bytes unread, the socket resets and the
        // player's next write fails; closed before any arrived, it would
        // only end the stream, which is no error.
        ASSERT_TRUE(raw.WaitReadable());
        raw.Close();
        // Keeps offering reports so that the player has something to write after the close. The
        // result of Send is ignored, since it turns false once the connection is gone and
        // IsConnected() ends the wait.
        EXPECT_TRUE(RunFramesUntil([&] {
            (void)Channel().Send(ToEditor, report);
            return !Channel().IsConnected();
        }));
    }
    engine::Player::RunFrame();
    const auto warnings = Log().Messages(LogType::Warning);
    EXPECT_TRUE(std::any_of(warnings.begin(), warnings.end(), [](const std::string& w) {
        // Only the start of the warning is compared, because the system's error text after it can
        // differ.
        return w.rfind("Editor connection lost: ", 0) == 0;
    })) << ::testing::PrintToString(warnings);

    EditorConnection editor;
    Attach(editor);
    Channel().Close();
    bool failed = false;
    // The first sends may succeed, since the kernel buffers data before it learns that the peer
    // has closed. Up to 100 messages of 1 MiB are tried until one fails.
    for (int i = 0; i < 100 && !failed; ++i) failed = !editor.Send(ToPlayer, Pattern(1024 * 1024, 2));
    EXPECT_TRUE(failed) << "sending to a player that closed fails";
    EXPECT_FALSE(editor.IsConnected());
    EXPECT_EQ(editor.LastError().rfind("Connection lost: ", 0), 0u) << editor.LastError();
}

TEST_F(PlayerConnectionTest, SendWithoutAnEditorReturnsFalse) {
    EXPECT_FALSE(Channel().Send(ToEditor, Pattern(3, 0))) << "not listening";
    Listen();
    EXPECT_FALSE(Channel().Send(ToEditor, Pattern(3, 0))) << "listening, nobody connected";
    // Send must look for an editor before it queues. A report kept for nobody would otherwise
    // reach the next editor that connects.
    EXPECT_EQ(Channel().QueuedMessages(), 0u) << "nothing is queued for nobody";
    EXPECT_EQ(Channel().DroppedMessages(), 0u) << "a refused send is not a queue drop";

    EditorConnection editor;
    // The same rule at the other end: sending unconnected returns false with a reason in
    // LastError() and does not throw.
    EXPECT_FALSE(editor.Send(ToPlayer, {})) << "an editor that never connected";
    EXPECT_FALSE(editor.LastError().empty());
    std::string error;
    EXPECT_FALSE(editor.Connect(1, &error)) << "nothing listens on port 1";
    EXPECT_NE(error.find("Cannot connect to 127.0.0.1:1"), std::string::npos) << error;
}

TEST_F(PlayerConnectionTest, AnEditorThatNeverReadsKeepsTheQueueBounded) {
    Listen();
    EditorConnection editor;
    Attach(editor);  // and never polled: the socket buffers fill, then the queue

    // Report-sized frames, far more than the socket buffers hold: each Send
    // must still return (never waits for the editor) and, for the same id,
    // replace the oldest queued report rather than fail.
    const auto report = Pattern(3 * 1024 * 1024, 5);
    // Forty reports of 3 MiB are 120 MiB in all, offered while the editor reads nothing.
    constexpr int Reports = 40;
    for (int i = 0; i < Reports; ++i) {
        EXPECT_TRUE(Channel().Send(ToEditor, report)) << "report " << i << " replaces an older one";
        EXPECT_LE(Channel().QueuedMessages(), PlayerConnection::MaxQueuedMessages) << "report " << i;
    }
    EXPECT_EQ(Channel().QueuedMessages(), PlayerConnection::MaxQueuedMessages)
        << "the editor reads nothing, so the queue stays full";
    // Kept for the next part, where the count must grow by exactly one.
    const uint64_t dropped = Channel().DroppedMessages();
    EXPECT_GT(dropped, 0u) << "old reports were dropped for new ones";
    EXPECT_LE(dropped, uint64_t{Reports}) << "each drop stands for one frame";

    // Making room means dropping an older message of the same id. The queue holds only ToEditor
    // reports, so a message with another id finds nothing to replace and is itself the one
    // dropped.
    EXPECT_FALSE(Channel().Send(Other, Pattern(10, 0))) << "a full queue of other messages refuses a new one";
    EXPECT_EQ(Channel().DroppedMessages(), dropped + 1) << "and counts it";
    EXPECT_EQ(Channel().QueuedMessages(), PlayerConnection::MaxQueuedMessages);
}

TEST_F(PlayerConnectionTest, QueuedBytesAreBoundedAndOversizedPayloadsRefused) {
    Listen();
    EditorConnection editor;
    Attach(editor);  // never polled

    // Two largest messages fill the byte bound exactly; the frame the I/O
    // thread has started counts until its last byte is out, which it never is.
    std::vector<uint8_t> big(PlayerConnection::MaxMessageBytes + 1, 0x42);
    const std::span<const uint8_t> largest(big.data(), PlayerConnection::MaxMessageBytes);
    // The sums in this test hold only while two of the largest messages fill the byte bound
    // exactly. If either constant changes, the build stops here.
    static_assert(2 * PlayerConnection::MaxMessageBytes == PlayerConnection::MaxQueuedBytes);
    EXPECT_TRUE(Channel().Send(ToEditor, largest));
    EXPECT_TRUE(Channel().Send(ToEditor, largest));
    EXPECT_EQ(Channel().DroppedMessages(), 0u);
    EXPECT_TRUE(Channel().Send(ToEditor, largest)) << "the byte bound is reached: an older same-id frame makes room";
    EXPECT_EQ(Channel().DroppedMessages(), 1u);
    EXPECT_LE(Channel().QueuedMessages(), 2u);
    // No byte is free and nothing of this id is queued, so even a one-byte message is refused. It
    // counts as the second drop.
    EXPECT_FALSE(Channel().Send(Other, Pattern(1, 0))) << "one byte more does not fit, and no frame of its id";
    EXPECT_EQ(Channel().DroppedMessages(), 2u);

    EXPECT_FALSE(Channel().Send(ToEditor, big)) << "a payload above MaxMessageBytes is never queued";
    EXPECT_TRUE(Log().Contains(LogType::Warning,
                               "Editor message of 67108865 bytes exceeds the limit of 67108864 bytes: not sent"));
    EXPECT_EQ(Channel().DroppedMessages(), 2u) << "an oversized payload is refused, not a queue drop";
    EXPECT_FALSE(editor.Send(ToPlayer, big)) << "the editor end keeps the same bound";
    // The size is checked before the first byte is written. Stopping halfway through a frame would
    // leave the player waiting for the rest.
    EXPECT_TRUE(editor.IsConnected()) << "refusing before writing leaves the stream in step";
}

TEST_F(PlayerConnectionTest, AFloodingEditorIsCutOffAtTheReceiveBound) {
    Listen();
    EditorConnection editor;
    Attach(editor);
    int calls = 0;
    Channel().Register(ToPlayer, [&](const MessageEventArgs&) { ++calls; });
    // The hundred beyond the bound are the ones expected to be dropped, and the same number
    // appears in the warning text.
    constexpr size_t Sent = PlayerConnection::MaxReceivedMessages + 100;
    for (size_t i = 0; i < Sent; ++i) ASSERT_TRUE(editor.Send(ToPlayer, Pattern(16, 0)));
    // No frame runs meanwhile: everything the I/O thread reads waits for Poll.
    ASSERT_TRUE(WaitUntil([] { return Channel().ReceivedMessages() + Channel().DroppedReceivedMessages() == Sent; }))
        << "every frame is read, kept or dropped";
    EXPECT_EQ(Channel().ReceivedMessages(), PlayerConnection::MaxReceivedMessages) << "kept up to the bound";
    PlayerConnection::Poll();
    // One Poll hands over the whole queue, and the callback runs for kept messages only.
    EXPECT_EQ(calls, static_cast<int>(PlayerConnection::MaxReceivedMessages));
    EXPECT_TRUE(Log().Contains(LogType::Warning, "100 editor messages dropped: the receive queue is full"));
    ExpectEditorReachesPlayer(editor, "the channel goes on after the drops");
}

TEST_F(PlayerConnectionTest, ShutdownStopsTheChannelAndTheTestResetLeavesItUsable) {
    Listen();
    EditorConnection editor;
    Attach(editor);
    int calls = 0;
    Channel().Register(ToPlayer, [&](const MessageEventArgs&) { ++calls; });

    engine::Lifecycle::ResetForTests();
    EXPECT_EQ(Channel().Port(), 0) << "no longer listening";
    EXPECT_FALSE(Channel().IsConnected());
    // Returns 0 because no message came. The call is needed all the same, since the editor learns
    // of the hang-up while polling.
    EXPECT_EQ(editor.Poll(5s), 0);
    EXPECT_FALSE(editor.IsConnected()) << "the editor sees the player hang up";
    // Register refuses an id that already has a callback, so true here shows that the reset
    // cleared the old one.
    EXPECT_TRUE(Channel().Register(ToPlayer, [&](const MessageEventArgs&) { ++calls; })) << "callbacks were forgotten";

    Listen();
    // The same editor object connects again, which shows that a lost connection does not use it
    // up.
    Attach(editor);
    ASSERT_TRUE(editor.Send(ToPlayer, {}));
    // Exactly one call is expected: the callback registered before the reset would add a second if
    // it were still there.
    EXPECT_TRUE(RunFramesUntil([&] { return calls == 1; })) << "listening again after the reset works";
}

size_t OpenDescriptors() {
    size_t count = 0;
    // Walking the directory opens a descriptor of its own, which is counted too. It is open during
    // each count, so it cancels out when two results are compared.
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
    return count;
}

TEST_F(PlayerConnectionTest, ConnectCyclesLeaveNoDescriptorsBehind) {
    // Taken before the first Listen, so the listening socket and whatever else the channel opens
    // must be given back too.
    const size_t before = OpenDescriptors();
    for (int round = 0; round < 3; ++round) {
        Listen();
        {
            EditorConnection editor;
            Attach(editor);
            // Every round goes through four ways for a connection to end: refused while another is
            // connected, closed by the editor, closed by the player for a bad length, and still
            // open when the channel closes.
            EditorConnection refused;  // while one is connected
            ASSERT_TRUE(refused.Connect(Channel().Port()));
            while (refused.IsConnected() && refused.Poll(50ms) == 0 && refused.IsConnected())
                engine::Player::RunFrame();
            editor.Disconnect();
            ASSERT_TRUE(RunFramesUntil([] { return !Channel().IsConnected(); })) << "round " << round;
        }
        {
            RawSocket raw(Channel().Port());  // closed by the player for a bad length
            ASSERT_TRUE(RunFramesUntil([] { return Channel().IsConnected(); })) << "round " << round;
            ASSERT_TRUE(raw.Write(Le32(3)));
            ASSERT_TRUE(raw.WaitClosedByPeer()) << "round " << round;
        }
        EditorConnection leftOpen;  // still connected when the player closes
        Attach(leftOpen);
        // Closes the listener along with the open connection, and the next round listens anew. The
        // editor's own socket goes when leftOpen leaves its scope at the end of the round.
        Channel().Close();
    }
    EXPECT_EQ(OpenDescriptors(), before) << "listening, accepting, refusing and closing give back every socket";
}

// A host that exits without the engine shutdown: the world, built before the
// channel, is freed after it, and a live component unregisters from the
// channel in its OnDisable. A fresh process, so this test alone decides
// which of the two came first.
TEST(PlayerConnectionExitTest, AComponentFreedAtExitCanStillUnregister) {
    // The threadsafe style starts the test binary afresh for the child, so singletons used by
    // other tests in this process are not already built there.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Handler : engine::Component {
        void OnEnable() override {
            // Adding the component leads here, after the object was created, so this is where the
            // channel comes into being in the child: later than the world, as the test needs.
            PlayerConnection::Instance().Register(ToPlayer, [](const MessageEventArgs&) {});
        }
        void OnDisable() override { PlayerConnection::Instance().Unregister(ToPlayer); }
    };
    // Exit code 2 means Listen failed and 0 means that exit ran through. A crash while statics are
    // freed ends the child in some other way and fails the check. The empty pattern accepts any
    // error output.
    EXPECT_EXIT(
        {
            engine::GameObject::Create("Handler")->AddComponent<Handler>();
            std::string error;
            if (!PlayerConnection::Instance().Listen(0, &error)) std::exit(2);  // the I/O thread runs at exit too
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "")
        << "the channel is still usable while static objects are freed";
}

}  // namespace
}  // namespace qel::test
