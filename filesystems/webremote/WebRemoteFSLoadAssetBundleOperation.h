#pragma once
// The web-remote file system's bundle load: the bundle's main and
// fallback URL from the remote services, then a web bundle loader (the
// encrypted kind through the web decryption service). Main thread only.

#include "filesystems/webremote/WebFSLoadAssetBundleOperationBase.h"

namespace qel {

class DefaultWebRemoteFileSystem;

class WebRemoteFSLoadAssetBundleOperation : public WebFSLoadAssetBundleOperationBase {
public:
    WebRemoteFSLoadAssetBundleOperation(const std::shared_ptr<DefaultWebRemoteFileSystem>& fileSystem,
                                        const PackageBundle& bundle);

protected:
    std::shared_ptr<LoadWebAssetBundleOperation> CreateLoader(IFileSystem& fileSystem, std::string& error) override;
    const char* OperationName() const override { return "WebRemoteFSLoadAssetBundleOperation"; }
    const char* FileSystemName() const override { return "DefaultWebRemoteFileSystem"; }
};

}  // namespace qel
