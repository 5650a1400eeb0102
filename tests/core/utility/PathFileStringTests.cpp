/*
 * Checks the path, text formatting and file helpers, mostly through tables of an input, the
 * expected result and a note that is printed on failure. The path and string tests are pure calls
 * with no set-up. The file tests share a fixture whose temporary folder is built anew for each
 * test, and they go round the helpers with raw reads and writes wherever exact bytes matter. The
 * line between the two kinds of failure is pinned here too: a missing file reads as an empty
 * optional, while other file system errors are thrown.
 */
#include "core/utility/FileUtility.h"
#include "core/utility/PathUtility.h"
#include "core/utility/StringUtility.h"
#include "tests/support/TempDir.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace qel {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// These helpers work on the text alone and do not ask the file system. Combine joins with one
// slash without looking at its parts, so "a/" and "b" give "a//b", and an empty first part turns
// "b" into the absolute "/b".
TEST(PathUtilityTest, TextForms) {
    struct Case {
        const char* what;
        std::string actual;
        std::string expected;
    };
    // RemoveExtension cuts at the last full stop of the whole text, not of the last segment. In
    // "v1.2/name" that stop is at index 2, so the folder's tail and the file name go with it and
    // "v1" is left. NormalizePath swaps character for character, so a doubled backslash becomes a
    // doubled slash and is not collapsed.
    const Case cases[] = {
        {"one slash between parts", PathUtility::Combine("a", "b"), "a/b"},
        {"trailing slash is kept, giving two", PathUtility::Combine("a/", "b"), "a//b"},
        {"empty part contributes nothing", PathUtility::Combine("", "b"), "/b"},
        {"three parts", PathUtility::Combine("a", "b", "c"), "a/b/c"},
        {"four parts", PathUtility::Combine("a", "b", "c", "d"), "a/b/c/d"},
        {"braces in a part are text, not placeholders", PathUtility::Combine("{1}", "x"), "{1}/x"},
        {"backslashes become slashes", PathUtility::NormalizePath("C:\\a\\b\\\\c"), "C:/a/b//c"},
        {"nothing else changes", PathUtility::NormalizePath(" a/./b/ "), " a/./b/ "},
        {"last extension only", PathUtility::RemoveExtension("a.b.c"), "a.b"},
        {"no full stop: unchanged", PathUtility::RemoveExtension("folder/name"), "folder/name"},
        {"empty stays empty", PathUtility::RemoveExtension(""), ""},
        {"full stop in a folder part counts too", PathUtility::RemoveExtension("v1.2/name"), "v1"},
        {"leading full stop leaves nothing", PathUtility::RemoveExtension(".hidden"), ""},
    };
    for (const auto& c : cases) EXPECT_EQ(c.actual, c.expected) << c.what;
}

TEST(PathUtilityTest, HasDoubleSlashes) {
    struct Case {
        const char* url;
        bool expected;
        const char* what;
    };
    const Case cases[] = {
        {"http://host/a/b", false, "the scheme separator alone does not count"},
        {"http://host//a", true, "empty path segment after the host"},
        {"http://host/a//", true, "double slash at the end"},
        {"http://host\\\\a", true, "two backslashes"},
        {"http://host/a\\b", false, "one backslash is not a double"},
        {"file:///root/a", false, "the third slash of a file URL starts the path"},
        {"a//b", true, "no scheme: the whole text is examined"},
        {"http://host/x?u=ftp://y", true, "a second :// is examined"},
        {"", false, "empty text"},
    };
    for (const auto& c : cases) EXPECT_EQ(PathUtility::HasDoubleSlashes(c.url), c.expected) << c.what;
}

// A name is accepted only if each segment is plain. Names with dot segments are refused outright,
// not resolved and then compared, so even harmless ones such as "a/./b" fail.
TEST(PathUtilityTest, HostileNamesNeverLeaveTheRoot) {
    // The root has no trailing slash on purpose of the "../abc" row: that name resolves to
    // "/cache/abc", which begins with the text "/cache/ab", so a bare prefix comparison would let
    // it through.
    const std::string root = "/cache/ab";
    struct Case {
        std::string name;
        bool safe;
        const char* what;
    };
    const Case cases[] = {
        {"bundle.bundle", true, "plain file name"},
        {"ab/cd/file.bin", true, "nested plain segments"},
        {"..file", true, "dots inside a segment are just text"},
        {"", false, "empty names the root itself"},
        {"/etc/passwd", false, "absolute path"},
        {"..", false, "parent folder"},
        {"../abc", false, "sibling sharing the root's prefix: /cache/abc"},
        {"a/../../x", false, ".. in the middle climbs out"},
        {"a/..", false, ".. at the end names the root"},
        {".", false, "dot names the root itself"},
        {"a/./b", false, "dot segment"},
        {"a//b", false, "empty segment"},
        {"a/", false, "trailing slash names a folder"},
        {"a\\..\\..\\x", false, "backslash, a separator on Windows"},
        {std::string("a\0b", 3), false, "NUL cuts the name short in system calls"},
        {"C:evil", false, "drive-relative path"},
        {"c:/x", false, "drive letter"},
    };
    // Both functions run on each row, so the check and the join cannot drift apart: a name that
    // IsSafeRelativeName refuses must also give no path from JoinUnderRoot.
    for (const auto& c : cases) {
        EXPECT_EQ(PathUtility::IsSafeRelativeName(c.name), c.safe) << c.what;
        const std::optional<std::string> joined = PathUtility::JoinUnderRoot(root, c.name);
        // A filled optional compares equal to a string only when it holds that exact text, so this
        // also fails if the join returns nothing.
        if (c.safe) {
            EXPECT_EQ(joined, root + "/" + c.name) << c.what;
        } else {
            EXPECT_EQ(joined, std::nullopt) << c.what;
        }
    }
    EXPECT_EQ(PathUtility::JoinUnderRoot("/", "a"), "/a") << "no double slash after a root that ends in one";
    EXPECT_EQ(PathUtility::JoinUnderRoot("", "a"), std::nullopt) << "an empty root would make the name absolute";
}

TEST(StringUtilityTest, FormatReplacesNumberedPlaceholders) {
    EXPECT_EQ(StringUtility::Format("<{0}>", "x"), "<x>");
    EXPECT_EQ(StringUtility::Format("{1}{0}{1}", "a", "b"), "bab");
    // An empty argument is still an argument: its place is filled with nothing and both dashes
    // stay, giving "a--c".
    EXPECT_EQ(StringUtility::Format("{0}-{1}-{2}", "a", "", "c"), "a--c");
    // Doubled braces are an escape for a literal brace, so "{{0}}" comes out as "{0}" and is not
    // filled in on a second pass.
    EXPECT_EQ(StringUtility::Format("{{0}} {0}", "x"), "{0} x");
    EXPECT_EQ(StringUtility::Format("{3}{2}{1}{0}", std::vector<std::string>{"a", "b", "c", "d"}), "dcba");
    EXPECT_EQ(StringUtility::Format("none", std::vector<std::string>{}), "none");
}

TEST(StringUtilityTest, FormatErrors) {
    // The unary plus turns each captureless lambda into a plain function pointer. Without it every
    // lambda has a type of its own and the braced list has no common element type. The four calls
    // cover one, two and three arguments and the vector form.
    for (const auto& call : {+[] { StringUtility::Format("", "x"); }, +[] { StringUtility::Format("", "x", "y"); },
                             +[] { StringUtility::Format("", "x", "y", "z"); },
                             +[] { StringUtility::Format("", std::vector<std::string>{"x"}); }}) {
        // A try block is used instead of EXPECT_THROW because the message is compared as well.
        // ADD_FAILURE does not end the test, so the remaining forms still run after one of them
        // accepts an empty format.
        try {
            call();
            ADD_FAILURE() << "empty format accepted";
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), "Value cannot be null.");
        }
    }
    // With one argument the only valid index is 0, so "{1}" is out of range. The next format is
    // malformed because its brace is not closed.
    EXPECT_THROW(StringUtility::Format("{1}", "only one"), fmt::format_error);
    EXPECT_THROW(StringUtility::Format("{0", "x"), fmt::format_error);
}

// The order matters: the long text goes first, so that leftovers of its 5000 characters would show
// up in the one-character result that follows.
TEST(StringUtilityTest, ReusedBuilderNeverLeaksEarlierText) {
    const std::string longText(5000, 'L');  // beyond the builder's first capacity
    EXPECT_EQ(StringUtility::Format("{0}", longText), longText);
    EXPECT_EQ(StringUtility::Format("{0}", "s"), "s");
}

TEST(StringUtilityTest, ThreadsFormattingAtOnceEachGetTheirOwnText) {
    // Mismatches are counted and not asserted inside the thread. Each thread writes to its own
    // counter, so the counters need no lock, and they are read only after both joins.
    auto work = [](const std::string& tag, int* failures) {
        for (int i = 0; i < 20000; ++i) {
            const std::string n = std::to_string(i);
            if (StringUtility::Format("{0}:{1}/{0}", tag, n) != tag + ":" + n + "/" + tag) ++*failures;
        }
    };
    int failuresA = 0, failuresB = 0;
    // The two tags differ in letter and length, so mixed buffers show up as wrong text or wrong
    // size. For i = 12 this thread expects 100 + 1 + 2 + 1 + 100 = 204 characters, the other one
    // the six of "b:12/b".
    std::thread a(work, std::string(100, 'a'), &failuresA);
    std::thread b(work, "b", &failuresB);
    a.join();
    b.join();
    EXPECT_EQ(failuresA, 0);
    EXPECT_EQ(failuresB, 0);
}

class FileUtilityTest : public ::testing::Test {
protected:
    std::string Path(const std::string& relative) const { return _folder.File(relative); }
    // Reads the bytes without FileUtility, so a fault in its decoding cannot hide itself. A file
    // that cannot be opened gives an empty string, the same as an empty file.
    static std::string Raw(const std::string& path) {
        std::ifstream file(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), {});
    }
    static void PutRaw(const std::string& path, const std::string& content) {
        // The stream is a temporary that closes at the end of this statement, so the content can
        // be read as soon as the call returns. It creates no folders, so the parent must exist.
        std::ofstream(path, std::ios::binary) << content;
    }

    test::TempDir _folder;
};

TEST_F(FileUtilityTest, MissingFilesReadAsNothing) {
    EXPECT_EQ(FileUtility::ReadAllText(Path("missing.txt")), std::nullopt);
    EXPECT_EQ(FileUtility::ReadAllBytes(Path("missing.bin")), std::nullopt);
    EXPECT_EQ(FileUtility::ReadAllBytes(Path("no/such/folder/x.bin")), std::nullopt);
    EXPECT_EQ(FileUtility::ReadAllText(_folder.Str()), std::nullopt) << "a folder is no file";
    // A size has no "nothing" value to return, so here a missing file is an exception, unlike the
    // reads above.
    EXPECT_THROW(FileUtility::GetFileSize(Path("missing.bin")), fs::filesystem_error);
}

TEST_F(FileUtilityTest, WritesCreateTheFolderChainAndReplaceWhole) {
    const std::string path = Path("a/b/c/data.bin");
    // The zero bytes, one of them last, show that the length comes from the vector and not from a
    // terminator.
    const Bytes data = {0, 1, 2, 0xFF, 0};
    FileUtility::WriteAllBytes(path, data);
    EXPECT_EQ(FileUtility::ReadAllBytes(path), data);
    EXPECT_EQ(FileUtility::GetFileSize(path), 5);

    FileUtility::WriteAllBytes(path, Bytes{9});  // shorter: no old tail may remain
    EXPECT_EQ(FileUtility::ReadAllBytes(path), Bytes{9});
    FileUtility::WriteAllBytes(path, {});
    EXPECT_EQ(FileUtility::GetFileSize(path), 0);

    const std::string text = Path("t/x.txt");
    FileUtility::WriteAllText(text, "h\xC3\xA9");
    EXPECT_EQ(Raw(text), "h\xC3\xA9") << "UTF-8 without a byte-order mark";
    EXPECT_EQ(FileUtility::ReadAllText(text), "h\xC3\xA9");

    // Two files were written, data.bin and x.txt. Folders add 0 to the sum, and the walk is
    // recursive because a leftover would sit beside its target, deep in the chain.
    size_t entries = 0;
    for (const auto& entry : fs::recursive_directory_iterator(_folder.Path())) entries += entry.is_regular_file();
    EXPECT_EQ(entries, 2u) << "no temporary file may be left behind";
}

TEST_F(FileUtilityTest, ReadAllTextDropsOnlyALeadingByteOrderMark) {
    const std::string bom = "\xEF\xBB\xBF";
    // The file holds 3 + 4 + 3 = 10 bytes. Reading it as text drops the first three and keeps the
    // mark at the end.
    PutRaw(Path("bom.txt"), bom + "text" + bom);
    EXPECT_EQ(FileUtility::ReadAllText(Path("bom.txt")), "text" + bom);
    // A file with nothing but the mark must give an empty text, not an empty optional, which would
    // mean the file is missing.
    PutRaw(Path("only.txt"), bom);
    EXPECT_EQ(FileUtility::ReadAllText(Path("only.txt")), "");
    // The byte 0xFF cannot occur in UTF-8. It is replaced by U+FFFD, which takes three bytes, so a
    // two-byte file reads as four bytes.
    PutRaw(Path("bad.txt"), "a\xFF");
    EXPECT_EQ(FileUtility::ReadAllText(Path("bad.txt")), "a\xEF\xBF\xBD") << "decoded as UTF-8";
    EXPECT_EQ(FileUtility::ReadAllBytes(Path("bom.txt"))->size(), 10u) << "bytes are read as they are";
}

TEST_F(FileUtilityTest, OtherFileSystemErrorsReachTheCaller) {
    // A regular file stands where the next calls need a folder, so creating the folder chain has
    // to fail. The last check of the test shows that the failed calls left its content alone.
    PutRaw(Path("file"), "x");
    EXPECT_THROW(FileUtility::WriteAllText(Path("file/inside.txt"), "y"), std::system_error)
        << "a folder part that is a file";
    EXPECT_THROW(FileUtility::CreateDirectory(Path("file/sub")), std::system_error);
    EXPECT_THROW(FileUtility::WriteAllText(_folder.Str(), "y"), std::system_error) << "target is a folder";
    EXPECT_EQ(Raw(Path("file")), "x");
}

TEST_F(FileUtilityTest, CreateFileDirectoryCreatesOnlyTheFolderPart) {
    // The last part of the path is taken as a file name even though nothing of that name exists,
    // so only x and x/y are made.
    FileUtility::CreateFileDirectory(Path("x/y/file.txt"));
    EXPECT_TRUE(fs::is_directory(Path("x/y")));
    EXPECT_FALSE(fs::exists(Path("x/y/file.txt")));
    FileUtility::CreateDirectory(Path("x/y"));  // existing: nothing happens
    FileUtility::CreateDirectory(Path("p/q"));
    EXPECT_TRUE(fs::is_directory(Path("p/q")));
}

}  // namespace
}  // namespace qel
