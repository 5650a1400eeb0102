#pragma once
// One bundle record of a manifest, with the values derived from it when the
// manifest is read: its file name and extension, its kind, the assets it
// carries as main bundle and the bundles that depend on it. Inside a read
// manifest it is owned by the manifest's BundleList and changes no more,
// except the debug list of referencing bundle names, built on first request.
// Main thread.

#include "core/manifest/EBuildBundleType.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace qel {

class PackageAsset;
class PackageManifest;

class PackageBundle {
public:
    // --- Stored, in file order ---
    std::string BundleName;  // normally with a file extension
    uint32_t NativeCRC = 0;  // the engine's own checksum of the content
    std::string FileHash;    // lowercase hex; also the bundle's GUID and cache key
    uint32_t FileCRC = 0;    // CRC-32 of the file
    int64_t FileSize = 0;    // bytes
    bool Encrypted = false;  // opened through the decryption service
    std::vector<std::string> Tags;
    std::vector<int32_t> DependBundleIDs;  // bundles this one needs

    // --- Derived (written by the owning manifest) ---
    // Fills kind, extension and file name from the manifest's settings.
    void InitBundle(const PackageManifest& manifest);
    // Throw "Should never get here !" when not derived (or, for the
    // extension, when the name has none).
    const std::string& FileName() const;
    const std::string& FileExtension() const;
    const std::string& BundleGUID() const { return FileHash; }
    EBuildBundleType BundleType() const { return _bundleType; }
    // Assets whose main bundle this is, in AssetList order.
    const std::vector<const PackageAsset*>& IncludeMainAssets() const { return _includeMainAssets; }
    // IDs of the bundles that depend on this one, without repeats, in the
    // order first added (increasing for a read manifest).
    const std::vector<int32_t>& ReferenceBundleIDs() const { return _referenceBundleIDs; }
    // Appends the ID unless the list holds it already.
    void AddReferenceBundleID(int32_t bundleID);
    // Names of the bundles in ReferenceBundleIDs; the same list on every call.
    const std::vector<std::string>& GetDebugReferenceBundles() const;

    // --- Queries ---
    bool HasSameContent(const PackageBundle& other) const { return FileHash == other.FileHash; }
    bool HasAnyTags() const { return !Tags.empty(); }
    // False for no tags given or none carried; else true when any given tag
    // equals (case-sensitive) one of Tags.
    bool HasAnyTag(std::span<const std::string> tags) const;

private:
    friend class PackageManifest;

    EBuildBundleType _bundleType = EBuildBundleType::Unknown;
    std::string _fileName;
    std::string _fileExtension;                           // with its full stop
    std::vector<const PackageAsset*> _includeMainAssets;  // records of the owning manifest
    std::vector<int32_t> _referenceBundleIDs;
    bool _referenceBundleIDsSorted = true;                                   // no ID was added out of order yet
    const PackageManifest* _manifest = nullptr;                              // the owner; not owned
    mutable std::optional<std::vector<std::string>> _debugReferenceBundles;  // built on first request
};

}  // namespace qel
