#pragma once
// The web-server file system's bundle load: the bundle's URL under the
// package root as main and fallback URL, then a web bundle loader (the
// encrypted kind through the web decryption service). Main thread only.

#include "filesystems/webremote/WebFSLoadAssetBundleOperationBase.h"

namespace qel {

class DefaultWebServerFileSystem;

class WebServerFSLoadAssetBundleOperation : public WebFSLoadAssetBundleOperationBase {
public:
    WebServerFSLoadAssetBundleOperation(const std::shared_ptr<DefaultWebServerFileSystem>& fileSystem,
                                        const PackageBundle& bundle);

protected:
    std::shared_ptr<LoadWebAssetBundleOperation> CreateLoader(IFileSystem& fileSystem, std::string& error) override;
    const char* OperationName() const override { return "WebServerFSLoadAssetBundleOperation"; }
    const char* FileSystemName() const override { return "DefaultWebServerFileSystem"; }
};

}  // namespace qel
