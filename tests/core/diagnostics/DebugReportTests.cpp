/*
 * Checks the text form of debug reports in both directions: what Serialize writes, character for
 * character, and what Deserialize accepts, fills with defaults or refuses with
 * std::invalid_argument. Reports are built in memory by small helpers or given as raw JSON, then
 * searched as text or read back and compared. The last two tests leave the text aside and cover
 * the lookup of a bundle record by name and the ordering of records. The tests share helpers but
 * no variables, so none depends on another having run.
 */
#include "core/diagnostics/DebugReport.h"
#include "core/diagnostics/RemoteDebuggerDefine.h"
#include "engine/runtime/Log.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace qel::test {
namespace {

// Text and Bytes copy by iterator range, so a NUL or a byte above 0x7F passes through unchanged;
// neither looks at the encoding.
std::string Text(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }
std::vector<uint8_t> Bytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

// Fields not set here keep their defaults, which the exact-layout test relies on: ChildOp is
// expected with Priority 0, empty texts and ElapsedMilliseconds 0.
DebugOperationInfo Operation(std::string name, float progress) {
    DebugOperationInfo info;
    info.OperationName = std::move(name);
    info.Progress = progress;
    info.Status = "Processing";
    return info;
}

// One package with one provider, one bundle and one operation with a child.
DebugReport SmallReport() {
    // The records are built from the inside out, because push_back copies: a change made to
    // provider, bundle, child or op after its push would not reach the report.
    DebugReport report;
    report.FrameCount = 7;
    DebugPackageData data;
    data.PackageName = "Main";
    DebugProviderInfo provider;
    // Set to a recognisable text so that a writer which let this field through would break the
    // exact-layout comparison; the round-trip test expects it to come back empty.
    provider.PackageName = "left out of the text";
    provider.AssetPath = "Assets/Hero.prefab";
    provider.LoadingTime = 12;
    provider.RefCount = 1;
    provider.Status = "Succeeded";
    provider.DependBundles = {"top.bundle", "base.bundle"};
    data.ProviderInfos.push_back(provider);
    DebugBundleInfo bundle;
    bundle.BundleName = "base.bundle";
    bundle.RefCount = 2;
    bundle.Status = "Succeeded";
    bundle.ReferenceBundles = {"top.bundle"};
    data.BundleInfos.push_back(bundle);
    auto op = Operation("LoadOp", 0.1f);
    // Quotes and a line feed, so that escaping is part of both the layout test and the round trip.
    op.OperationDescription = "say \"hi\"\n";
    op.Priority = 5;
    auto child = Operation("ChildOp", 1.0f);
    child.Status = "Succeeded";
    op.Children.push_back(child);
    data.OperationInfos.push_back(op);
    report.PackageDatas.push_back(data);
    return report;
}

// The text of the Progress field of a report holding one operation.
std::string ProgressText(float progress) {
    // The report has one operation without children, so the first "Progress" key found below is
    // the one wanted.
    DebugReport report;
    report.PackageDatas.emplace_back();
    report.PackageDatas[0].OperationInfos.push_back(Operation("Op", progress));
    const std::string json = Text(DebugReport::Serialize(report));
    const auto at = json.find("\"Progress\":");
    if (at == std::string::npos) return "<no Progress>";
    // 11 is the length of the searched key with its two quotes and colon. The value runs up to the
    // comma before the next field: from "Progress":0.1,"BeginTime" the result is 0.1. This needs
    // Progress not to be the last field of its record.
    const auto begin = at + 11;
    return json.substr(begin, json.find(',', begin) - begin);
}

// The whole text is compared, so adding, renaming or moving a written field in any of the records
// fails here and calls for a new expected text.
TEST(DebugReportTest, SerializesTheExactLayoutInDeclarationOrder) {
    // Keys in order, the provider's PackageName and the bundle lookup left
    // out, floats shortest, text escaped, no spaces or line breaks.
    const std::string expected =
        R"({"DebuggerVersion":"2.3.3","FrameCount":7,"PackageDatas":[{"PackageName":"Main",)"
        R"("ProviderInfos":[{"AssetPath":"Assets/Hero.prefab","SpawnScene":"","BeginTime":"","LoadingTime":12,)"
        R"("RefCount":1,"Status":"Succeeded","DependBundles":["top.bundle","base.bundle"]}],)"
        R"("BundleInfos":[{"BundleName":"base.bundle","RefCount":2,"Status":"Succeeded",)"
        R"("ReferenceBundles":["top.bundle"]}],)"
        R"("OperationInfos":[{"OperationName":"LoadOp","OperationDescription":"say \"hi\"\n","Priority":5,)"
        R"("Progress":0.1,"BeginTime":"","ElapsedMilliseconds":0,"Status":"Processing","Children":[)"
        R"({"OperationName":"ChildOp","OperationDescription":"","Priority":0,"Progress":1,"BeginTime":"",)"
        R"("ElapsedMilliseconds":0,"Status":"Succeeded","Children":[]}]}]}]})";
    auto report = SmallReport();
    report.PackageDatas[0].GetBundleInfo("base.bundle");  // builds the lookup, which must stay out
    EXPECT_EQ(Text(DebugReport::Serialize(report)), expected);
}

// The version is checked against the constant and also as literal text. Changing the constant
// therefore means changing the literal here, in the layout test and in the missing-fields test.
TEST(DebugReportTest, AnEmptyReportStillCarriesVersionAndFrame) {
    DebugReport report;
    EXPECT_EQ(report.DebuggerVersion, RemoteDebuggerDefine::DebuggerVersion);
    EXPECT_EQ(Text(DebugReport::Serialize(report)), R"({"DebuggerVersion":"2.3.3","FrameCount":0,"PackageDatas":[]})");
}

TEST(DebugReportTest, ProgressIsWrittenInShortestSinglePrecisionForm) {
    // Pairs of a value and the exact characters expected for it. The expected digits are the
    // fewest that still give back the same float.
    const struct {
        float value;
        const char* text;
    } cases[] = {
        {0.1f, "0.1"},                                        // not the double expansion 0.10000000149011612
        {0.5f, "0.5"},                                        // exact binary fraction
        {1.0f, "1"},                                          // whole number without ".0"
        {0.0f, "0"},                                          // zero
        {1e-7f, "1e-07"},                                     // exponent form is still a JSON number
        {1.0f / 3.0f, "0.33333334"},                          // the float's own digits, not 0.3333333432674408
        {-0.0f, "-0"},                                        // sign of zero kept
        {std::numeric_limits<float>::quiet_NaN(), "0"},       // no JSON form: written as 0
        {std::numeric_limits<float>::infinity(), "0"},        // no JSON form: written as 0
        {-std::numeric_limits<float>::infinity(), "0"},       // no JSON form: written as 0
        {std::numeric_limits<float>::max(), "3.4028235e+38"}  // largest float, shortest digits
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ProgressText(c.value), c.text) << "Progress " << c.value;
        // NaN and the infinities were written as 0, so reading them back cannot give the original
        // value; for them the text check is the whole test.
        if (!std::isfinite(c.value)) continue;
        // The text reads back as the same float.
        DebugReport report;
        report.PackageDatas.emplace_back();
        report.PackageDatas[0].OperationInfos.push_back(Operation("Op", c.value));
        const auto back = DebugReport::Deserialize(DebugReport::Serialize(report));
        // This comparison treats -0 and 0 as equal, so the sign of zero is covered by the text
        // check above and not by the round trip.
        EXPECT_EQ(back.PackageDatas.at(0).OperationInfos.at(0).Progress, c.value) << "round trip of " << c.text;
    }
}

TEST(DebugReportTest, InvalidUtf8IsReplacedPerBadSequence) {
    // The three UTF-8 bytes of U+FFFD, the replacement character.
    const std::string fffd = "\xEF\xBF\xBD";
    // One mark stands for the longest start of a sequence that could still have become valid. E2
    // 82 is such a start, so it gives one mark. E0 80 is not, as E0 must be followed by A0 to BF,
    // so E0, 80 and AF give one mark each. ED A0 and F4 90 fail at the second byte in the same
    // way.
    const struct {
        // A hex escape in a literal takes in every hex digit that follows it, so the letter after
        // one must not be a to f; the r and z used here are not. The NUL case passes its length,
        // since a plain literal would end at the NUL.
        std::string input;
        std::string written;
    } cases[] = {
        {"Assets/h\xC3\xA9ros", "Assets/h\xC3\xA9ros"},        // valid two-byte text unchanged
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},              // valid four-byte text unchanged
        {"a\xC3", "a" + fffd},                                 // two-byte sequence cut at the end
        {"\xE2\x82", fffd},                                    // three-byte sequence cut: one mark
        {"\xE2\x82z", fffd + "z"},                             // cut before ASCII: the ASCII survives
        {"\xF0\x9F\x98", fffd},                                // four-byte sequence cut: one mark
        {"\xC0\xAF", fffd + fffd},                             // overlong '/': C0 never leads
        {"\xE0\x80\xAF", fffd + fffd + fffd},                  // overlong three-byte '/'
        {"\xED\xA0\x80", fffd + fffd + fffd},                  // UTF-16 surrogate D800
        {"\x80", fffd},                                        // lone continuation byte
        {"a\x80\x80z", "a" + fffd + fffd + "z"},               // each stray continuation is one
        {"\xF4\x90\x80\x80", fffd + fffd + fffd + fffd},       // past U+10FFFF
        {"\xFF", fffd},                                        // never valid
        {std::string("v1\0x", 4), std::string("v1\\u0000x")},  // NUL escaped, not cut
    };
    for (const auto& c : cases) {
        DebugReport report;
        report.PackageDatas.emplace_back();
        report.PackageDatas[0].PackageName = c.input;
        const std::string json = Text(DebugReport::Serialize(report));
        // Both quotes of the value are part of the search, so a mark too many or too few at either
        // end is a mismatch, not a partial hit.
        EXPECT_NE(json.find("\"PackageName\":\"" + c.written + "\""), std::string::npos)
            << "input bytes of length " << c.input.size() << " written as: " << json;
    }
}

TEST(DebugReportTest, CharactersToEscapeAreFoundAnywhereInATextOfAnyLength) {
    // Plain texts are scanned in 16-byte steps, the last overlapping, and a
    // short one in overlapping halves: a quote, backslash or control byte
    // must be caught at any place of a text of any length, and a non-ASCII
    // byte must reach the UTF-8 check.
    const struct {
        // The byte placed in the text and the characters expected in its place. DEL stands for
        // itself: it lies just past the control range and must not be escaped.
        char c;
        std::string escaped;
    } specials[] = {
        {'"', "\\\""},             // quote
        {'\\', "\\\\"},            // backslash
        {'\n', "\\n"},             // control
        {'\x1f', "\\u001F"},       // highest control
        {'\x7f', "\x7f"},          // DEL is plain ASCII
        {'\xFF', "\xEF\xBF\xBD"},  // never UTF-8: U+FFFD
    };
    for (const auto& special : specials) {
        // Lengths up to 41 cover texts below 16 bytes, exact multiples, and two full steps with a
        // rest. At length 41 an overlapping last step covers bytes 25 to 40. Trying every position
        // gives 861 texts for one special byte.
        for (size_t length = 1; length <= 41; ++length)
            for (size_t at = 0; at < length; ++at) {
                // The filler needs no escaping, so the byte at the chosen place is the sole cause
                // of any change in the output.
                std::string text(length, 'a');
                text[at] = special.c;
                DebugReport report;
                report.PackageDatas.emplace_back();
                report.PackageDatas[0].PackageName = text;
                const std::string json = Text(DebugReport::Serialize(report));
                // For length 3, position 1 and a quote this is "PackageName":"a\"a", with both
                // neighbours untouched.
                const std::string expected =
                    "\"PackageName\":\"" + text.substr(0, at) + special.escaped + text.substr(at + 1) + "\"";
                // The byte is printed as a number, which keeps control bytes out of the failure
                // message; 0xFF shows as -1 where char is signed.
                EXPECT_NE(json.find(expected), std::string::npos)
                    << "byte " << int(special.c) << " at " << at << " of " << length << ": " << json;
            }
    }
}

TEST(DebugReportTest, EveryTextFieldIsWrittenAsValidUtf8) {
    // A server's text can reach any field; a report that fails to encode is lost whole.
    const std::string bad = "x\xFFy";
    DebugReport report;
    report.DebuggerVersion = bad;
    DebugPackageData data;
    data.PackageName = bad;
    // The values are given by position, so these two records depend on the declaration order of
    // their fields; a field inserted in the middle shifts the ones behind it.
    data.ProviderInfos.push_back({bad, bad, bad, bad, 0, 0, bad, {bad}});
    data.BundleInfos.push_back({bad, 0, bad, {bad}});
    auto op = Operation(bad, 0.0f);
    op.OperationDescription = bad;
    op.BeginTime = bad;
    op.Status = bad;
    // Done after all texts of op are set, so the child carries the same bad texts and the nested
    // level is covered too.
    op.Children.push_back(op);
    data.OperationInfos.push_back(op);
    report.PackageDatas.push_back(data);
    const auto bytes = DebugReport::Serialize(report);
    // 0xFF occurs nowhere in valid UTF-8, so one search over the whole output is enough for all
    // fields at once.
    EXPECT_EQ(Text(bytes).find('\xFF'), std::string::npos) << "no field passes the bad byte through";
    const auto back = DebugReport::Deserialize(bytes);  // a strict reader accepts it
    // The status of the nested child is the deepest text here: the bad byte has become one
    // replacement mark, with x and y kept around it.
    EXPECT_EQ(back.PackageDatas.at(0).OperationInfos.at(0).Children.at(0).Status, "x\xEF\xBF\xBDy");
}

TEST(DebugReportTest, DeserializeReadsBackWhatSerializeWrote) {
    auto report = SmallReport();
    // The number fields get the limits of their types, which shows a reader that goes through a
    // narrower or inexact type. For example, the largest int64, 9223372036854775807, would become
    // 9223372036854775808 in a double.
    report.FrameCount = std::numeric_limits<int32_t>::max();
    // A reference into PackageDatas. The emplace_back further down may move the packages, so
    // nothing may go through this name after it.
    auto& data = report.PackageDatas[0];
    data.ProviderInfos[0].LoadingTime = std::numeric_limits<int64_t>::min();
    data.ProviderInfos[0].SpawnScene = "Scenes/Lobby";
    data.ProviderInfos[0].BeginTime = "12:00:01";
    data.OperationInfos[0].Priority = std::numeric_limits<uint32_t>::max();
    data.OperationInfos[0].ElapsedMilliseconds = std::numeric_limits<int64_t>::max();
    data.OperationInfos[0].BeginTime = "12:00:02";
    report.PackageDatas.emplace_back();  // a second, empty package
    report.PackageDatas[1].PackageName = "Second";

    const auto bytes = DebugReport::Serialize(report);
    const auto back = DebugReport::Deserialize(bytes);
    // Comparing the two texts covers the written fields in one go, but it cannot show a field that
    // the writer leaves out; the checks below look at the values themselves.
    EXPECT_EQ(Text(DebugReport::Serialize(back)), Text(bytes)) << "no field lost or changed on the way back";
    // ASSERT, not EXPECT: the lines below index the second package and must not run without it.
    ASSERT_EQ(back.PackageDatas.size(), 2u);
    EXPECT_EQ(back.FrameCount, report.FrameCount);
    const auto& p = back.PackageDatas[0].ProviderInfos.at(0);
    EXPECT_EQ(p.LoadingTime, std::numeric_limits<int64_t>::min());
    EXPECT_EQ(p.DependBundles, (std::vector<std::string>{"top.bundle", "base.bundle"}));
    EXPECT_TRUE(p.PackageName.empty()) << "not part of the text";
    const auto& op = back.PackageDatas[0].OperationInfos.at(0);
    EXPECT_EQ(op.Priority, std::numeric_limits<uint32_t>::max());
    EXPECT_EQ(op.OperationDescription, "say \"hi\"\n");
    ASSERT_EQ(op.Children.size(), 1u);
    EXPECT_EQ(op.Children[0].OperationName, "ChildOp");
    EXPECT_EQ(back.PackageDatas[1].PackageName, "Second");
}

TEST(DebugReportTest, MissingFieldsTakeTheirDefaults) {
    // Besides leaving out nearly all fields, the text has an unknown key, "Extra", which the
    // reader must pass over without an error.
    const auto report = DebugReport::Deserialize(Bytes(R"({"PackageDatas":[{"OperationInfos":[{}]}],"Extra":[1]})"));
    EXPECT_EQ(report.DebuggerVersion, "2.3.3") << "the constructor's version";
    EXPECT_EQ(report.FrameCount, 0);
    ASSERT_EQ(report.PackageDatas.size(), 1u);
    EXPECT_EQ(report.PackageDatas[0].PackageName, "");
    EXPECT_TRUE(report.PackageDatas[0].ProviderInfos.empty());
    ASSERT_EQ(report.PackageDatas[0].OperationInfos.size(), 1u);
    EXPECT_EQ(report.PackageDatas[0].OperationInfos[0].Progress, 0.0f);
    EXPECT_TRUE(report.PackageDatas[0].OperationInfos[0].Children.empty());
}

TEST(DebugReportTest, MalformedTextIsRefusedWithItsReason) {
    // The numbers sit just outside their ranges: 2147483648 is one above the int32 maximum,
    // -2147483649 one below the minimum, 9223372036854775808 one above the int64 maximum. 1e39
    // exceeds the largest float, about 3.4e38. The last text also has an array as its root, yet
    // the depth is the reason expected.
    const struct {
        std::string text;
        // A part of the message, not all of it; the common prefix is checked separately.
        std::string reason;
    } cases[] = {
        {"", "not valid JSON"},                                                 // nothing at all
        {R"({"FrameCount":1)", "not valid JSON"},                               // cut off
        {"{\"PackageDatas\":[{\"PackageName\":\"\xFF\"}]}", "not valid JSON"},  // bad UTF-8 inside
        {"[]", "a DebugReport is not a JSON object"},                           // wrong root
        {R"({"FrameCount":"7"})", "field FrameCount of a DebugReport is not a signed 32-bit integer"},
        {R"({"FrameCount":2147483648})", "field FrameCount of a DebugReport is not a signed 32-bit integer"},
        {R"({"FrameCount":1.5})", "field FrameCount of a DebugReport is not a signed 32-bit integer"},
        {R"({"DebuggerVersion":null})", "field DebuggerVersion of a DebugReport is not a string"},
        {R"({"PackageDatas":{}})", "field PackageDatas of a DebugReport is not an array"},
        {R"({"PackageDatas":[5]})", "a DebugPackageData is not a JSON object"},
        {R"({"PackageDatas":[{"ProviderInfos":[{"RefCount":-2147483649}]}]})",
         "field RefCount of a DebugProviderInfo is not a signed 32-bit integer"},  // below int32
        {R"({"PackageDatas":[{"ProviderInfos":[{"DependBundles":["a",1]}]}]})",
         "field DependBundles of a DebugProviderInfo is not an array of strings"},
        {R"({"PackageDatas":[{"BundleInfos":[{"ReferenceBundles":"a"}]}]})",
         "field ReferenceBundles of a DebugBundleInfo is not an array of strings"},
        {R"({"PackageDatas":[{"OperationInfos":[{"Priority":-1}]}]})",
         "field Priority of a DebugOperationInfo is not an unsigned 32-bit integer"},
        {R"({"PackageDatas":[{"OperationInfos":[{"Progress":1e39}]}]})",
         "field Progress of a DebugOperationInfo is not a 32-bit float"},  // would overflow the float
        {R"({"PackageDatas":[{"OperationInfos":[{"ElapsedMilliseconds":9223372036854775808}]}]})",
         "field ElapsedMilliseconds of a DebugOperationInfo is not a signed 64-bit integer"},
        {R"({"PackageDatas":[{"OperationInfos":[{"Children":[{"Children":[7]}]}]}]})",
         "a DebugOperationInfo is not a JSON object"},                                   // found in a nested child
        {std::string(200, '[') + std::string(200, ']'), "nest deeper than 128 levels"},  // no deep recursion
    };
    for (const auto& c : cases) {
        try {
            DebugReport::Deserialize(Bytes(c.text));
            // Reached when nothing was thrown. It records a failure without ending the test, so
            // the remaining cases still run.
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const std::invalid_argument& e) {
            const std::string what = e.what();
            // rfind with position 0 can match at the start alone, so this asks whether the message
            // begins with the prefix.
            EXPECT_EQ(what.rfind("Debug report : ", 0), 0u) << what;
            EXPECT_NE(what.find(c.reason), std::string::npos) << "for " << c.text << ": " << what;
        }
    }
}

TEST(DebugReportTest, OversizedTextIsRefusedBeforeParsing) {
    // Blanks alone are not valid JSON either, so the wording of the message is what shows that the
    // size was the reason.
    std::vector<uint8_t> huge(DebugReport::MaxBytes + 1, ' ');
    try {
        DebugReport::Deserialize(huge);
        ADD_FAILURE() << "accepted more than MaxBytes";
    } catch (const std::invalid_argument& e) {
        EXPECT_NE(std::string(e.what()).find("more than the limit of"), std::string::npos) << e.what();
    }
    // Few bytes per value: a short text of empty records must not become a flood of them.
    std::string many = "{\"PackageDatas\":[{\"ProviderInfos\":[";
    // The loop adds MaxValues + 1 records and the line after it one more, without a comma. At
    // three bytes a record, the text must still fit in MaxBytes for the value limit to be the one
    // that refuses it; keep this in mind when changing either constant.
    for (size_t i = 0; i <= DebugReport::MaxValues; ++i) many += "{},";
    many += "{}]}]}";
    try {
        DebugReport::Deserialize(Bytes(many));
        ADD_FAILURE() << "accepted more than MaxValues";
    } catch (const std::invalid_argument& e) {
        EXPECT_NE(std::string(e.what()).find("values"), std::string::npos) << e.what();
    }
}

TEST(DebugReportTest, ReadPackagesTakeOnlyTheRoomTheirTextNeeds) {
    // A package the constructor makes has room for 1000 records in each list:
    // kept, a few bytes of empty packages would take megabytes each.
    const auto report = DebugReport::Deserialize(
        Bytes(R"({"PackageDatas":[{},{"ProviderInfos":[{}],"BundleInfos":[{},{}],"OperationInfos":[{}]}]})"));
    ASSERT_EQ(report.PackageDatas.size(), 2u);
    for (const auto& data : report.PackageDatas) {
        // For the first package, which has no lists in its text, this means a capacity of 0. The
        // second has one provider, two bundles and one operation, so lists that were filled are
        // held to the same rule.
        EXPECT_EQ(data.ProviderInfos.capacity(), data.ProviderInfos.size()) << "providers of " << data.PackageName;
        EXPECT_EQ(data.BundleInfos.capacity(), data.BundleInfos.size()) << "bundles";
        EXPECT_EQ(data.OperationInfos.capacity(), data.OperationInfos.size()) << "operations";
    }
}

TEST(DebugPackageDataTest, GetBundleInfoReturnsTheFirstRecordOfANameAndLogsAMissingOne) {
    DebugPackageData data;
    data.BundleInfos.push_back({"a.bundle", 1, "Succeeded", {"x"}});
    data.BundleInfos.push_back({"a.bundle", 2, "Failed", {}});
    data.BundleInfos.push_back({"b.bundle", 3, "Processing", {}});
    // Captures what is logged from here to the end of the test, so it has to exist before the
    // first lookup.
    engine::ScopedLogCapture log;

    // Held as a copy, so it stays valid when a later push_back moves the records.
    const auto first = data.GetBundleInfo("a.bundle");
    EXPECT_EQ(first.RefCount, 1) << "the first record of a name that occurs twice";
    EXPECT_EQ(first.ReferenceBundles, std::vector<std::string>{"x"});
    EXPECT_EQ(data.GetBundleInfo("b.bundle").Status, "Processing");
    // Must stand before the failing lookup below, which logs an error.
    EXPECT_TRUE(log.Entries().empty());

    // The position of this line matters: the earlier calls have already built the lookup from
    // three records. Added before them, this record would be found.
    data.BundleInfos.push_back({"late.bundle", 4, "Succeeded", {}});
    const auto missing = data.GetBundleInfo("late.bundle");
    EXPECT_TRUE(missing.BundleName.empty() && missing.RefCount == 0 && missing.Status.empty() &&
                missing.ReferenceBundles.empty())
        << "a record added after the first call is not seen: an empty record";
    // Exactly one error is expected, and its text is matched letter for letter.
    EXPECT_EQ(log.Messages(engine::LogType::Error),
              std::vector<std::string>{"Can not found DebugBundleInfo : late.bundle"});
}

TEST(DebugRecordsTest, RecordsOrderByTheirNameOrdinally) {
    DebugProviderInfo lowP, highP;
    lowP.AssetPath = "Assets/Z";
    highP.AssetPath = "Assets/a";  // ordinal: 'Z' (0x5A) before 'a' (0x61)
    EXPECT_TRUE(lowP < highP);
    // CompareTo is checked by its sign, not by a particular value.
    EXPECT_LT(lowP.CompareTo(highP), 0);
    EXPECT_EQ(lowP.CompareTo(lowP), 0);
    // The lower name has the higher RefCount, 9 against 0, so an ordering that looked at the count
    // would come out reversed. Testing both directions also rules out an operator that is true
    // either way.
    DebugBundleInfo lowB{"B", 9, "", {}}, highB{"b", 0, "", {}};
    EXPECT_TRUE(lowB < highB && !(highB < lowB)) << "by BundleName only";
    EXPECT_GT(highB.CompareTo(lowB), 0);
    // The same arrangement with Progress: "Load" comes first, as L is 0x4C and l is 0x6C, although
    // its progress is the larger.
    const auto lowO = Operation("Load", 1.0f), highO = Operation("load", 0.0f);
    EXPECT_TRUE(lowO < highO) << "by OperationName only";
    EXPECT_LT(lowO.CompareTo(highO), 0);
}

}  // namespace
}  // namespace qel::test
