#pragma once
// The loaded form of a simulated bundle of the editor-simulation file
// system. Reads go to the file system that produced it; its loads work
// only inside the editor, so in the player each fails with its text, and
// unloading does nothing. Owned by its bundle
// loader; refers to the file system and the bundle record without owning
// them. Main thread.

#include "core/filesystem/BundleResult.h"

namespace qel {

class IFileSystem;
class PackageBundle;

class VirtualBundleResult : public BundleResult {
public:
    VirtualBundleResult(IFileSystem& fileSystem, const PackageBundle& packageBundle);

    void UnloadBundleFile() override {}
    std::string GetBundleFilePath() override;
    std::vector<uint8_t> ReadBundleFileData() override;
    std::string ReadBundleFileText() override;
    std::shared_ptr<FSLoadAssetOperation> LoadAssetAsync(const std::shared_ptr<AssetInfo>& assetInfo) override;
    std::shared_ptr<FSLoadAllAssetsOperation> LoadAllAssetsAsync(const std::shared_ptr<AssetInfo>& assetInfo) override;
    std::shared_ptr<FSLoadSubAssetsOperation> LoadSubAssetsAsync(const std::shared_ptr<AssetInfo>& assetInfo) override;
    std::shared_ptr<FSLoadSceneOperation> LoadSceneOperation(const std::shared_ptr<AssetInfo>& assetInfo,
                                                             const engine::LoadSceneParameters& loadParams,
                                                             bool suspendLoad) override;

private:
    IFileSystem* _fileSystem;
    const PackageBundle* _packageBundle;
};

}  // namespace qel
