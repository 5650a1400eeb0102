#include "filesystems/builtin/CatalogTools.h"

#include "core/utility/BufferReader.h"
#include "core/utility/BufferWriter.h"
#include "core/utility/FileUtility.h"
#include "filesystems/builtin/CatalogDefine.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <stdexcept>

namespace qel {

namespace {

// Two empty strings: the least an entry takes on the wire.
constexpr size_t MinEntryBytes = 4;

}  // namespace

std::vector<uint8_t> CatalogTools::SerializeToBinaryBytes(const DefaultBuiltinFileCatalog& catalog) {
    // Sized to the catalog, up to FileMaxSize: a larger one runs out of room and throws.
    size_t size = 4 + 2 + std::string_view(CatalogDefine::FileVersion).size() + 2 + catalog.PackageName.size() + 2 +
                  catalog.PackageVersion.size() + 4;
    for (const auto& entry : catalog.Wrappers) size += MinEntryBytes + entry.BundleGUID.size() + entry.FileName.size();
    BufferWriter writer(static_cast<int32_t>(std::min<size_t>(size, CatalogDefine::FileMaxSize)));
    writer.WriteUInt32(CatalogDefine::FileMagicNumber);
    // Always the constant: a reader accepts no other.
    writer.WriteUTF8(CatalogDefine::FileVersion);
    writer.WriteUTF8(catalog.PackageName);
    writer.WriteUTF8(catalog.PackageVersion);
    writer.WriteInt32(static_cast<int32_t>(catalog.Wrappers.size()));
    for (const auto& entry : catalog.Wrappers) {
        writer.WriteUTF8(entry.BundleGUID);
        writer.WriteUTF8(entry.FileName);
    }
    return writer.GetBytes();
}

void CatalogTools::SerializeToBinary(const std::string& savePath, const DefaultBuiltinFileCatalog& catalog) {
    const std::vector<uint8_t> bytes = SerializeToBinaryBytes(catalog);
    // Through a temporary name: a failed write leaves the old file, never half a catalog.
    FileUtility::WriteAllBytes(savePath, bytes);
}

DefaultBuiltinFileCatalog CatalogTools::DeserializeFromBinary(std::span<const uint8_t> binaryData) {
    if (binaryData.size() > static_cast<size_t>(CatalogDefine::FileMaxSize))
        throw std::runtime_error("The catalog file is too large : " + std::to_string(binaryData.size()) + " bytes");
    BufferReader reader(binaryData);
    if (reader.ReadUInt32() != CatalogDefine::FileMagicNumber) throw std::runtime_error("Invalid catalog file !");
    std::string fileVersion = reader.ReadUTF8();
    if (fileVersion != CatalogDefine::FileVersion)
        throw std::runtime_error("The catalog file version are not compatible : " + fileVersion +
                                 " != " + CatalogDefine::FileVersion);

    DefaultBuiltinFileCatalog catalog;
    catalog.FileVersion = std::move(fileVersion);
    catalog.PackageName = reader.ReadUTF8();
    catalog.PackageVersion = reader.ReadUTF8();
    const int32_t count = reader.ReadInt32();
    if (count < 0) throw std::runtime_error("The catalog file entry count is negative : " + std::to_string(count));
    // The count comes from outside: it must fit the bytes left before anything is reserved for it.
    const size_t needed = static_cast<size_t>(count) * MinEntryBytes;
    if (needed > reader.Remaining())
        throw std::runtime_error("The catalog file entry count " + std::to_string(count) + " needs at least " +
                                 std::to_string(needed) + " bytes, only " + std::to_string(reader.Remaining()) +
                                 " are left !");
    catalog.Wrappers.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        DefaultBuiltinFileCatalog::CatalogFileEntry entry;
        entry.BundleGUID = reader.ReadUTF8();
        entry.FileName = reader.ReadUTF8();
        catalog.Wrappers.push_back(std::move(entry));
    }
    return catalog;
}

std::string CatalogTools::SerializeToJsonText(const DefaultBuiltinFileCatalog& catalog) {
    nlohmann::ordered_json json;
    json["FileVersion"] = catalog.FileVersion;
    json["PackageName"] = catalog.PackageName;
    json["PackageVersion"] = catalog.PackageVersion;
    json["Wrappers"] = nlohmann::ordered_json::array();
    for (const auto& entry : catalog.Wrappers)
        json["Wrappers"].push_back({{"BundleGUID", entry.BundleGUID}, {"FileName", entry.FileName}});
    return json.dump(4);
}

void CatalogTools::SerializeToJson(const std::string& savePath, const DefaultBuiltinFileCatalog& catalog) {
    FileUtility::WriteAllText(savePath, SerializeToJsonText(catalog));
}

DefaultBuiltinFileCatalog CatalogTools::DeserializeFromJson(std::string_view jsonContent) {
    const auto json = nlohmann::json::parse(jsonContent);
    if (!json.is_object()) throw std::runtime_error("The catalog json is not an object !");
    DefaultBuiltinFileCatalog catalog;
    // Missing keys stay empty, as the engine's reader of plain records leaves them.
    catalog.FileVersion = json.value("FileVersion", std::string());
    catalog.PackageName = json.value("PackageName", std::string());
    catalog.PackageVersion = json.value("PackageVersion", std::string());
    if (const auto it = json.find("Wrappers"); it != json.end() && !it->is_null()) {
        for (const auto& element : it->get_ref<const nlohmann::json::array_t&>()) {
            DefaultBuiltinFileCatalog::CatalogFileEntry entry;
            entry.BundleGUID = element.value("BundleGUID", std::string());
            entry.FileName = element.value("FileName", std::string());
            catalog.Wrappers.push_back(std::move(entry));
        }
    }
    return catalog;
}

}  // namespace qel
