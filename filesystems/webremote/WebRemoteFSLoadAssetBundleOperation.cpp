#include "filesystems/webremote/WebRemoteFSLoadAssetBundleOperation.h"

#include "core/filesystem/IRemoteServices.h"
#include "filesystems/webremote/DefaultWebRemoteFileSystem.h"
#include "filesystems/webremote/LoadWebEncryptAssetBundleOperation.h"
#include "filesystems/webremote/LoadWebNormalAssetBundleOperation.h"

#include <limits>

namespace qel {

WebRemoteFSLoadAssetBundleOperation::WebRemoteFSLoadAssetBundleOperation(
    const std::shared_ptr<DefaultWebRemoteFileSystem>& fileSystem, const PackageBundle& bundle)
    : WebFSLoadAssetBundleOperationBase(fileSystem, bundle) {}

std::shared_ptr<LoadWebAssetBundleOperation> WebRemoteFSLoadAssetBundleOperation::CreateLoader(IFileSystem& fileSystem,
                                                                                               std::string& error) {
    auto& webRemote = static_cast<DefaultWebRemoteFileSystem&>(fileSystem);
    const auto& services = webRemote.RemoteServices();
    if (!services) {
        error = "The IRemoteServices is null !";
        return nullptr;
    }
    DownloadFileOptions options(std::numeric_limits<int32_t>::max());
    options.SetURL(services->GetRemoteMainURL(_bundle.FileName()), services->GetRemoteFallbackURL(_bundle.FileName()));
    if (_bundle.Encrypted)
        return std::make_shared<LoadWebEncryptAssetBundleOperation>(_bundle, std::move(options),
                                                                    webRemote.DecryptionServices());
    return std::make_shared<LoadWebNormalAssetBundleOperation>(_bundle, std::move(options),
                                                               webRemote.DisableNativeWebCache());
}

}  // namespace qel
