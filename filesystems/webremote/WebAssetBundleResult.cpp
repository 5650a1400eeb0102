#include "filesystems/webremote/WebAssetBundleResult.h"

#include "core/manifest/PackageBundle.h"
#include "core/utility/QelLogger.h"

#include <utility>

namespace qel {

WebAssetBundleResult::WebAssetBundleResult(IFileSystem& fileSystem, const PackageBundle& packageBundle,
                                           std::shared_ptr<engine::AssetBundle> assetBundle, std::string fileSystemName)
    : AssetBundleResult(fileSystem, packageBundle, std::move(assetBundle), nullptr),
      _fileSystemName(std::move(fileSystemName)),
      _bundleName(packageBundle.BundleName) {}

void WebAssetBundleResult::LogRefusal(const char* what) const {
    QelLogger::Error(_fileSystemName + " not support " + what + " : " + _bundleName);
}

std::string WebAssetBundleResult::GetBundleFilePath() {
    LogRefusal("GetBundleFilePath");
    return {};
}

std::vector<uint8_t> WebAssetBundleResult::ReadBundleFileData() {
    LogRefusal("ReadBundleFileData");
    return {};
}

std::string WebAssetBundleResult::ReadBundleFileText() {
    LogRefusal("ReadBundleFileText");
    return {};
}

}  // namespace qel
