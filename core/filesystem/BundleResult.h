#pragma once
// The loaded form of one bundle file, handed by a file system to the bundle
// loader that asked for it; the loader owns it and calls UnloadBundleFile
// once, when it is destroyed. Asset and scene loads come back unstarted.
// Its kinds (engine bundle, raw file, simulated bundle) belong to the file
// systems. Main thread only.

#include "core/filesystem/FSLoadAllAssetsOperation.h"
#include "core/filesystem/FSLoadAssetOperation.h"
#include "core/filesystem/FSLoadSceneOperation.h"
#include "core/filesystem/FSLoadSubAssetsOperation.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qel {

class AssetInfo;

namespace engine {
struct LoadSceneParameters;
}

class BundleResult {
public:
    virtual ~BundleResult() = default;

    // Releases the loaded file and everything loaded from it.
    virtual void UnloadBundleFile() = 0;
    virtual std::string GetBundleFilePath() = 0;
    // The file's bytes, decrypted where the bundle is encrypted.
    virtual std::vector<uint8_t> ReadBundleFileData() = 0;
    virtual std::string ReadBundleFileText() = 0;
    virtual std::shared_ptr<FSLoadAssetOperation> LoadAssetAsync(const std::shared_ptr<AssetInfo>& assetInfo) = 0;
    virtual std::shared_ptr<FSLoadAllAssetsOperation> LoadAllAssetsAsync(
        const std::shared_ptr<AssetInfo>& assetInfo) = 0;
    virtual std::shared_ptr<FSLoadSubAssetsOperation> LoadSubAssetsAsync(
        const std::shared_ptr<AssetInfo>& assetInfo) = 0;
    // suspendLoad keeps the scene from activating until UnSuspendLoad.
    virtual std::shared_ptr<FSLoadSceneOperation> LoadSceneOperation(const std::shared_ptr<AssetInfo>& assetInfo,
                                                                     const engine::LoadSceneParameters& loadParams,
                                                                     bool suspendLoad) = 0;
};

}  // namespace qel
