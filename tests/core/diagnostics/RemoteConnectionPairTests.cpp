/*
 * Exercises the in-process pair of connections, where a Send on one end runs the callback
 * registered for that id on the other end before it returns. Both ends are singletons holding one
 * callback per id, so a test registers on one, sends from the opposite one and looks at what its
 * lambda recorded. The lambdas capture test locals by reference, so nothing may be sent to a
 * leftover registration once its test has returned.
 */
#include "core/diagnostics/RemoteEditorConnection.h"
#include "core/diagnostics/RemotePlayerConnection.h"
#include "tests/support/EngineFixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace qel::test {
namespace {

using engine::Guid;
using engine::MessageEventArgs;

// Two distinct non-empty ids are all the tests need; the digits themselves carry no meaning.
const Guid IdA = Guid::Parse("0123456789abcdef0123456789abcdef").value();
const Guid IdB = Guid::Parse("fedcba9876543210fedcba9876543210").value();

class RemoteConnectionPairTest : public EngineFixture {};

TEST_F(RemoteConnectionPairTest, EachEndDeliversSynchronouslyToTheOtherWithPlayerZero) {
    std::vector<std::string> seen;
    // Both ends register the same id, and the prefix in each entry tells which end was reached.
    RemotePlayerConnection::Instance().Register(IdA, [&](const MessageEventArgs& args) {
        seen.push_back("player " + std::string(args.data.begin(), args.data.end()) + " " +
                       std::to_string(args.playerId));
    });
    RemoteEditorConnection::Instance().Register(IdA, [&](const MessageEventArgs& args) {
        seen.push_back("editor " + std::string(args.data.begin(), args.data.end()) + " " +
                       std::to_string(args.playerId));
    });
    const std::vector<uint8_t> ping = {'p', 'i', 'n', 'g'};
    RemoteEditorConnection::Instance().Send(IdA, ping);
    // Comparing the whole list also shows that the sender's own callback for IdA stayed silent;
    // otherwise an "editor" entry would be here as well.
    EXPECT_EQ(seen, std::vector<std::string>{"player ping 0"}) << "delivered before Send returns";
    RemotePlayerConnection::Instance().Send(IdA, std::vector<uint8_t>{'o', 'k'});
    EXPECT_EQ(seen.back(), "editor ok 0");
    RemoteEditorConnection::Instance().Send(IdB, ping);  // nobody registered: nothing happens
    EXPECT_EQ(seen.size(), 2u);
}

TEST_F(RemoteConnectionPairTest, TheFirstCallbackOfAnIdStaysUntilUnregisteredOrInitialized) {
    auto& player = RemotePlayerConnection::Instance();
    int first = 0, second = 0;
    player.Register(IdA, [&](const MessageEventArgs&) { ++first; });
    player.Register(IdA, [&](const MessageEventArgs&) { ++second; });  // ignored
    player.Register(IdB, nullptr);                                     // nothing stored
    player.Register(IdB, [&](const MessageEventArgs&) { ++second; });
    // An empty payload is still a message and reaches the callback.
    RemoteEditorConnection::Instance().Send(IdA, {});
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 0) << "the second registration left the first in place";
    RemoteEditorConnection::Instance().Send(IdB, {});
    EXPECT_EQ(second, 1) << "a null callback does not hold the id";

    player.Unregister(IdA);
    RemoteEditorConnection::Instance().Send(IdA, {});
    EXPECT_EQ(first, 1);
    // Registered afresh so that Initialize has a callback to remove under IdA as well as the one
    // still held under IdB.
    player.Register(IdA, [&](const MessageEventArgs&) { ++first; });
    player.Initialize();
    RemoteEditorConnection::Instance().Send(IdA, {});
    RemoteEditorConnection::Instance().Send(IdB, {});
    // Both counters stood at 1 before Initialize. A surviving callback would lift the sum to 3, or
    // to 4 if both had survived.
    EXPECT_EQ(first + second, 2) << "Initialize removed every callback";
}

TEST_F(RemoteConnectionPairTest, AnEmptyIdIsRefusedOnBothEnds) {
    // A default-constructed Guid is the empty id. The lambdas below hold it by reference, so it
    // has to outlive the loop.
    const Guid empty;
    const std::vector<std::function<void()>> calls = {
        [&] { RemoteEditorConnection::Instance().Register(empty, [](const MessageEventArgs&) {}); },
        [&] { RemoteEditorConnection::Instance().Send(empty, {}); },
        [&] { RemotePlayerConnection::Instance().Register(empty, [](const MessageEventArgs&) {}); },
        [&] { RemotePlayerConnection::Instance().Send(empty, {}); },
    };
    for (size_t i = 0; i < calls.size(); ++i) {
        try {
            calls[i]();
            ADD_FAILURE() << "call " << i << " accepted an empty id";
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), "messageID is empty !") << "call " << i;
        }
    }
}

TEST_F(RemoteConnectionPairTest, ACallbackMayUnregisterItselfWhileItRuns) {
    // It runs from a copy: the stored one is destroyed by Unregister mid-call.
    auto& player = RemotePlayerConnection::Instance();
    const std::string captured = "still alive after unregistering";
    std::string seen;
    // captured is taken by value so that the string lives inside the callback object. Captured by
    // reference it would outlive Unregister anyway, and the test could no longer tell a running
    // copy from a destroyed original.
    player.Register(IdA, [&player, &seen, captured](const MessageEventArgs&) {
        player.Unregister(IdA);
        seen = captured;  // reads the capture after the stored callback is gone
    });
    RemoteEditorConnection::Instance().Send(IdA, {});
    EXPECT_EQ(seen, "still alive after unregistering");
    RemoteEditorConnection::Instance().Send(IdA, {});  // unregistered: a no-op
}

TEST_F(RemoteConnectionPairTest, TheLibraryResetEmptiesBothEnds) {
    int calls = 0;
    RemotePlayerConnection::Instance().Register(IdA, [&](const MessageEventArgs&) { ++calls; });
    RemoteEditorConnection::Instance().Register(IdA, [&](const MessageEventArgs&) { ++calls; });
    // Both ends hold a callback at this point, so a reset that missed one end would leave calls at
    // 1, and one that missed both at 2.
    QelLifecycle::ResetForTests();
    RemoteEditorConnection::Instance().Send(IdA, {});
    RemotePlayerConnection::Instance().Send(IdA, {});
    EXPECT_EQ(calls, 0);
}

}  // namespace
}  // namespace qel::test
