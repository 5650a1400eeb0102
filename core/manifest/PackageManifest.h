#pragma once
// One version of one resource package: its stored header, the asset and
// bundle lists, and the lookup maps that turn a caller's location or GUID
// into an asset, an asset into its bundles, and a bundle name, file name or
// file hash into a bundle.
//
// A reader (DeserializeManifestOperation, ManifestTools::DeserializeFromJson)
// fills it once through the building steps below and then hands it out as
// std::shared_ptr<const PackageManifest>: from then on nothing changes it
// but the lazily built debug lists of its bundles. Always create it with
// std::make_shared: the AssetInfo records it makes keep it alive. The maps
// refer to the records by index and to the manifest itself, so a manifest
// is neither copied nor moved.
// Main thread.

#include "core/manifest/AssetInfo.h"
#include "core/manifest/EBuildBundleType.h"
#include "core/manifest/EOutputNameStyle.h"
#include "core/manifest/PackageAsset.h"
#include "core/manifest/PackageBundle.h"
#include "core/manifest/PackageDetails.h"
#include "core/manifest/TextKeyMap.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qel {

namespace engine {
class Type;
}

class PackageManifest : public std::enable_shared_from_this<PackageManifest> {
public:
    PackageManifest() = default;
    PackageManifest(const PackageManifest&) = delete;
    PackageManifest& operator=(const PackageManifest&) = delete;

    // --- Stored header, in file order ---
    std::string FileVersion;                   // dotted version of the file format, e.g. "2025.9.30"
    bool EnableAddressable = false;            // assets may be located by address
    bool SupportExtensionless = false;         // asset paths may be located without extension
    bool LocationToLower = false;              // locations match without regard to case
    bool IncludeAssetGUID = false;             // GUIDs are stored and locate assets
    bool ReplaceAssetPathWithAddress = false;  // in the running game each path is its address
    EOutputNameStyle OutputNameStyle = EOutputNameStyle::HashName;
    EBuildBundleType BuildBundleType = EBuildBundleType::Unknown;
    std::string BuildPipeline;  // informational
    std::string PackageName;
    std::string PackageVersion;
    std::string PackageNote;

    // --- Stored lists ---
    std::vector<PackageAsset> AssetList;
    std::vector<PackageBundle> BundleList;  // a bundle's position is its bundle ID

    // --- Building (readers only, in this order) ---
    // Throws on the readers' header rules (addressable with case-insensitive
    // locations; path replacement without addressable).
    void CheckHeaderRules() const;
    // Empties the lists and sizes them and their maps for `count` records
    // (more may come, at the cost of growing).
    void PrepareAssetList(size_t count);
    // Adds one asset and its location keys; with replacePath its AssetPath
    // already is its address, which is then not added a second time. Throws
    // on a duplicate key, naming it.
    void FillAsset(PackageAsset&& asset, bool replacePath);
    void PrepareBundleList(size_t count);
    // Validates the bundle's name and file hash (they become cache paths),
    // derives its values and adds it to the bundle maps. Throws on a bad
    // name or hash and on a duplicate key, naming the bundle.
    void FillBundle(PackageBundle&& bundle);
    // Links every asset to its main bundle and every bundle to those that
    // depend on it; throws on a bundle ID out of range.
    void Initialize();
    // The same work in pieces for a reader that must yield: returns false
    // when shouldYield() said so between records (call again with the same
    // progress), true once linked. The checks, their order and their errors
    // are those of Initialize.
    struct LinkProgress {
        int Phase = 0;
        size_t Index = 0;
        std::vector<uint32_t> MainAssets;  // per bundle, counted in phase 0
        std::vector<uint32_t> References;  // per bundle, counted in phase 1
    };
    template <typename ShouldYield>
    bool InitializeStep(LinkProgress& progress, ShouldYield&& shouldYield) {
        while (!LinkSome(progress))
            if (shouldYield()) return false;
        return true;
    }

    // --- Header ---
    PackageDetails GetPackageDetails() const;

    // --- Locations and GUIDs ---
    // The asset path of a location, or "" (nothing logged).
    const std::string& TryMappingToAssetPath(std::string_view location) const;
    // As above, logging an error for an empty and a warning for an unknown location.
    const std::string& ConvertLocationToAssetInfoMapping(std::string_view location) const;
    // A valid info, or an invalid one carrying why the location did not resolve.
    std::shared_ptr<AssetInfo> ConvertLocationToAssetInfo(std::string_view location,
                                                          const engine::Type* assetType) const;
    const std::string& ConvertAssetGUIDToAssetInfoMapping(std::string_view assetGUID) const;
    std::shared_ptr<AssetInfo> ConvertAssetGUIDToAssetInfo(std::string_view assetGUID,
                                                           const engine::Type* assetType) const;
    // Warns about a trailing blank and characters that are illegal in paths here.
    void DebugCheckLocation(std::string_view location) const;

    // --- Records (null when absent) ---
    const PackageAsset* TryGetPackageAsset(std::string_view assetPath) const;
    const PackageBundle* TryGetPackageBundleByBundleName(std::string_view bundleName) const;
    const PackageBundle* TryGetPackageBundleByFileName(std::string_view fileName) const;
    const PackageBundle* TryGetPackageBundleByBundleGUID(std::string_view bundleGUID) const;
    bool ContainsBundleFile(std::string_view bundleGUID) const;

    // --- Bundles of an asset (throw "Invalid bundle id : {0}" out of range) ---
    const PackageBundle& GetMainPackageBundle(int32_t bundleID) const;
    const PackageBundle& GetMainPackageBundle(const PackageAsset& packageAsset) const;
    // Direct dependencies only, in stored order.
    std::vector<const PackageBundle*> GetAssetAllDependencies(const PackageAsset& packageAsset) const;
    std::vector<const PackageBundle*> GetBundleAllDependencies(const PackageBundle& packageBundle) const;

    // --- Asset infos (no type), in AssetList order ---
    std::vector<std::shared_ptr<AssetInfo>> GetAllAssetInfos() const;
    std::vector<std::shared_ptr<AssetInfo>> GetAssetInfosByTags(std::span<const std::string> tags) const;

private:
    // One piece of the linking (a few hundred records); true when all is linked.
    bool LinkSome(LinkProgress& progress);

    std::shared_ptr<AssetInfo> MakeAssetInfo(const PackageAsset& asset, const engine::Type* assetType) const;

    const PackageAsset* AssetAt(uint32_t index) const;
    const PackageBundle* BundleAt(uint32_t index) const;

    // The key texts of the maps, read back from the records by index.
    struct AssetPathKey {
        const PackageManifest* Owner = nullptr;
        std::string_view operator()(uint32_t value) const;
    };
    struct LocationKey {  // the value also says which text of the asset the key is
        const PackageManifest* Owner = nullptr;
        std::string_view operator()(uint32_t value) const;
    };
    struct AssetGUIDKey {
        const PackageManifest* Owner = nullptr;
        std::string_view operator()(uint32_t value) const;
    };
    struct BundleNameKey {
        const PackageManifest* Owner = nullptr;
        std::string_view operator()(uint32_t value) const;
    };
    struct FileNameKey {
        const PackageManifest* Owner = nullptr;
        std::string_view operator()(uint32_t value) const;
    };
    struct FileHashKey {
        const PackageManifest* Owner = nullptr;
        std::string_view operator()(uint32_t value) const;
    };

    // Values are list indices.
    TextKeyMap<AssetPathKey> _assetDic;           // asset path -> asset
    TextKeyMap<LocationKey> _assetPathMapping1;   // location -> asset (its path is the mapped path)
    TextKeyMap<AssetGUIDKey> _assetPathMapping2;  // asset GUID -> asset; only with IncludeAssetGUID
    TextKeyMap<BundleNameKey> _bundleDic1;        // bundle name -> bundle
    TextKeyMap<FileNameKey> _bundleDic2;          // file name -> bundle
    TextKeyMap<FileHashKey> _bundleDic3;          // file hash -> bundle
};

}  // namespace qel
