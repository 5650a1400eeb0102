#pragma once
// The loaded form of a bundle the engine opened: loads assets, sub-assets,
// all assets and scenes from it, and forwards path, data and text reads
// to the file system that loaded it.
//
// Owned by its bundle loader. Owns the engine bundle and the stream that
// feeds an encrypted bundle to the engine, and lets both go in
// UnloadBundleFile. Refers to the file system and the bundle record
// without owning them (the loader's bundle info keeps both). Main thread.

#include "core/filesystem/BundleResult.h"

#include <istream>
#include <memory>

namespace qel {

class IFileSystem;
class PackageBundle;

namespace engine {
class AssetBundle;
}

class AssetBundleResult : public BundleResult {
public:
    AssetBundleResult(IFileSystem& fileSystem, const PackageBundle& packageBundle,
                      std::shared_ptr<engine::AssetBundle> assetBundle, std::shared_ptr<std::istream> managedStream);

    void UnloadBundleFile() override;
    std::string GetBundleFilePath() override;
    std::vector<uint8_t> ReadBundleFileData() override;
    std::string ReadBundleFileText() override;
    std::shared_ptr<FSLoadAssetOperation> LoadAssetAsync(const std::shared_ptr<AssetInfo>& assetInfo) override;
    std::shared_ptr<FSLoadAllAssetsOperation> LoadAllAssetsAsync(const std::shared_ptr<AssetInfo>& assetInfo) override;
    std::shared_ptr<FSLoadSubAssetsOperation> LoadSubAssetsAsync(const std::shared_ptr<AssetInfo>& assetInfo) override;
    std::shared_ptr<FSLoadSceneOperation> LoadSceneOperation(const std::shared_ptr<AssetInfo>& assetInfo,
                                                             const engine::LoadSceneParameters& loadParams,
                                                             bool suspendLoad) override;

    const std::shared_ptr<engine::AssetBundle>& Bundle() const { return _assetBundle; }

private:
    IFileSystem* _fileSystem;
    const PackageBundle* _packageBundle;
    std::shared_ptr<engine::AssetBundle> _assetBundle;  // owned; null once unloaded
    std::shared_ptr<std::istream> _managedStream;       // owned; null when the bundle is not encrypted
};

}  // namespace qel
