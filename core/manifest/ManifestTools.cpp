#include "core/manifest/ManifestTools.h"

#include "core/manifest/DeserializeManifestOperation.h"
#include "core/manifest/IManifestProcessServices.h"
#include "core/manifest/ManifestConstants.h"
#include "core/manifest/PackageManifest.h"
#include "core/utility/BufferWriter.h"
#include "core/utility/FileUtility.h"
#include "core/utility/HashUtility.h"
#include "core/utility/NotImplemented.h"
#include "core/utility/PackageVersionRule.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <limits>
#include <stdexcept>

namespace qel {

namespace {

using OrderedJson = nlohmann::ordered_json;
using Json = nlohmann::json;

// --- JSON reading: every field is checked for kind and range ---

// Where a field sits, formatted only when it is wrong.
struct Where {
    const char* List = nullptr;  // null for a header field
    size_t Index = 0;
    const char* Key = "";
};

[[noreturn]] void ThrowField(const Where& where) {
    const std::string path =
        where.List ? fmt::format("{0}[{1}].{2}", where.List, where.Index, where.Key) : std::string(where.Key);
    throw std::runtime_error("The manifest json field is invalid : " + path);
}

const Json* Member(const Json& object, const char* key) {
    const auto it = object.find(key);
    return (it == object.end() || it->is_null()) ? nullptr : &*it;
}

// Absent or null texts and arrays read as empty, as in the binary form.
std::string ReadText(const Json& object, const Where& where) {
    const Json* value = Member(object, where.Key);
    if (!value) return {};
    if (!value->is_string()) ThrowField(where);
    return value->get<std::string>();
}

std::vector<std::string> ReadTextArray(const Json& object, const Where& where) {
    std::vector<std::string> result;
    const Json* value = Member(object, where.Key);
    if (!value) return result;
    if (!value->is_array()) ThrowField(where);
    result.reserve(value->size());
    for (const Json& item : *value) {
        if (!item.is_string()) ThrowField(where);
        result.push_back(item.get<std::string>());
    }
    return result;
}

bool ReadBool(const Json& object, const Where& where, bool optional = false) {
    const Json* value = Member(object, where.Key);
    if (!value && optional) return false;
    if (!value || !value->is_boolean()) ThrowField(where);
    return value->get<bool>();
}

// Integers only (no fractions, no texts), within the field's own range.
template <typename T>
T ReadIntegerValue(const Json& value, const Where& where) {
    if (value.is_number_unsigned()) {
        const auto v = value.get<uint64_t>();
        if (v > static_cast<uint64_t>(std::numeric_limits<T>::max())) ThrowField(where);
        return static_cast<T>(v);
    }
    if (value.is_number_integer()) {
        const auto v = value.get<int64_t>();
        if constexpr (std::is_signed_v<T>) {
            if (v < static_cast<int64_t>(std::numeric_limits<T>::min()) ||
                v > static_cast<int64_t>(std::numeric_limits<T>::max()))
                ThrowField(where);
        } else {
            if (v < 0 || static_cast<uint64_t>(v) > static_cast<uint64_t>(std::numeric_limits<T>::max()))
                ThrowField(where);
        }
        return static_cast<T>(v);
    }
    ThrowField(where);
}

template <typename T>
T ReadInteger(const Json& object, const Where& where) {
    const Json* value = Member(object, where.Key);
    if (!value) ThrowField(where);
    return ReadIntegerValue<T>(*value, where);
}

std::vector<int32_t> ReadIdArray(const Json& object, const Where& where) {
    std::vector<int32_t> result;
    const Json* value = Member(object, where.Key);
    if (!value) return result;
    if (!value->is_array()) ThrowField(where);
    result.reserve(value->size());
    for (const Json& item : *value) result.push_back(ReadIntegerValue<int32_t>(item, where));
    return result;
}

const Json& ReadList(const Json& root, const char* key) {
    static const Json Empty = Json::array();
    const Json* value = Member(root, key);
    if (!value) return Empty;
    if (!value->is_array()) ThrowField({nullptr, 0, key});
    return *value;
}

std::shared_ptr<PackageManifest> ReadJsonManifest(std::string_view jsonContent) {
    const Json root = Json::parse(jsonContent.begin(), jsonContent.end());
    if (!root.is_object()) throw std::runtime_error("The manifest json is not an object !");

    auto manifest = std::make_shared<PackageManifest>();
    manifest->FileVersion = ReadText(root, {nullptr, 0, "FileVersion"});
    manifest->EnableAddressable = ReadBool(root, {nullptr, 0, "EnableAddressable"});
    manifest->SupportExtensionless = ReadBool(root, {nullptr, 0, "SupportExtensionless"});
    manifest->LocationToLower = ReadBool(root, {nullptr, 0, "LocationToLower"});
    manifest->IncludeAssetGUID = ReadBool(root, {nullptr, 0, "IncludeAssetGUID"});
    // Files of 2025.8.28 have no such field.
    manifest->ReplaceAssetPathWithAddress = ReadBool(root, {nullptr, 0, "ReplaceAssetPathWithAddress"}, true);
    manifest->OutputNameStyle =
        static_cast<EOutputNameStyle>(ReadInteger<int32_t>(root, {nullptr, 0, "OutputNameStyle"}));
    manifest->BuildBundleType =
        static_cast<EBuildBundleType>(ReadInteger<int32_t>(root, {nullptr, 0, "BuildBundleType"}));
    manifest->BuildPipeline = ReadText(root, {nullptr, 0, "BuildPipeline"});
    manifest->PackageName = ReadText(root, {nullptr, 0, "PackageName"});
    manifest->PackageVersion = ReadText(root, {nullptr, 0, "PackageVersion"});
    manifest->PackageNote = ReadText(root, {nullptr, 0, "PackageNote"});
    // The same rules as the binary header: they decide how the location map is built.
    manifest->CheckHeaderRules();

    // Fields are kept as stored, whatever the play state: tools convert this
    // form to binary, and a replaced path would go into the file for good.
    const Json& assets = ReadList(root, "AssetList");
    manifest->PrepareAssetList(assets.size());
    for (size_t i = 0; i < assets.size(); ++i) {
        const Json& item = assets[i];
        if (!item.is_object()) ThrowField({"AssetList", i, ""});
        PackageAsset asset;
        asset.Address = ReadText(item, {"AssetList", i, "Address"});
        asset.AssetPath = ReadText(item, {"AssetList", i, "AssetPath"});
        asset.AssetGUID = ReadText(item, {"AssetList", i, "AssetGUID"});
        asset.AssetTags = ReadTextArray(item, {"AssetList", i, "AssetTags"});
        asset.BundleID = ReadInteger<int32_t>(item, {"AssetList", i, "BundleID"});
        asset.DependBundleIDs = ReadIdArray(item, {"AssetList", i, "DependBundleIDs"});
        manifest->FillAsset(std::move(asset), false);
    }

    const Json& bundles = ReadList(root, "BundleList");
    manifest->PrepareBundleList(bundles.size());
    for (size_t i = 0; i < bundles.size(); ++i) {
        const Json& item = bundles[i];
        if (!item.is_object()) ThrowField({"BundleList", i, ""});
        PackageBundle bundle;
        bundle.BundleName = ReadText(item, {"BundleList", i, "BundleName"});
        bundle.NativeCRC = ReadInteger<uint32_t>(item, {"BundleList", i, "NativeCRC"});
        bundle.FileHash = ReadText(item, {"BundleList", i, "FileHash"});
        bundle.FileCRC = ReadInteger<uint32_t>(item, {"BundleList", i, "FileCRC"});
        bundle.FileSize = ReadInteger<int64_t>(item, {"BundleList", i, "FileSize"});
        bundle.Encrypted = ReadBool(item, {"BundleList", i, "Encrypted"});
        bundle.Tags = ReadTextArray(item, {"BundleList", i, "Tags"});
        bundle.DependBundleIDs = ReadIdArray(item, {"BundleList", i, "DependBundleIDs"});
        manifest->FillBundle(std::move(bundle));
    }

    manifest->Initialize();
    return manifest;
}

// --- Binary writing ---

void WriteImage(BufferWriter& writer, const PackageManifest& manifest) {
    writer.WriteUInt32(ManifestConstants::FileSign);
    // The layout below is the current one, so the stamp must be too.
    writer.WriteUTF8(ManifestConstants::FileVersion);
    writer.WriteBool(manifest.EnableAddressable);
    writer.WriteBool(manifest.SupportExtensionless);
    writer.WriteBool(manifest.LocationToLower);
    writer.WriteBool(manifest.IncludeAssetGUID);
    writer.WriteBool(manifest.ReplaceAssetPathWithAddress);
    writer.WriteInt32(static_cast<int32_t>(manifest.OutputNameStyle));
    writer.WriteInt32(static_cast<int32_t>(manifest.BuildBundleType));
    writer.WriteUTF8(manifest.BuildPipeline);
    writer.WriteUTF8(manifest.PackageName);
    writer.WriteUTF8(manifest.PackageVersion);
    writer.WriteUTF8(manifest.PackageNote);

    if (manifest.AssetList.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max()))
        throw std::length_error("Too many assets to write !");
    writer.WriteInt32(static_cast<int32_t>(manifest.AssetList.size()));
    for (const PackageAsset& asset : manifest.AssetList) {
        writer.WriteUTF8(asset.Address);
        writer.WriteUTF8(asset.AssetPath);
        writer.WriteUTF8(asset.AssetGUID);
        writer.WriteUTF8Array(asset.AssetTags);
        writer.WriteInt32(asset.BundleID);
        writer.WriteInt32Array(asset.DependBundleIDs);
    }

    if (manifest.BundleList.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max()))
        throw std::length_error("Too many bundles to write !");
    writer.WriteInt32(static_cast<int32_t>(manifest.BundleList.size()));
    for (const PackageBundle& bundle : manifest.BundleList) {
        writer.WriteUTF8(bundle.BundleName);
        writer.WriteUInt32(bundle.NativeCRC);
        writer.WriteUTF8(bundle.FileHash);
        writer.WriteUInt32(bundle.FileCRC);
        writer.WriteInt64(bundle.FileSize);
        writer.WriteBool(bundle.Encrypted);
        writer.WriteUTF8Array(bundle.Tags);
        writer.WriteInt32Array(bundle.DependBundleIDs);
    }
}

}  // namespace

std::string ManifestTools::CheckLoadedManifest(const PackageManifest& manifest, std::string_view packageName,
                                               std::string_view packageVersion) {
    // The manifest's version names files next (the rollback point, the clear's kept files).
    if (!PackageVersionRule::Normalize(manifest.PackageVersion)) return "Invalid package version in manifest !";
    // Stored or served under this version's name, another version or package
    // would be activated in its place.
    if (manifest.PackageName == packageName && PackageVersionRule::Trim(manifest.PackageVersion) == packageVersion)
        return {};
    return "The manifest is of package " + manifest.PackageName + " version " + manifest.PackageVersion + ", not of " +
           std::string(packageName) + " version " + std::string(packageVersion) + " !";
}

bool ManifestTools::VerifyManifestData(std::span<const uint8_t> fileData, std::string_view hashValue) {
    if (fileData.empty() || hashValue.empty()) return false;
    if (hashValue.size() == 32) return HashUtility::BytesMD5(fileData) == hashValue;
    return HashUtility::BytesCRC32(fileData) == hashValue;
}

std::vector<uint8_t> ManifestTools::SerializeToBinaryBytes(const PackageManifest& manifest,
                                                           const std::shared_ptr<IManifestProcessServices>& services) {
    BufferWriter writer(ManifestConstants::FileMaxSize);
    WriteImage(writer, manifest);
    std::vector<uint8_t> image = writer.GetBytes();
    if (services) return services->ProcessManifest(image);
    return image;
}

void ManifestTools::SerializeToBinary(const std::string& savePath, const PackageManifest& manifest,
                                      const std::shared_ptr<IManifestProcessServices>& services) {
    // Everything is built before the file is touched; the write itself goes
    // to a temporary file that replaces the destination only when complete.
    FileUtility::WriteAllBytes(savePath, SerializeToBinaryBytes(manifest, services));
}

std::shared_ptr<const PackageManifest> ManifestTools::DeserializeFromBinary(
    std::vector<uint8_t> binaryData, const std::shared_ptr<IManifestRestoreServices>& services, std::string* error) {
    auto operation = std::make_shared<DeserializeManifestOperation>(services, std::move(binaryData));
    operation->StartOperation();
    operation->WaitForAsyncComplete();
    if (error) *error = operation->Error();
    return operation->Manifest();
}

std::string ManifestTools::SerializeToJsonText(const PackageManifest& manifest) {
    OrderedJson root;
    root["FileVersion"] = manifest.FileVersion;
    root["EnableAddressable"] = manifest.EnableAddressable;
    root["SupportExtensionless"] = manifest.SupportExtensionless;
    root["LocationToLower"] = manifest.LocationToLower;
    root["IncludeAssetGUID"] = manifest.IncludeAssetGUID;
    root["ReplaceAssetPathWithAddress"] = manifest.ReplaceAssetPathWithAddress;
    root["OutputNameStyle"] = static_cast<int32_t>(manifest.OutputNameStyle);
    root["BuildBundleType"] = static_cast<int32_t>(manifest.BuildBundleType);
    root["BuildPipeline"] = manifest.BuildPipeline;
    root["PackageName"] = manifest.PackageName;
    root["PackageVersion"] = manifest.PackageVersion;
    root["PackageNote"] = manifest.PackageNote;

    OrderedJson assets = OrderedJson::array();
    for (const PackageAsset& asset : manifest.AssetList) {
        OrderedJson item;
        item["Address"] = asset.Address;
        item["AssetPath"] = asset.AssetPath;
        item["AssetGUID"] = asset.AssetGUID;
        item["AssetTags"] = asset.AssetTags;
        item["BundleID"] = asset.BundleID;
        item["DependBundleIDs"] = asset.DependBundleIDs;
        assets.push_back(std::move(item));
    }
    root["AssetList"] = std::move(assets);

    OrderedJson bundles = OrderedJson::array();
    for (const PackageBundle& bundle : manifest.BundleList) {
        OrderedJson item;
        item["BundleName"] = bundle.BundleName;
        item["NativeCRC"] = bundle.NativeCRC;
        item["FileHash"] = bundle.FileHash;
        item["FileCRC"] = bundle.FileCRC;
        item["FileSize"] = bundle.FileSize;
        item["Encrypted"] = bundle.Encrypted;
        item["Tags"] = bundle.Tags;
        item["DependBundleIDs"] = bundle.DependBundleIDs;
        bundles.push_back(std::move(item));
    }
    root["BundleList"] = std::move(bundles);
    return root.dump(4);
}

void ManifestTools::SerializeToJson(const std::string& savePath, const PackageManifest& manifest) {
    FileUtility::WriteAllText(savePath, SerializeToJsonText(manifest));
}

std::shared_ptr<const PackageManifest> ManifestTools::DeserializeFromJson(std::string_view jsonContent,
                                                                          std::string* error) {
    try {
        auto manifest = ReadJsonManifest(jsonContent);
        if (error) error->clear();
        return manifest;
    } catch (const std::exception& e) {
        if (error) *error = e.what();
        return nullptr;
    }
}

std::string ManifestTools::GetBundleFileExtension(std::string_view bundleName) {
    // One backward scan: the first '.' or '/' from the end decides.
    for (size_t i = bundleName.size(); i-- > 0;) {
        if (bundleName[i] == '/') return {};
        if (bundleName[i] == '.') return i + 1 == bundleName.size() ? std::string() : std::string(bundleName.substr(i));
    }
    return {};
}

std::string ManifestTools::GetRemoteBundleFileName(EOutputNameStyle nameStyle, std::string_view bundleName,
                                                   std::string_view fileExtension, std::string_view fileHash) {
    // Plain joins of the three texts ("{0}{1}", "{0}_{1}{2}"), once per bundle of every read.
    std::string name;
    switch (nameStyle) {
        case EOutputNameStyle::HashName:
            name.reserve(fileHash.size() + fileExtension.size());
            return name.append(fileHash).append(fileExtension);
        case EOutputNameStyle::BundleName: return std::string(bundleName);
        case EOutputNameStyle::BundleName_HashName: {
            const std::string_view stem =
                fileExtension.empty() ? bundleName : bundleName.substr(0, bundleName.rfind('.'));
            name.reserve(stem.size() + 1 + fileHash.size() + fileExtension.size());
            return name.append(stem).append(1, '_').append(fileHash).append(fileExtension);
        }
    }
    throw NotImplemented(fmt::format("Invalid name style : {0}", static_cast<int32_t>(nameStyle)));
}

}  // namespace qel
