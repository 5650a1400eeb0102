#pragma once
// An engine bundle that a web file system loaded. A web bundle has no
// file on disk and keeps no bytes, so the raw-file reads that game code
// may call through a handle log an error and give nothing instead of
// reaching the file system's refusal (an exception). Everything else is
// AssetBundleResult's. Owned by its bundle loader. Main thread.

#include "filesystems/bundle/AssetBundleResult.h"

#include <string>

namespace qel {

class WebAssetBundleResult : public AssetBundleResult {
public:
    WebAssetBundleResult(IFileSystem& fileSystem, const PackageBundle& packageBundle,
                         std::shared_ptr<engine::AssetBundle> assetBundle, std::string fileSystemName);

    std::string GetBundleFilePath() override;
    std::vector<uint8_t> ReadBundleFileData() override;
    std::string ReadBundleFileText() override;

private:
    void LogRefusal(const char* what) const;

    std::string _fileSystemName;  // the class name in the error text
    std::string _bundleName;
};

}  // namespace qel
