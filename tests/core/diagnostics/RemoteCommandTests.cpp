/*
 * Checks that a command record survives the trip into JSON bytes and back, and that both decoding
 * forms agree on what they refuse. Encoded bytes are compared whole, so key order and the absence
 * of spaces are pinned too. TryDeserialize answers a refusal with an empty optional and, if given
 * a slot, a reason; Deserialize throws std::invalid_argument with that same reason. The final test
 * pins the two message ids and the version string.
 */
#include "core/diagnostics/RemoteCommand.h"
#include "core/diagnostics/RemoteDebuggerDefine.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace qel::test {
namespace {

// Copies byte for byte with no decoding, so comparisons also hold for control bytes and invalid
// UTF-8.
std::string Text(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }
std::vector<uint8_t> Bytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

TEST(RemoteCommandTest, SerializesBothFieldsInOrderAndReadsThemBack) {
    const RemoteCommand command{static_cast<int32_t>(ERemoteCommand::SampleAuto), "open"};
    const auto bytes = RemoteCommand::Serialize(command);
    EXPECT_EQ(Text(bytes), R"({"CommandType":1,"CommandParam":"open"})");
    const auto back = RemoteCommand::Deserialize(bytes);
    EXPECT_EQ(back.CommandType, 1);
    EXPECT_EQ(back.CommandParam, "open");
    // Bad UTF-8 from a caller still makes a readable command.
    const auto odd = RemoteCommand::Serialize({-5, "o\xC3pen"});
    // 0xC3 opens a two-byte sequence, but the p after it is no continuation byte. Only that one
    // byte is replaced, by U+FFFD (EF BF BD), and "pen" survives.
    EXPECT_EQ(Text(odd), "{\"CommandType\":-5,\"CommandParam\":\"o\xEF\xBF\xBDpen\"}");
    EXPECT_EQ(RemoteCommand::Deserialize(odd).CommandType, -5);
}

TEST(RemoteCommandTest, AcceptsWhatTheEngineJsonWouldAccept) {
    const struct {
        const char* text;
        int32_t type;
        const char* param;
    } cases[] = {
        {"{}", 0, ""},                                                  // every field missing: SampleOnce
        {R"({"CommandParam":"open"})", 0, "open"},                      // type missing
        {R"({"CommandType":1})", 1, ""},                                // parameter missing
        {R"( {"CommandType":2,"CommandParam":"x"} )", 2, "x"},          // an unknown type is the handler's to judge
        {R"({"CommandType":-2147483648,"Other":[1]})", INT32_MIN, ""},  // lowest int32; unknown key skipped
    };
    for (const auto& c : cases) {
        std::string error;
        const auto command = RemoteCommand::TryDeserialize(Bytes(c.text), &error);
        // Must be an ASSERT: the next lines dereference the optional, which is undefined when it
        // is empty.
        ASSERT_TRUE(command.has_value()) << c.text << ": " << error;
        EXPECT_EQ(command->CommandType, c.type) << c.text;
        EXPECT_EQ(command->CommandParam, c.param) << c.text;
    }
}

TEST(RemoteCommandTest, RefusesMalformedAndOversizedBytesWithTheReason) {
    const struct {
        // A std::string, not a const char* as in the table above, because the last two rows are
        // built at run time.
        std::string text;
        const char* reason;
    } cases[] = {
        {"", "not valid JSON"},                                                          // empty message
        {"{\"CommandType\":", "not valid JSON"},                                         // cut off
        {"\x01\x02\x03", "not valid JSON"},                                              // binary junk
        {"[0,\"open\"]", "not a JSON object"},                                           // array instead of the record
        {"1", "not a JSON object"},                                                      // bare number
        {R"({"CommandType":"1"})", "field CommandType is not a signed 32-bit integer"},  // text for a number
        {R"({"CommandType":2147483648})", "field CommandType is not a signed 32-bit integer"},  // past int32
        {R"({"CommandType":0.5})", "field CommandType is not a signed 32-bit integer"},         // not whole
        {R"({"CommandType":null})", "field CommandType is not a signed 32-bit integer"},        // null
        {R"({"CommandParam":7})", "field CommandParam is not a string"},                        // number for text
        {std::string(100, '[') + std::string(100, ']'), "nest deeper than"},                    // nesting bomb
        {std::string(RemoteCommand::MaxBytes + 1, ' '), "more than the limit of 65536"},        // refused unread
    };
    for (const auto& c : cases) {
        std::string error;
        // The substr keeps failure output readable: the last row is 65537 spaces long.
        EXPECT_FALSE(RemoteCommand::TryDeserialize(Bytes(c.text), &error).has_value()) << c.text.substr(0, 40);
        // rfind with start position 0 can match only at the very beginning, so this is a "starts
        // with" test.
        EXPECT_EQ(error.rfind("Remote command : ", 0), 0u) << error;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.text.substr(0, 40) << ": " << error;
        try {
            RemoteCommand::Deserialize(Bytes(c.text));
            // ADD_FAILURE records the failure without throwing, so the handler below does not
            // swallow it and the remaining rows still run.
            ADD_FAILURE() << "Deserialize accepted " << c.text.substr(0, 40);
        } catch (const std::invalid_argument& e) {
            // error is a std::string, so this compares the texts and not two pointers.
            EXPECT_EQ(e.what(), error) << "both forms give the same reason";
        }
    }
    EXPECT_FALSE(RemoteCommand::TryDeserialize(Bytes("nope")).has_value()) << "no error slot needed";
}

TEST(RemoteDebuggerDefineTest, MessageIdsAreTheFixedGuids) {
    // Bytes in text order: the dashed form reads the same digits.
    EXPECT_EQ(RemoteDebuggerDefine::PlayerSendToEditorMessageID.ToString(), "e34a5702-dd35-3724-aa31-5fb8011f08c3");
    EXPECT_EQ(RemoteDebuggerDefine::EditorSendToPlayerMessageID.ToString(), "4d1926c9-df5b-0524-69a1-c63448b7609a");
    EXPECT_EQ(RemoteDebuggerDefine::DebuggerVersion, "2.3.3");
}

}  // namespace
}  // namespace qel::test
