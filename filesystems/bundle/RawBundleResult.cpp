/*
 * Answers for a bundle that is only a file: path, bytes and text come from the file system, and
 * each load call returns an operation that fails once started. A caller therefore gets a non-null
 * pointer and learns of the refusal from the operation's status and error.
 */
#include "filesystems/bundle/RawBundleResult.h"

#include "core/filesystem/IFileSystem.h"
#include "filesystems/bundle/RawBundleLoadOperations.h"

namespace qel {

// Only addresses are kept, so both objects must outlive this one.
RawBundleResult::RawBundleResult(IFileSystem& fileSystem, const PackageBundle& packageBundle)
    : _fileSystem(&fileSystem), _packageBundle(&packageBundle) {}

std::string RawBundleResult::GetBundleFilePath() { return _fileSystem->GetBundleFilePath(*_packageBundle); }
std::vector<uint8_t> RawBundleResult::ReadBundleFileData() { return _fileSystem->ReadBundleFileData(*_packageBundle); }
std::string RawBundleResult::ReadBundleFileText() { return _fileSystem->ReadBundleFileText(*_packageBundle); }

std::shared_ptr<FSLoadAssetOperation> RawBundleResult::LoadAssetAsync(const std::shared_ptr<AssetInfo>&) {
    return std::make_shared<RawBundleLoadAssetOperation>();
}
std::shared_ptr<FSLoadAllAssetsOperation> RawBundleResult::LoadAllAssetsAsync(const std::shared_ptr<AssetInfo>&) {
    return std::make_shared<RawBundleLoadAllAssetsOperation>();
}
std::shared_ptr<FSLoadSubAssetsOperation> RawBundleResult::LoadSubAssetsAsync(const std::shared_ptr<AssetInfo>&) {
    return std::make_shared<RawBundleLoadSubAssetsOperation>();
}
// The suspend flag can be dropped because no scene request is ever made that would need releasing.
std::shared_ptr<FSLoadSceneOperation> RawBundleResult::LoadSceneOperation(const std::shared_ptr<AssetInfo>&,
                                                                          const engine::LoadSceneParameters&, bool) {
    return std::make_shared<RawBundleLoadSceneOperation>();
}

}  // namespace qel
