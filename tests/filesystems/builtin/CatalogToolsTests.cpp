#include "filesystems/builtin/CatalogTools.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace qel::test {
namespace {

// Little-endian pieces of a catalog image, written by hand.
struct Image {
    std::vector<uint8_t> Bytes;
    Image& U32(uint32_t v) {
        for (int i = 0; i < 4; ++i) Bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
        return *this;
    }
    Image& Str(const std::string& s) {
        Bytes.push_back(static_cast<uint8_t>(s.size()));
        Bytes.push_back(static_cast<uint8_t>(s.size() >> 8));
        Bytes.insert(Bytes.end(), s.begin(), s.end());
        return *this;
    }
    Image& Raw(std::vector<uint8_t> raw) {
        Bytes.insert(Bytes.end(), raw.begin(), raw.end());
        return *this;
    }
};

// magic, "1.0.0", package name, package version, entry count.
Image Header(const std::string& version, int32_t count, const std::string& name = "pkg") {
    Image image;
    image.Raw({0xEE, 0xC5, 0x33, 0x01}).Str(version).Str(name).Str("v1").U32(static_cast<uint32_t>(count));
    return image;
}

TEST(CatalogToolsTest, TheImageIsReadAndWrittenByteForByte) {
    const std::vector<uint8_t> image = Header("1.0.0", 2)
                                           .Str("aa11")
                                           .Str("a.bundle")
                                           .Str("aa11")
                                           .Str("dup.bundle")  // a duplicate GUID is kept, in file order
                                           .Bytes;
    std::vector<uint8_t> withTail = image;
    withTail.insert(withTail.end(), {1, 2, 3});  // bytes after the last entry are ignored

    const DefaultBuiltinFileCatalog catalog = CatalogTools::DeserializeFromBinary(withTail);
    EXPECT_EQ(catalog.FileVersion, "1.0.0");
    EXPECT_EQ(catalog.PackageName, "pkg");
    EXPECT_EQ(catalog.PackageVersion, "v1");
    ASSERT_EQ(catalog.Wrappers.size(), 2u);
    EXPECT_EQ(catalog.Wrappers[0].BundleGUID, "aa11");
    EXPECT_EQ(catalog.Wrappers[0].FileName, "a.bundle");
    EXPECT_EQ(catalog.Wrappers[1].BundleGUID, "aa11");
    EXPECT_EQ(catalog.Wrappers[1].FileName, "dup.bundle");

    DefaultBuiltinFileCatalog written = catalog;
    written.FileVersion = "9.9.9";  // the writer stamps its own constant
    EXPECT_EQ(CatalogTools::SerializeToBinaryBytes(written), image);

    TempDir dir;
    CatalogTools::SerializeToBinary(dir.File("BuildinCatalog.bytes"), written);
    const std::string file = ReadText(dir.File("BuildinCatalog.bytes"));
    EXPECT_EQ(std::vector<uint8_t>(file.begin(), file.end()), image) << "the file holds exactly the image";
}

TEST(CatalogToolsTest, AnEmptyCatalogKeepsItsNameAndVersion) {
    DefaultBuiltinFileCatalog empty;
    empty.PackageVersion = "v2";  // PackageName left empty: count 0 on the wire
    const auto bytes = CatalogTools::SerializeToBinaryBytes(empty);
    EXPECT_EQ(bytes, Image().Raw({0xEE, 0xC5, 0x33, 0x01}).Str("1.0.0").Str("").Str("v2").U32(0).Bytes);
    const auto read = CatalogTools::DeserializeFromBinary(bytes);
    EXPECT_EQ(read.PackageName, "");
    EXPECT_EQ(read.PackageVersion, "v2");
    EXPECT_TRUE(read.Wrappers.empty());
}

TEST(CatalogToolsTest, BadImagesFailWithAClearText) {
    const uint32_t huge = 0x7FFFFFFF;
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        std::string error;  // empty: the reader's out-of-range error
    };
    const std::vector<Case> cases = {
        {"magic in the wrong byte order", Image().Raw({0x01, 0x33, 0xC5, 0xEE}).Str("1.0.0").Bytes,
         "Invalid catalog file !"},
        {"a newer version", Header("1.0.1", 0).Bytes, "The catalog file version are not compatible : 1.0.1 != 1.0.0"},
        {"a shorter version", Header("1.0", 0).Bytes, "The catalog file version are not compatible : 1.0 != 1.0.0"},
        {"no version", Header("", 0).Bytes, "The catalog file version are not compatible :  != 1.0.0"},
        {"a negative count", Header("1.0.0", -1).Bytes, "The catalog file entry count is negative : -1"},
        // Caught before anything is reserved for the count.
        {"a count the bytes left cannot hold",
         Header("1.0.0", static_cast<int32_t>(huge)).Raw(std::vector<uint8_t>(10)).Bytes,
         "The catalog file entry count 2147483647 needs at least 8589934588 bytes, only 10 are left !"},
        {"cut off inside an entry", Header("1.0.0", 1).Str("aa11").Raw({5, 0, 'a'}).Bytes, ""},
        {"cut off inside the header", Image().Raw({0xEE, 0xC5, 0x33}).Bytes, ""},
    };
    for (const auto& c : cases) {
        try {
            CatalogTools::DeserializeFromBinary(c.bytes);
            ADD_FAILURE() << c.what << ": read without an error";
        } catch (const std::out_of_range& e) {
            EXPECT_TRUE(c.error.empty()) << c.what << ": " << e.what();
        } catch (const std::exception& e) {
            EXPECT_EQ(e.what(), c.error) << c.what;
        }
    }
}

TEST(CatalogToolsTest, AFileOverTheSizeBoundIsRefusedUnread) {
    std::vector<uint8_t> bytes = Header("1.0.0", 0).Bytes;
    bytes.resize(104857601);
    try {
        CatalogTools::DeserializeFromBinary(bytes);
        ADD_FAILURE() << "a catalog over 100 MiB is read";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "The catalog file is too large : 104857601 bytes");
    }
}

TEST(CatalogToolsTest, TheJsonTwinKeepsTheFieldOrderAndReadsBack) {
    DefaultBuiltinFileCatalog catalog;
    catalog.FileVersion = "1.0.0";
    catalog.PackageName = "pkg";
    catalog.PackageVersion = "v1";
    catalog.Wrappers = {{"aa11", "a.bundle"}, {"bb22", "b.bundle"}};
    const std::string text = CatalogTools::SerializeToJsonText(catalog);
    const size_t order[] = {text.find("\"FileVersion\""), text.find("\"PackageName\""), text.find("\"PackageVersion\""),
                            text.find("\"Wrappers\""),    text.find("\"BundleGUID\""),  text.find("\"FileName\"")};
    for (size_t i = 1; i < std::size(order); ++i) EXPECT_LT(order[i - 1], order[i]) << "keys in field order:\n" << text;

    TempDir dir;
    CatalogTools::SerializeToJson(dir.File("BuildinCatalog.json"), catalog);
    const auto read = CatalogTools::DeserializeFromJson(ReadText(dir.File("BuildinCatalog.json")));
    EXPECT_EQ(read.PackageName, "pkg");
    EXPECT_EQ(read.PackageVersion, "v1");
    ASSERT_EQ(read.Wrappers.size(), 2u);
    EXPECT_EQ(read.Wrappers[1].BundleGUID, "bb22");
    EXPECT_EQ(read.Wrappers[1].FileName, "b.bundle");
}

}  // namespace
}  // namespace qel::test
