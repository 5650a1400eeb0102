/*
 * Supplies the step of a web bundle load that differs per file system: choosing the URL and the
 * loader. The base class receives the file system and bundle, and CreateLoader returns a loader
 * that has been built but not started.
 */
#include "filesystems/webserver/WebServerFSLoadAssetBundleOperation.h"

#include "filesystems/webremote/LoadWebEncryptAssetBundleOperation.h"
#include "filesystems/webremote/LoadWebNormalAssetBundleOperation.h"
#include "filesystems/webserver/DefaultWebServerFileSystem.h"

#include <limits>

namespace qel {

WebServerFSLoadAssetBundleOperation::WebServerFSLoadAssetBundleOperation(
    const std::shared_ptr<DefaultWebServerFileSystem>& fileSystem, const PackageBundle& bundle)
    : WebFSLoadAssetBundleOperationBase(fileSystem, bundle) {}

// The error parameter is unnamed because this version never reports through it: both branches
// return a loader.
std::shared_ptr<LoadWebAssetBundleOperation> WebServerFSLoadAssetBundleOperation::CreateLoader(IFileSystem& fileSystem,
                                                                                               std::string&) {
    // The cast is unchecked, so the base must pass in a DefaultWebServerFileSystem, the type the
    // constructor gave it.
    auto& webServer = static_cast<DefaultWebServerFileSystem&>(fileSystem);
    const std::string url = webServer.ConvertToRequestURL(webServer.GetWebFileLoadPath(_bundle));
    DownloadFileOptions options(std::numeric_limits<int32_t>::max());
    options.SetURL(url, url);
    if (_bundle.Encrypted)
        return std::make_shared<LoadWebEncryptAssetBundleOperation>(_bundle, std::move(options),
                                                                    webServer.DecryptionServices());
    return std::make_shared<LoadWebNormalAssetBundleOperation>(_bundle, std::move(options),
                                                               webServer.DisableNativeWebCache());
}

}  // namespace qel
