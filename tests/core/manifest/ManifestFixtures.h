/*
 * Supplies the manifests that the manifest tests read, write and compare. Asset and Bundle make
 * single records, Draft puts them under a standard header, and a draft then goes either to Build,
 * for a linked manifest in memory, or to Encode, for a byte image. Encode does no checking of its
 * own, so a broken draft gives a broken image. Neither of the two changes the draft, so one draft
 * can be used for both.
 */
#pragma once
// Small manifests for tests: records, a builder that goes through the same
// building steps as the readers, and an encoder written from the file
// layout table (independent of ManifestTools, so it also checks the writer
// and can produce older layouts and hostile files).

#include "core/manifest/ManifestConstants.h"
#include "core/manifest/PackageManifest.h"
#include "core/utility/BufferWriter.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace qel::test {

// Just the path is required; bundle 0 is the default, which suits drafts with a single bundle.
inline PackageAsset Asset(std::string path, int32_t bundleID = 0, std::string address = {}, std::string guid = {},
                          std::vector<std::string> tags = {}, std::vector<int32_t> depends = {}) {
    PackageAsset asset;
    asset.AssetPath = std::move(path);
    asset.BundleID = bundleID;
    asset.Address = std::move(address);
    asset.AssetGUID = std::move(guid);
    asset.AssetTags = std::move(tags);
    asset.DependBundleIDs = std::move(depends);
    return asset;
}

inline PackageBundle Bundle(std::string name, std::string hash, std::vector<int32_t> depends = {},
                            std::vector<std::string> tags = {}) {
    PackageBundle bundle;
    bundle.BundleName = std::move(name);
    bundle.FileHash = std::move(hash);
    bundle.DependBundleIDs = std::move(depends);
    bundle.Tags = std::move(tags);
    // Values with four different bytes show a wrong byte order, and the top bit of FileCRC shows a
    // signed read.
    bundle.NativeCRC = 0x01020304u;
    bundle.FileCRC = 0xA0B0C0D0u;
    bundle.FileSize = 1234567;
    return bundle;
}

// A draft to be written or built: header fields and lists only.
inline std::shared_ptr<PackageManifest> Draft(std::vector<PackageAsset> assets, std::vector<PackageBundle> bundles) {
    auto draft = std::make_shared<PackageManifest>();
    draft->FileVersion = ManifestConstants::FileVersion;
    draft->OutputNameStyle = EOutputNameStyle::HashName;
    draft->BuildBundleType = EBuildBundleType::AssetBundle;
    draft->BuildPipeline = "ScriptableBuildPipeline";
    draft->PackageName = "DefaultPackage";
    draft->PackageVersion = "v1.0.0";
    draft->PackageNote = "note";
    draft->AssetList = std::move(assets);
    draft->BundleList = std::move(bundles);
    return draft;
}

// Builds a read manifest from a draft through the readers' building steps.
inline std::shared_ptr<const PackageManifest> Build(const PackageManifest& draft, bool replacePath = false) {
    // The flags are copied before any record is filled, so they are in place when FillAsset and
    // FillBundle run.
    auto manifest = std::make_shared<PackageManifest>();
    manifest->FileVersion = draft.FileVersion;
    manifest->EnableAddressable = draft.EnableAddressable;
    manifest->SupportExtensionless = draft.SupportExtensionless;
    manifest->LocationToLower = draft.LocationToLower;
    manifest->IncludeAssetGUID = draft.IncludeAssetGUID;
    manifest->ReplaceAssetPathWithAddress = draft.ReplaceAssetPathWithAddress;
    manifest->OutputNameStyle = draft.OutputNameStyle;
    manifest->BuildBundleType = draft.BuildBundleType;
    manifest->BuildPipeline = draft.BuildPipeline;
    manifest->PackageName = draft.PackageName;
    manifest->PackageVersion = draft.PackageVersion;
    manifest->PackageNote = draft.PackageNote;
    manifest->PrepareAssetList(draft.AssetList.size());
    // Taken by value: the copy can be altered and moved while the draft stays as it was.
    for (PackageAsset asset : draft.AssetList) {
        // Mirrors a read in the running game: with address icon_a, Assets/a.png becomes icon_a. An
        // asset with no address gets an empty path.
        if (replacePath) asset.AssetPath = asset.Address;
        manifest->FillAsset(std::move(asset), replacePath);
    }
    manifest->PrepareBundleList(draft.BundleList.size());
    for (const PackageBundle& bundle : draft.BundleList) manifest->FillBundle(PackageBundle(bundle));
    // Comes last, once both lists are complete, since the bundle IDs in the assets refer to the
    // second list.
    manifest->Initialize();
    return manifest;
}

// Field-by-field encoding of the binary layout. `withReplaceByte` false
// gives the 2025.8.28 layout.
struct Encoding {
    // Version and WithReplaceByte are independent here, so the caller must pair them: a version
    // older than 2025.9.30 goes with false. A wrong pair shifts the fields after the flags by one
    // byte.
    std::string Version = ManifestConstants::FileVersion;
    bool WithReplaceByte = true;
    uint32_t Sign = ManifestConstants::FileSign;
};

inline std::vector<uint8_t> Encode(const PackageManifest& m, const Encoding& e = {}) {
    BufferWriter w(16 * 1024 * 1024);
    w.WriteUInt32(e.Sign);
    w.WriteUTF8(e.Version);
    w.WriteBool(m.EnableAddressable);
    w.WriteBool(m.SupportExtensionless);
    w.WriteBool(m.LocationToLower);
    w.WriteBool(m.IncludeAssetGUID);
    if (e.WithReplaceByte) w.WriteBool(m.ReplaceAssetPathWithAddress);
    w.WriteInt32(static_cast<int32_t>(m.OutputNameStyle));
    w.WriteInt32(static_cast<int32_t>(m.BuildBundleType));
    w.WriteUTF8(m.BuildPipeline);
    w.WriteUTF8(m.PackageName);
    w.WriteUTF8(m.PackageVersion);
    w.WriteUTF8(m.PackageNote);
    // Tests find this count by offset: in a draft without records, it and the bundle count are the
    // last eight bytes, four each.
    w.WriteInt32(static_cast<int32_t>(m.AssetList.size()));
    for (const auto& a : m.AssetList) {
        w.WriteUTF8(a.Address);
        w.WriteUTF8(a.AssetPath);
        w.WriteUTF8(a.AssetGUID);
        w.WriteUTF8Array(a.AssetTags);
        w.WriteInt32(a.BundleID);
        w.WriteInt32Array(a.DependBundleIDs);
    }
    w.WriteInt32(static_cast<int32_t>(m.BundleList.size()));
    for (const auto& b : m.BundleList) {
        w.WriteUTF8(b.BundleName);
        w.WriteUInt32(b.NativeCRC);
        w.WriteUTF8(b.FileHash);
        w.WriteUInt32(b.FileCRC);
        w.WriteInt64(b.FileSize);
        w.WriteBool(b.Encrypted);
        w.WriteUTF8Array(b.Tags);
        w.WriteInt32Array(b.DependBundleIDs);
    }
    return w.GetBytes();
}

// A manifest of `assets` assets spread over `bundles` bundles, with
// addresses, GUIDs, tags and dependencies.
inline std::shared_ptr<PackageManifest> Generated(int assets, int bundles) {
    std::vector<PackageBundle> bundleList;
    for (int b = 0; b < bundles; ++b) {
        char hash[33];
        // The 32 hex digits and the closing zero fill the 33 bytes. Adding 1 keeps the first hash
        // from being all zeros, and the digits are lowercase because uppercase hashes are refused.
        std::snprintf(hash, sizeof hash, "%032x", b + 1);
        std::vector<int32_t> depends;
        // Makes a chain in which a bundle depends on the one before it; bundle 0 has no
        // dependency.
        if (b > 0) depends.push_back(b - 1);
        bundleList.push_back(
            Bundle("pack/bundle_" + std::to_string(b) + ".bundle", hash, depends, {"tag" + std::to_string(b % 3)}));
    }
    std::vector<PackageAsset> assetList;
    for (int a = 0; a < assets; ++a) {
        char guid[33];
        // The offset keeps GUIDs apart from the bundle hashes, which start at 1.
        std::snprintf(guid, sizeof guid, "%032x", 0x100000 + a);
        // Assets go round the bundles in turn, so bundles must not be 0 when there are assets. The
        // dependency is the next bundle; with 10 bundles, an asset in bundle 9 depends on bundle
        // 0.
        const int32_t bundle = a % bundles;
        assetList.push_back(Asset("Assets/Res/item_" + std::to_string(a) + ".prefab", bundle,
                                  "item_" + std::to_string(a), guid, {"tag" + std::to_string(a % 5)},
                                  {(bundle + 1) % bundles}));
    }
    auto draft = Draft(std::move(assetList), std::move(bundleList));
    draft->EnableAddressable = true;
    draft->SupportExtensionless = true;
    draft->IncludeAssetGUID = true;
    return draft;
}

}  // namespace qel::test
