/*
 * Tests where log messages end up and how settings shape file names and folder paths. QelLogger
 * sends messages to the engine log until a game logger is installed, and ResourceReleaseLog splits
 * its message into tagged lines. QelAssetSettingsData finds its settings asset in
 * engine::Resources under the name "QelAssetSettings" and keeps using it, so a test that registers
 * an asset after an earlier lookup calls Reset first. The logger, resources and paths are set
 * through static calls and are shared state; the fixture's Log() shows what reached the engine
 * log.
 */
#include "core/utility/FileUtility.h"
#include "core/utility/QelAssetSettingsData.h"
#include "core/utility/QelLogger.h"
#include "core/utility/ResourceReleaseLog.h"
#include "engine/runtime/Application.h"
#include "engine/runtime/Resources.h"
#include "tests/support/EngineFixture.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace qel::test {
namespace {

using engine::LogType;

class LogAndSettingsTest : public EngineFixture {};

// Records each call as its level and text in one list, so a single comparison checks level,
// content and order.
class OnlyLogger : public ILogger {
public:
    std::vector<std::string> Lines;
    void Log(const std::string& m) override { Lines.push_back("log:" + m); }
    void Warning(const std::string& m) override { Lines.push_back("warning:" + m); }
    void Error(const std::string& m) override { Lines.push_back("error:" + m); }
    void Exception(const std::exception& e) override { Lines.push_back(std::string("exception:") + e.what()); }
};

TEST_F(LogAndSettingsTest, QelLoggerGoesToTheGameLoggerOrTheEngineLog) {
    // No logger has been installed by this test yet, so these four calls must reach the engine
    // log.
    QelLogger::Log("a");
    QelLogger::Warning("b");
    QelLogger::Error("c");
    QelLogger::Exception(std::runtime_error("d"));
    ASSERT_EQ(Log().Entries().size(), 4u);
    EXPECT_EQ(Log().Entries()[1].Type, LogType::Warning);
    EXPECT_EQ(Log().Entries()[3].Type, LogType::Exception);
    EXPECT_EQ(Log().Entries()[3].Message, "d");

    // The test keeps its own shared pointer, so it can read Lines after handing the logger over.
    auto logger = std::make_shared<OnlyLogger>();
    QelLogger::SetLogger(logger);
    // Drops the four entries from the first half, so that an empty log proves that nothing new
    // arrived.
    Log().Clear();
    QelLogger::Error("only the game sees this");
    QelLogger::Exception(std::runtime_error("boom"));
    EXPECT_TRUE(Log().Entries().empty()) << "with a logger installed the engine log stays untouched";
    EXPECT_EQ(logger->Lines, (std::vector<std::string>{"error:only the game sees this", "exception:boom"}));
}

TEST_F(LogAndSettingsTest, ResourceReleaseLogWritesEachLineTagged) {
    struct Case {
        std::string message;
        std::vector<std::string> lines;
        const char* why;
    };
    // In the first case CR LF counts as one break and the final CR as another, which gives
    // "first", "second" and an empty line. Treating CR and LF as separate breaks would add an
    // empty line between the two.
    const Case cases[] = {
        {"first\r\nsecond\r",
         {"[ResourceRelease] first", "[ResourceRelease] second", "[ResourceRelease] "},
         "CR LF and a lone CR end lines; a trailing break leaves an empty last line"},
        {"", {"[ResourceRelease] "}, "an empty message is one empty line"},
        {"a\n\nb", {"[ResourceRelease] a", "[ResourceRelease] ", "[ResourceRelease] b"}, "empty lines are kept"},
        {"[ResourceRelease]x", {"[ResourceRelease]x"}, "a tagged line stays as it is, even without a space"},
        {"[resourcerelease] y", {"[ResourceRelease] [resourcerelease] y"}, "the tag test is case-sensitive"},
    };
    for (const auto& c : cases) {
        Log().Clear();
        ResourceReleaseLog::Warning(c.message);
        EXPECT_EQ(Log().Messages(LogType::Warning), c.lines) << c.why;
        // Counts entries of all types, so a line logged additionally under another level would be
        // noticed.
        EXPECT_EQ(Log().Entries().size(), c.lines.size()) << c.why;
    }
}

// Names have the form prefix_package_version.extension, and an empty prefix also drops its
// underscore. The version file leaves out the version, so its name stays the same from one version
// to the next.
TEST_F(LogAndSettingsTest, FileNamesWithAndWithoutPrefix) {
    EXPECT_EQ(QelAssetSettingsData::GetManifestBinaryFileName("Main", "1.0.3"), "Main_1.0.3.bytes");
    EXPECT_EQ(QelAssetSettingsData::GetManifestJsonFileName("Main", "1.0.3"), "Main_1.0.3.json");
    EXPECT_EQ(QelAssetSettingsData::GetPackageHashFileName("Main", "1.0.3"), "Main_1.0.3.hash");
    EXPECT_EQ(QelAssetSettingsData::GetBuildReportFileName("Main", "1.0.3"), "Main_1.0.3.report");
    EXPECT_EQ(QelAssetSettingsData::GetPackageVersionFileName("Main"), "Main.version");

    auto settings = std::make_shared<QelAssetSettings>();
    settings->PackageManifestPrefix = "P";
    engine::Resources::Register("QelAssetSettings", settings);
    // The lookups above already ran without this asset. Reset makes the next call search again and
    // find the registered one.
    QelAssetSettingsData::Reset();
    EXPECT_EQ(QelAssetSettingsData::GetManifestBinaryFileName("Main", "1.0.3"), "P_Main_1.0.3.bytes");
    EXPECT_EQ(QelAssetSettingsData::GetPackageHashFileName("Main", "1.0.3"), "P_Main_1.0.3.hash");
    EXPECT_EQ(QelAssetSettingsData::GetPackageVersionFileName("Main"), "P_Main.version");
    settings->PackageManifestPrefix = "Q";
    EXPECT_EQ(QelAssetSettingsData::GetPackageVersionFileName("Main"), "Q_Main.version")
        << "the same asset is used, so run-time changes show at once";
}

TEST_F(LogAndSettingsTest, FolderRoots) {
    engine::Application::SetStreamingAssetsPath("/app/streaming");
    engine::Application::SetPersistentDataPath("/data/persist");
    // Backslashes show how the two roots differ: the Linux root appends "/qel" to the path as it
    // is, while the editor root takes the parent folder and turns its separators into forward
    // slashes.
    engine::Application::SetDataPath("C:\\proj\\Assets");
    EXPECT_EQ(QelAssetSettingsData::GetDefaultBuiltinRoot(), "/app/streaming/qel");
    EXPECT_EQ(QelAssetSettingsData::GetDefaultCacheRoot(), "/data/persist/qel");
    EXPECT_EQ(QelAssetSettingsData::GetStandaloneLinuxCacheRoot(), "C:\\proj\\Assets/qel");
    EXPECT_EQ(QelAssetSettingsData::GetEditorCacheRoot(), "C:/proj/qel");

    auto settings = std::make_shared<QelAssetSettings>();
    // With an empty folder name the root is returned unchanged, without a trailing slash.
    settings->DefaultQelFolderName = "";
    engine::Resources::Register("QelAssetSettings", settings);
    QelAssetSettingsData::Reset();
    EXPECT_EQ(QelAssetSettingsData::GetDefaultBuiltinRoot(), "/app/streaming");
    EXPECT_EQ(QelAssetSettingsData::GetDefaultCacheRoot(), "/data/persist");

    // The shared pointer settings still holds the object after Destroy, so a kept asset has to be
    // tested for being destroyed and not just for null.
    engine::Object::Destroy(settings);
    EXPECT_EQ(QelAssetSettingsData::GetDefaultQelFolderName(), "qel")
        << "a destroyed asset is loaded again; without one the defaults apply";
}

TEST_F(LogAndSettingsTest, SettingsFromAJsonFile) {
    TempDir dir;
    FileUtility::WriteAllText(dir.File("full.json"),
                              R"({"DefaultQelFolderName": "assets", "PackageManifestPrefix": "P"})");
    FileUtility::WriteAllText(dir.File("partial.json"), R"({"PackageManifestPrefix": "X"})");
    // Valid JSON, but with a number where a string belongs, so this reaches the type check and not
    // merely the parser.
    FileUtility::WriteAllText(dir.File("broken.json"), R"({"DefaultQelFolderName": 5})");

    auto full = QelAssetSettings::FromJsonFile(dir.File("full.json"));
    ASSERT_TRUE(full);
    EXPECT_EQ(full->DefaultQelFolderName, "assets");
    EXPECT_EQ(full->PackageManifestPrefix, "P");
    auto partial = QelAssetSettings::FromJsonFile(dir.File("partial.json"));
    ASSERT_TRUE(partial);
    EXPECT_EQ(partial->DefaultQelFolderName, "qel") << "a missing key keeps its default";

    EXPECT_EQ(QelAssetSettings::FromJsonFile(dir.File("broken.json")), nullptr) << "a wrong type is refused";
    EXPECT_EQ(QelAssetSettings::FromJsonFile(dir.File("missing.json")), nullptr);
    // One error each for the wrong type and the missing file, which also means that the two
    // successful loads logged none.
    EXPECT_EQ(Log().Count(LogType::Error), 2u);

    // This is the first use of QelAssetSettingsData in the test and there is no Reset before it,
    // so the result relies on no other asset being held from earlier.
    engine::Resources::Register("QelAssetSettings", full);
    EXPECT_EQ(QelAssetSettingsData::GetPackageVersionFileName("Main"), "P_Main.version");
}

}  // namespace
}  // namespace qel::test
