/*
 * Forwards path, data and text reads to the file system and makes an unstarted operation for each
 * load call. Nothing is cached, so two calls for the same asset give two independent operations.
 */
#include "filesystems/bundle/VirtualBundleResult.h"

#include "core/filesystem/IFileSystem.h"
#include "filesystems/bundle/VirtualBundleLoadOperations.h"

namespace qel {

// Stores addresses without taking ownership; both objects must outlive this one.
VirtualBundleResult::VirtualBundleResult(IFileSystem& fileSystem, const PackageBundle& packageBundle)
    : _fileSystem(&fileSystem), _packageBundle(&packageBundle) {}

std::string VirtualBundleResult::GetBundleFilePath() { return _fileSystem->GetBundleFilePath(*_packageBundle); }
std::vector<uint8_t> VirtualBundleResult::ReadBundleFileData() {
    return _fileSystem->ReadBundleFileData(*_packageBundle);
}
std::string VirtualBundleResult::ReadBundleFileText() { return _fileSystem->ReadBundleFileText(*_packageBundle); }

std::shared_ptr<FSLoadAssetOperation> VirtualBundleResult::LoadAssetAsync(const std::shared_ptr<AssetInfo>& assetInfo) {
    // The operation keeps the address of this same record, so the record must outlive the
    // operation too, not just this object.
    return std::make_shared<VirtualBundleLoadAssetOperation>(*_packageBundle, assetInfo);
}
std::shared_ptr<FSLoadAllAssetsOperation> VirtualBundleResult::LoadAllAssetsAsync(
    const std::shared_ptr<AssetInfo>& assetInfo) {
    return std::make_shared<VirtualBundleLoadAllAssetsOperation>(*_packageBundle, assetInfo);
}
std::shared_ptr<FSLoadSubAssetsOperation> VirtualBundleResult::LoadSubAssetsAsync(
    const std::shared_ptr<AssetInfo>& assetInfo) {
    return std::make_shared<VirtualBundleLoadSubAssetsOperation>(*_packageBundle, assetInfo);
}
std::shared_ptr<FSLoadSceneOperation> VirtualBundleResult::LoadSceneOperation(
    const std::shared_ptr<AssetInfo>& assetInfo, const engine::LoadSceneParameters& loadParams, bool suspendLoad) {
    // The scene operation takes no bundle record; it copies the load parameters, so the caller's
    // may go away after the call.
    return std::make_shared<VirtualBundleLoadSceneOperation>(assetInfo, loadParams, suspendLoad);
}

}  // namespace qel
