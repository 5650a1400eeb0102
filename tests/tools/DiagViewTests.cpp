// The diagnostics viewer: its tables for fixed reports (alignment by code
// points, cut cells, empty tables, nested operations, hostile texts), and
// its client against a player in this process, frames driven on the test
// thread.

#include "core/diagnostics/DebugReport.h"
#include "core/diagnostics/RemoteDebuggerDefine.h"
#include "core/entry/QelAssets.h"
#include "core/entry/RuntimeDebuggerHandler.h"
#include "core/operations/AsyncOperationBase.h"
#include "core/operations/OperationSystem.h"
#include "engine/editor/PlayerConnection.h"
#include "engine/runtime/Object.h"
#include "engine/runtime/Player.h"
#include "tests/support/EngineFixture.h"
#include "tools/diag/DiagnosticsClient.h"
#include "tools/diag/ReportFormatter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

namespace qel::test {
namespace {

using tools::ReportFormatter;

// Arguments follow the column order of the provider table, so a call reads like the row it should
// produce.
DebugProviderInfo Provider(std::string path, int32_t refCount, std::string status, std::string scene,
                           std::vector<std::string> bundles) {
    DebugProviderInfo info;
    info.AssetPath = std::move(path);
    info.RefCount = refCount;
    info.Status = std::move(status);
    info.SpawnScene = std::move(scene);
    info.DependBundles = std::move(bundles);
    return info;
}

// Arguments follow the table's columns here too. Progress is a fraction, so 0.5f shows as 50%.
// Children are built with this same function, which lets a call nest operations to whatever depth
// a test needs.
DebugOperationInfo Operation(std::string name, uint32_t priority, float progress, std::string status,
                             std::string description, std::vector<DebugOperationInfo> children = {}) {
    DebugOperationInfo info;
    info.OperationName = std::move(name);
    info.Priority = priority;
    info.Progress = progress;
    info.Status = std::move(status);
    info.OperationDescription = std::move(description);
    info.Children = std::move(children);
    return info;
}

// The frame number belongs to the report, not to the package, so every package header printed from
// one report shows the same frame. The three tables of the package start empty.
DebugReport OnePackage(std::string name, int32_t frame = 1) {
    DebugReport report;
    report.FrameCount = frame;
    report.PackageDatas.emplace_back();
    report.PackageDatas.back().PackageName = std::move(name);
    return report;
}

TEST(DiagViewFormat, SmallReportAsWholeText) {
    DebugReport report = OnePackage("Ölgård", 42);
    // This reference points into the vector and may dangle once push_back below reallocates it, so
    // the first package has to be filled completely before the second is added.
    DebugPackageData& package = report.PackageDatas[0];
    package.ProviderInfos = {
        Provider("Assets/ui/title.txt", 2, "Succeeded", "", {"ui.bundle", "common.bundle"}),
        // Two three-byte characters: padded by code points, this row lines up with the one above.
        Provider("Assets/城/門.txt", 10, "Processing", "Keep", {}),
    };
    package.OperationInfos = {
        Operation("LoadBundleFileOperation", 0, 0.5f, "Processing", "ui.bundle",
                  {Operation("DownloadFileOperation", 0, 0.25f, "Processing", "v2 ui.bundle")}),
        Operation("Ünpack", 7, 1.0f, "Succeeded", ""),
    };
    // The second package fills just the table that the first leaves empty, so each of the three
    // tables is seen once with rows and once as (none).
    DebugPackageData second;
    second.PackageName = "Extra";
    second.BundleInfos = {{"ui.bundle", 1, "Succeeded", {"scene.bundle"}}};
    report.PackageDatas.push_back(second);

    // The path column is 19 wide, set by "Assets/ui/title.txt". The row below it has 14 code
    // points but 18 bytes, so it needs 5 blanks of padding where a byte count would give 1. In the
    // operations table the indent is part of the cell: 2 + 21 for the child equals the 23 of its
    // parent's name. The count in "operations (2)" covers top-level operations only.
    const std::string expected =
        "package Ölgård  frame 42\n"
        "  providers (2)\n"
        "    AssetPath            RefCount  Status      SpawnScene  DependBundles\n"
        "    Assets/ui/title.txt         2  Succeeded               ui.bundle, common.bundle\n"
        "    Assets/城/門.txt             10  Processing  Keep\n"
        "  bundles (none)\n"
        "  operations (2)\n"
        "    OperationName            Priority  Progress  Status      OperationDescription\n"
        "    LoadBundleFileOperation         0       50%  Processing  ui.bundle\n"
        "      DownloadFileOperation         0       25%  Processing  v2 ui.bundle\n"
        "    Ünpack                          7      100%  Succeeded\n"
        "\n"
        "package Extra  frame 42\n"
        "  providers (none)\n"
        "  bundles (1)\n"
        "    BundleName  RefCount  Status     ReferenceBundles\n"
        "    ui.bundle          1  Succeeded  scene.bundle\n"
        "  operations (none)\n";
    EXPECT_EQ(ReportFormatter().Format(report), expected)
        << "columns as wide as their widest cell in code points, numbers right-aligned, children indented, "
           "empty tables as (none), no trailing blanks";
}

TEST(DiagViewFormat, ReportsWithoutContent) {
    DebugReport none;
    none.FrameCount = 7;
    EXPECT_EQ(ReportFormatter().Format(none), "frame 7: no packages registered\n")
        << "a report of no package still shows that it arrived";
    EXPECT_EQ(ReportFormatter().Format(OnePackage("", 3)),
              "package (unnamed)  frame 3\n"
              "  providers (none)\n"
              "  bundles (none)\n"
              "  operations (none)\n")
        << "an empty name must not leave a header that reads as cut off";
}

TEST(DiagViewFormat, LongCellsAreCutToTheCap) {
    DebugReport report = OnePackage("Main");
    // The path has 7 + 8 + 4 = 19 code points. With a cap of 10, nine are kept and the ellipsis is
    // the tenth, which leaves "Assets/" and two of the eight characters. The joined bundle list is
    // cut the same way, after the nine characters of "a.bundle,".
    report.PackageDatas[0].ProviderInfos = {
        Provider("Assets/城城城城城城城城.txt", 1, "Succeeded", "", {"a.bundle", "b.bundle", "c.bundle"})};
    const std::string text = ReportFormatter(ReportFormatter::Options{.MaxCellWidth = 10}).Format(report);
    EXPECT_NE(text.find("    Assets/城城…  "), std::string::npos)
        << "cut by code points, never inside a character, ellipsis within the cap:\n"
        << text;
    EXPECT_NE(text.find("a.bundle,…\n"), std::string::npos) << "a joined list is one cell and is cut as one:\n" << text;
    // "AssetPath" has 9 characters in a column of 10, so one blank of padding and the two-blank
    // gap make the three blanks searched for.
    EXPECT_NE(text.find("    AssetPath   RefCount"), std::string::npos)
        << "the column is as wide as the cut cell, not the original:\n"
        << text;
}

TEST(DiagViewFormat, DeepNestingStopsAtTheDepthLimit) {
    // The chain is built from the inside out: level9 is the innermost operation, and each pass
    // wraps what exists so far as the only child of the next level up. It ends with level0
    // outermost, ten levels in all.
    DebugOperationInfo chain = Operation("level9", 0, 0, "None", "");
    for (int level = 8; level >= 0; --level)
        chain = Operation("level" + std::to_string(level), 0, 0, "None", "", {chain});
    DebugReport report = OnePackage("Main");
    report.PackageDatas[0].OperationInfos = {chain, Operation("next", 0, 0, "None", "")};

    // Depth counts from zero, so a limit of 2 still lists level0, level1 and level2. Levels 3 to 9
    // are left out, which gives the 7 in the note.
    const std::string text = ReportFormatter(ReportFormatter::Options{.MaxOperationDepth = 2}).Format(report);
    // Rows start 4 blanks in and each level adds 2, so level2 stands at 8. The note about the
    // hidden operations stands at 10, where level3 would have begun.
    EXPECT_NE(text.find("\n        level2 "), std::string::npos) << text;
    EXPECT_EQ(text.find("level3"), std::string::npos) << "levels past the limit are not listed:\n" << text;
    EXPECT_NE(text.find("\n          … 7 deeper operations not shown\n"), std::string::npos)
        << "what was left out is counted where it would have been:\n"
        << text;
    EXPECT_NE(text.find("\n    next "), std::string::npos) << "the next top-level operation follows:\n" << text;
}

TEST(DiagViewFormat, ProgressFigures) {
    const std::vector<std::pair<float, std::string>> cases = {
        {0.0f, "0%"},
        {0.296f, "30%"},                                 // rounded, not cut
        {std::numeric_limits<float>::quiet_NaN(), "?"},  // a hostile float must not print "nan%" or worse
        {std::numeric_limits<float>::infinity(), "?"},
    };
    for (const auto& [progress, shown] : cases) {
        DebugReport report = OnePackage("Main");
        report.PackageDatas[0].OperationInfos = {Operation("Op", 0, progress, "Processing", "d")};
        const std::string text = ReportFormatter().Format(report);
        // The two blanks in front are part of the check: without them, "0%" would also be found at
        // the end of "30%" or "100%". The status behind it pins the figure to the progress column.
        EXPECT_NE(text.find("  " + shown + "  Processing"), std::string::npos) << progress << ":\n" << text;
    }
}

TEST(DiagViewText, EscapeMakesReportTextSafe) {
    // Valid characters written as \u escapes, invalid bytes as \x.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Assets/ui.txt", "Assets/ui.txt"},                // plain text kept
        {"Ölgård 城", "Ölgård 城"},                        // valid multibyte text kept
        {"\x1b[2Jgone", "\\x1b[2Jgone"},                   // ESC would clear the screen
        {"a\nb\tc\r", "a\\x0ab\\x09c\\x0d"},               // line breaks would break the table
        {"\x7f", "\\x7f"},                                 // DEL
        {"\u009b31m", "\\u009b31m"},                       // C1 CSI in UTF-8 starts a sequence too
        {"a\u202ecba", "a\\u202ecba"},                     // a right-to-left override reorders text
        {"\u2066x", "\\u2066x"},                           // an isolate as well
        {"a\xffz", "a\ufffdz"},                            // a byte that is never UTF-8
        {"\x9b", "\ufffd"},                                // a raw C1 byte (some terminals obey it)
        {"x\xe2\x82", "x\ufffd"},                          // a cut sequence counts once
        {"\xc0\xaf", "\ufffd\ufffd"},                      // an overlong '/'
        {"\xed\xa0\x80", "\ufffd\ufffd\ufffd"},            // a surrogate
        {"\xf4\x90\x80\x80", "\ufffd\ufffd\ufffd\ufffd"},  // above U+10FFFF
        {"\U0001f3ae", "\U0001f3ae"},                      // a four-byte character kept
    };
    for (const auto& [input, expected] : cases)
        EXPECT_EQ(ReportFormatter::Escape(input), expected) << "input of " << input.size() << " bytes";
}

TEST(DiagViewText, NoControlByteReachesTheOutput) {
    // One text with several kinds of control: a title sequence ended by BEL, a colour sequence, a
    // raw 0x9b byte, the same control as valid UTF-8, and a line break. It goes into every text
    // field below, nested operation and joined lists included, so a field that skips escaping
    // shows up.
    const std::string evil = "x\x1b]0;owned\x07y\x1b[31m\x9bz\u009b2J\r\n";
    DebugReport report = OnePackage(evil);
    DebugPackageData& package = report.PackageDatas[0];
    package.ProviderInfos = {Provider(evil, 1, evil, evil, {evil, evil})};
    package.BundleInfos = {{evil, 1, evil, {evil}}};
    package.OperationInfos = {Operation(evil, 1, 0.5f, evil, evil, {Operation(evil, 1, 0.5f, evil, evil)})};
    const std::string text = ReportFormatter().Format(report);
    for (size_t i = 0; i < text.size(); ++i) {
        // The cast matters because char may be signed, and bytes from 0x80 up would then compare
        // as less than 0x20. Those bytes pass here, since they are parts of multibyte characters;
        // the Escape check below covers C1 controls and broken UTF-8.
        const auto byte = static_cast<unsigned char>(text[i]);
        ASSERT_FALSE((byte < 0x20 && byte != '\n') || byte == 0x7f) << "control byte " << int(byte) << " at " << i;
    }
    // Escaping the finished text again must change nothing but its line ends. This also holds for
    // the escapes already in it, because Escape treats a backslash as plain text.
    EXPECT_EQ(ReportFormatter::Escape(text), [&] {
        std::string expected = text;
        // The replacement holds no line feed, so each pass removes one and the loop ends.
        for (size_t at; (at = expected.find('\n')) != std::string::npos;) expected.replace(at, 1, "\\x0a");
        return expected;
    }()) << "nothing in the output needs escaping but the line ends of the layout";
}

TEST(DiagViewText, WidthAndTruncateCountCodePoints) {
    EXPECT_EQ(ReportFormatter::Width("城門"), 2u);
    // The three bytes after the "a" are U+FFFD, one code point, so a replaced byte takes up one
    // place in a column.
    EXPECT_EQ(ReportFormatter::Width("a\xef\xbf\xbd"), 2u);
    const std::vector<std::tuple<std::string, size_t, std::string>> cases = {
        {"abc", 3, "abc"},             // fits exactly: untouched
        {"abcd", 3, "ab…"},            // the ellipsis counts as one
        {"城門城門城", 4, "城門城…"},  // never cut inside a character
        {"abc", 0, ""},                // no room at all
    };
    for (const auto& [text, width, expected] : cases) EXPECT_EQ(ReportFormatter::Truncate(text, width), expected);
}

TEST(DiagViewText, FitToScreenForARedraw) {
    const std::string text = "first line\nsecond\nthird\nfourth\n";
    EXPECT_EQ(ReportFormatter::FitToScreen(text, 10, 80), text) << "what fits stays as it is";
    // The arguments are rows, then width. Four lines do not fit in three rows, so two are kept and
    // the last row reports the other two. That note is cut to six code points like any other line.
    EXPECT_EQ(ReportFormatter::FitToScreen(text, 3, 6), "first…\nsecond\n… 2 m…\n")
        << "lines cut to the width, the last row counts the lines left out";
    EXPECT_EQ(ReportFormatter::FitToScreen("城城城城\n", 5, 3), "城城…\n") << "width in code points";
}

// --- End to end: the viewer against a player in this process ---------------

// An operation that runs until the test ends, so the report has one to show.
class EndlessOperation : public AsyncOperationBase {
protected:
    // With nothing done on start or update, the operation never reaches an end state and keeps
    // reporting 0% and Processing.
    void InternalStart() override {}
    void InternalUpdate() override {}
    std::string InternalGetDesc() const override { return "waits forever"; }
};

// Player and viewer share one process and one thread here, so neither moves on unless the test
// drives it: the player through RunFrame, the viewer through Poll. Each test must keep giving
// turns to both while it waits for a message.
class DiagViewEndToEnd : public EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        QelAssets::Initialize();
        std::string error;
        // Port 0 lets the system choose a free port, so the real number is read back afterwards
        // for the clients. A fatal failure in SetUp keeps the test body from running.
        ASSERT_TRUE(engine::PlayerConnection::Instance().Listen(0, &error)) << error;
        _port = engine::PlayerConnection::Instance().Port();
        engine::GameObject::Create("Diagnostics")->AddComponent<RuntimeDebuggerHandler>();
    }

    // Player frames and viewer polls in turn on this thread, until `enough`
    // says so or the frame budget (a bound against hanging, not a timing) is spent.
    static std::vector<tools::DiagnosticsClient::Received> Exchange(
        tools::DiagnosticsClient& client, int frames,
        const std::function<bool(const std::vector<tools::DiagnosticsClient::Received>&)>& enough = nullptr) {
        std::vector<tools::DiagnosticsClient::Received> all;
        // A round runs the player first, so what it sends can be picked up by the poll of the same
        // round. `enough` sees everything collected since the call began, not just the latest
        // round. Without it all rounds are run, which is how a test shows that nothing more
        // arrives.
        for (int frame = 0; frame < frames; ++frame) {
            engine::Player::RunFrame();
            client.Poll(std::chrono::milliseconds(10));
            for (auto& received : client.TakeAll()) all.push_back(std::move(received));
            if (enough && enough(all)) break;
        }
        return all;
    }
    // Messages that could not be read have no Report and are not counted, so the size of a list
    // and this figure can differ.
    static size_t Reports(const std::vector<tools::DiagnosticsClient::Received>& received) {
        return static_cast<size_t>(
            std::count_if(received.begin(), received.end(), [](const auto& r) { return r.Report.has_value(); }));
    }

    uint16_t _port = 0;
};

TEST_F(DiagViewEndToEnd, OneSampleShowsThePackagesTables) {
    QelAssets::CreatePackage("Ölgård");
    OperationSystem::StartOperation("Ölgård", std::make_shared<EndlessOperation>());
    tools::DiagnosticsClient client;
    std::string error;
    // The second argument chooses the mode: false asks for a single sample, true keeps the reports
    // coming until Stop.
    ASSERT_TRUE(client.Start(_port, false, &error)) << error;

    // Waiting stops at any message, even an unreadable one, so that its error text is printed by
    // the check below instead of the frame budget running out.
    const auto first = Exchange(client, 500, [](const auto& all) { return !all.empty(); });
    ASSERT_EQ(first.size(), 1u) << "one sample asked for, one message";
    ASSERT_TRUE(first[0].Report) << first[0].Error;
    const std::string text = tools::ReportFormatter().Format(*first[0].Report);
    EXPECT_NE(text.find("package Ölgård  frame "), std::string::npos) << text;
    // The searched row includes its padding. It therefore depends on "EndlessOperation", with 16
    // characters, being the longest name in this package's table; a longer one beside it would
    // shift the columns.
    EXPECT_NE(text.find("\n    EndlessOperation         0        0%  Processing  waits forever\n"), std::string::npos)
        << "the package's operation came through the channel:\n"
        << text;
    EXPECT_EQ(Reports(Exchange(client, 20)), 0u) << "a single sample is never repeated";
}

TEST_F(DiagViewEndToEnd, WatchingEndsTheSamplingWhenStopped) {
    QelAssets::CreatePackage("Main");
    tools::DiagnosticsClient watcher;
    std::string error;
    ASSERT_TRUE(watcher.Start(_port, true, &error)) << error;
    const auto received = Exchange(watcher, 500, [](const auto& all) { return Reports(all) >= 3; });
    ASSERT_GE(Reports(received), 3u) << "a report every frame while watching";
    EXPECT_LT(received[0].Report->FrameCount, received[2].Report->FrameCount);
    // The flag has to be seen on before the stop, or finding it off at the end would prove
    // nothing.
    ASSERT_TRUE(RuntimeDebuggerHandler::AutoSampleEnabled());

    // The stop goes out just before the socket closes; the player must still read it.
    watcher.Stop();
    // The player notices the closed connection only while its frames run, so frames go on until it
    // does, with a short pause to let the socket deliver. The budget of 500 keeps a lost close
    // from hanging the test.
    for (int frame = 0; frame < 500 && engine::PlayerConnection::Instance().IsConnected(); ++frame) {
        engine::Player::RunFrame();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // One more frame after the connection is seen gone, for work the previous frame may have left
    // to the next.
    engine::Player::RunFrame();
    EXPECT_FALSE(RuntimeDebuggerHandler::AutoSampleEnabled())
        << "a viewer that leaves must not leave the game building a report every frame";
}

TEST_F(DiagViewEndToEnd, AWatcherTakesTheNewestReportOnly) {
    tools::DiagnosticsClient watcher;
    std::string error;
    ASSERT_TRUE(watcher.Start(_port, true, &error)) << error;
    const auto first = Exchange(watcher, 500, [](const auto& all) { return Reports(all) >= 1; });
    ASSERT_EQ(Reports(first), 1u);
    // Exchange stopped in the round that brought the first report, so the last message is that
    // report.
    const int32_t firstFrame = first.back().Report->FrameCount;

    int arrived = 0;
    for (int frame = 0; frame < 500 && arrived < 3; ++frame) {
        engine::Player::RunFrame();
        // Poll returns how many messages came in. They are not taken here, so they pile up in the
        // client for TakeLatest to choose from.
        arrived += watcher.Poll(std::chrono::milliseconds(10));
    }
    ASSERT_GE(arrived, 3);
    const auto latest = watcher.TakeLatest();
    ASSERT_TRUE(latest && latest->Report);
    EXPECT_GE(latest->Report->FrameCount, firstFrame + 3) << "one report a frame: the newest is at least 3 on";
    EXPECT_TRUE(watcher.TakeAll().empty()) << "the older ones went with it, unread";
}

TEST_F(DiagViewEndToEnd, MessagesNobodyTakesAreBounded) {
    tools::DiagnosticsClient client;
    std::string error;
    ASSERT_TRUE(client.Start(_port, false, &error)) << error;
    // The sample asked for arrives first; then the player floods the viewer, which takes nothing.
    ASSERT_EQ(Exchange(client, 500, [](const auto& all) { return !all.empty(); }).size(), 1u);
    // Ten more than the client keeps, so exactly the ten oldest must be dropped.
    const int total = static_cast<int>(tools::DiagnosticsClient::MaxWaitingMessages) + 10;
    for (int i = 0; i < total; ++i) {
        DebugReport report;
        // Each message carries its own number as the frame count, which later shows which ones
        // survived.
        report.FrameCount = 1000 + i;
        ASSERT_TRUE(engine::PlayerConnection::Instance().Send(RemoteDebuggerDefine::PlayerSendToEditorMessageID,
                                                              DebugReport::Serialize(report)));
        int arrived = 0;
        // Each message is polled in before the next is sent, so the limit is reached in the
        // client's own queue and not in the socket. No player frame runs in this loop, so no
        // regular report mixes with the numbered ones.
        for (int poll = 0; poll < 500 && arrived == 0; ++poll) arrived = client.Poll(std::chrono::milliseconds(10));
        ASSERT_EQ(arrived, 1) << "message " << i;
    }
    const auto waiting = client.TakeAll();
    ASSERT_EQ(waiting.size(), tools::DiagnosticsClient::MaxWaitingMessages) << "the oldest went unread";
    ASSERT_TRUE(waiting.back().Report);
    EXPECT_EQ(waiting.back().Report->FrameCount, 1000 + total - 1) << "the newest is always kept";
    ASSERT_TRUE(waiting.front().Report);
    // Messages 0 to 9 are gone, so the oldest one left is number 10, with frame count 1010.
    EXPECT_EQ(waiting.front().Report->FrameCount, 1000 + total - static_cast<int>(waiting.size()));
}

TEST_F(DiagViewEndToEnd, AnUnreadableMessageIsReportedAndTheNextStillArrives) {
    tools::DiagnosticsClient watcher;
    std::string error;
    ASSERT_TRUE(watcher.Start(_port, true, &error)) << error;
    auto received = Exchange(watcher, 500, [](const auto& all) { return !all.empty(); });
    ASSERT_FALSE(received.empty());
    // The start of a JSON object that breaks off before its first value, so it cannot be parsed as
    // a report.
    const std::string garbage = "{\"DebuggerVersion\":";
    ASSERT_TRUE(engine::PlayerConnection::Instance().Send(
        RemoteDebuggerDefine::PlayerSendToEditorMessageID,
        std::span(reinterpret_cast<const uint8_t*>(garbage.data()), garbage.size())));
    // The search for a report begins at the unreadable message, so reports that came before it do
    // not end the wait.
    received = Exchange(watcher, 500, [](const auto& all) {
        const auto bad = std::find_if(all.begin(), all.end(), [](const auto& r) { return !r.Report; });
        return bad != all.end() && std::any_of(bad, all.end(), [](const auto& r) { return r.Report.has_value(); });
    });
    const auto bad = std::find_if(received.begin(), received.end(), [](const auto& r) { return !r.Report; });
    ASSERT_NE(bad, received.end()) << "a message that is no report comes back as an error, not as nothing";
    EXPECT_FALSE(bad->Error.empty());
    EXPECT_TRUE(std::any_of(bad, received.end(), [](const auto& r) { return r.Report.has_value(); }))
        << "and the reports after it are still read";
    // A message that cannot be read costs only itself; the connection stays open.
    EXPECT_TRUE(watcher.IsConnected());
}

TEST_F(DiagViewEndToEnd, NoPlayerNoConnection) {
    // The port number in _port was valid a moment ago, so the failure below comes from the missing
    // listener and not from a bad number.
    engine::PlayerConnection::Instance().Close();
    tools::DiagnosticsClient client;
    std::string error;
    EXPECT_FALSE(client.Start(_port, false, &error)) << "nobody listens on the port any more";
    EXPECT_FALSE(error.empty()) << "the reason reaches the caller";
}

}  // namespace
}  // namespace qel::test
