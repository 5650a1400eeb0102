#pragma once
// The resolved form of one load request: the manifest asset that a
// location, GUID or path resolved to (or why it did not), the package, the
// asset type asked for and what is to be loaded.
//
// Made by the manifest's resolver and shared (std::shared_ptr) between the
// caller, the package and the resource manager; the package changes its
// LoadMethod before a load. A valid info keeps the manifest it came from
// alive, so its asset and bundle IDs stay those of that manifest even after
// another manifest becomes active. Main thread.

#include <cstdint>
#include <memory>
#include <string>

namespace qel {

class PackageAsset;
class PackageManifest;

namespace engine {
class Type;
}

class AssetInfo {
public:
    enum class ELoadMethod : int32_t {
        None = 0,
        LoadAsset = 1,
        LoadSubAssets = 2,
        LoadAllAssets = 3,
        LoadScene = 4,
        LoadRawFile = 5,
    };

    // A valid info. The asset must be a record of `manifest`; a null asset
    // or manifest throws "Should never get here !".
    AssetInfo(std::string packageName, std::shared_ptr<const PackageManifest> manifest,
              const PackageAsset* packageAsset, const engine::Type* assetType);
    // An invalid info: no asset, no type, the reason in Error.
    AssetInfo(std::string packageName, std::string error);

    // --- The request ---
    bool IsInvalid() const { return _packageAsset == nullptr; }
    const PackageAsset* ManifestAsset() const { return _packageAsset; }
    const std::shared_ptr<const PackageManifest>& Manifest() const { return _manifest; }
    const std::string& Address() const;    // "" when invalid
    const std::string& AssetPath() const;  // "" when invalid
    // "[" + AssetPath + "][" + the asset type's full name + "]", or
    // "[" + AssetPath + "][null]" without a type; computed on first read.
    const std::string& ProviderKey() const;

    // --- Properties ---
    const std::string& PackageName() const { return _packageName; }
    void SetPackageName(std::string packageName) { _packageName = std::move(packageName); }
    const engine::Type* AssetType() const { return _assetType; }
    void SetAssetType(const engine::Type* assetType) { _assetType = assetType; }
    const std::string& Error() const { return _error; }
    void SetError(std::string error) { _error = std::move(error); }

    ELoadMethod LoadMethod = ELoadMethod::None;  // written by the package before a load

private:
    std::shared_ptr<const PackageManifest> _manifest;  // keeps _packageAsset alive; null when invalid
    const PackageAsset* _packageAsset = nullptr;       // a record of _manifest, or null
    mutable std::string _providerGUID;                 // cached by ProviderKey
    std::string _packageName;
    const engine::Type* _assetType = nullptr;  // null: unspecified
    std::string _error;                        // "" when valid
};

}  // namespace qel
