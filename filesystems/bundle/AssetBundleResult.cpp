/*
 * Turns one opened engine bundle into load operations and passes path, data and text reads on to
 * the file system. Each load call makes a new operation and returns it without starting it. The
 * three asset kinds receive the bundle record and the engine bundle, while a scene load receives
 * neither.
 */
#include "filesystems/bundle/AssetBundleResult.h"

#include "core/filesystem/IFileSystem.h"
#include "engine/bundle/AssetBundle.h"
#include "filesystems/bundle/AssetBundleLoadAllAssetsOperation.h"
#include "filesystems/bundle/AssetBundleLoadAssetOperation.h"
#include "filesystems/bundle/AssetBundleLoadSceneOperation.h"
#include "filesystems/bundle/AssetBundleLoadSubAssetsOperation.h"

namespace qel {

// Keeps the addresses of both references, so the file system and the record must outlive this
// object.
AssetBundleResult::AssetBundleResult(IFileSystem& fileSystem, const PackageBundle& packageBundle,
                                     std::shared_ptr<engine::AssetBundle> assetBundle,
                                     std::shared_ptr<std::istream> managedStream)
    : _fileSystem(&fileSystem),
      _packageBundle(&packageBundle),
      _assetBundle(std::move(assetBundle)),
      _managedStream(std::move(managedStream)) {}

void AssetBundleResult::UnloadBundleFile() {
    // The bundle reads from the stream, so the stream closes only after it.
    // Both are let go: an unloaded engine bundle still holds its bytes.
    if (_assetBundle) _assetBundle->Unload(true);
    // Null from here on: a second unload skips the engine call, and a load asked for afterwards
    // would hand its operation a null bundle.
    _assetBundle.reset();
    _managedStream.reset();
}

// UnloadBundleFile leaves _fileSystem and _packageBundle alone, so the three reads forward the
// same way before and after it.
std::string AssetBundleResult::GetBundleFilePath() { return _fileSystem->GetBundleFilePath(*_packageBundle); }
std::vector<uint8_t> AssetBundleResult::ReadBundleFileData() {
    return _fileSystem->ReadBundleFileData(*_packageBundle);
}
std::string AssetBundleResult::ReadBundleFileText() { return _fileSystem->ReadBundleFileText(*_packageBundle); }

std::shared_ptr<FSLoadAssetOperation> AssetBundleResult::LoadAssetAsync(const std::shared_ptr<AssetInfo>& assetInfo) {
    return std::make_shared<AssetBundleLoadAssetOperation>(*_packageBundle, _assetBundle, assetInfo);
}

std::shared_ptr<FSLoadAllAssetsOperation> AssetBundleResult::LoadAllAssetsAsync(
    const std::shared_ptr<AssetInfo>& assetInfo) {
    return std::make_shared<AssetBundleLoadAllAssetsOperation>(*_packageBundle, _assetBundle, assetInfo);
}

std::shared_ptr<FSLoadSubAssetsOperation> AssetBundleResult::LoadSubAssetsAsync(
    const std::shared_ptr<AssetInfo>& assetInfo) {
    // The constructor takes the bundle pointer by value, so the operation is given its own
    // reference besides the one held here.
    return std::make_shared<AssetBundleLoadSubAssetsOperation>(*_packageBundle, _assetBundle, assetInfo);
}

std::shared_ptr<FSLoadSceneOperation> AssetBundleResult::LoadSceneOperation(
    const std::shared_ptr<AssetInfo>& assetInfo, const engine::LoadSceneParameters& loadParams, bool suspendLoad) {
    // Without the bundle pointer the operation does not keep the engine bundle alive.
    return std::make_shared<AssetBundleLoadSceneOperation>(assetInfo, loadParams, suspendLoad);
}

}  // namespace qel
