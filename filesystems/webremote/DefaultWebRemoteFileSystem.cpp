#include "filesystems/webremote/DefaultWebRemoteFileSystem.h"

#include "core/filesystem/FSClearCacheFilesCompleteOperation.h"
#include "core/filesystem/FSInitializeCompleteOperation.h"
#include "core/filesystem/FSLoadBundleCompleteOperation.h"
#include "core/filesystem/FileSystemParameters.h"
#include "core/filesystem/FileSystemParametersDefine.h"
#include "core/manifest/PackageBundle.h"
#include "core/utility/NotImplemented.h"
#include "core/utility/QelLogger.h"
#include "core/utility/StringUtility.h"
#include "filesystems/webremote/WebRemoteFSLoadAssetBundleOperation.h"
#include "filesystems/webremote/WebRemoteFSLoadPackageManifestOperation.h"
#include "filesystems/webremote/WebRemoteFSRequestPackageVersionOperation.h"

namespace qel {

std::shared_ptr<FSInitializeFileSystemOperation> DefaultWebRemoteFileSystem::InitializeFileSystemAsync() {
    return std::make_shared<FSInitializeCompleteOperation>();
}

std::shared_ptr<FSLoadPackageManifestOperation> DefaultWebRemoteFileSystem::LoadPackageManifestAsync(
    const std::string& packageVersion, int32_t timeout) {
    return std::make_shared<WebRemoteFSLoadPackageManifestOperation>(shared_from_this(), packageVersion, timeout);
}

std::shared_ptr<FSRequestPackageVersionOperation> DefaultWebRemoteFileSystem::RequestPackageVersionAsync(
    bool appendTimeTicks, int32_t timeout) {
    return std::make_shared<WebRemoteFSRequestPackageVersionOperation>(shared_from_this(), appendTimeTicks, timeout);
}

std::shared_ptr<FSClearCacheFilesOperation> DefaultWebRemoteFileSystem::ClearCacheFilesAsync(
    const std::shared_ptr<const PackageManifest>&, const ClearCacheFilesOptions&) {
    return std::make_shared<FSClearCacheFilesCompleteOperation>();
}

std::shared_ptr<FSDownloadFileOperation> DefaultWebRemoteFileSystem::DownloadFileAsync(const PackageBundle&,
                                                                                       const DownloadFileOptions&) {
    throw NotImplemented("DefaultWebRemoteFileSystem::DownloadFileAsync");
}

std::shared_ptr<FSLoadBundleOperation> DefaultWebRemoteFileSystem::LoadBundleFile(const PackageBundle& bundle) {
    const auto type = bundle.BundleType();
    if (type == EBuildBundleType::AssetBundle)
        return std::make_shared<WebRemoteFSLoadAssetBundleOperation>(shared_from_this(), bundle);
    return std::make_shared<FSLoadBundleCompleteOperation>(
        StringUtility::Format("{0} not support load bundle type : {1}", "DefaultWebRemoteFileSystem",
                              std::to_string(static_cast<int32_t>(type))));
}

void DefaultWebRemoteFileSystem::SetParameter(const std::string& name, const std::any& value) {
    using Define = FileSystemParametersDefine;
    using P = FileSystemParameters;
    if (name == Define::DISABLE_NATIVE_WEB_CACHE) {
        _disableNativeWebCache = P::ToBool(value);
    } else if (name == Define::REMOTE_SERVICES) {
        _remoteServices = P::ToService<IRemoteServices>(value);
    } else if (name == Define::DECRYPTION_SERVICES) {
        _decryptionServices = P::ToService<IWebDecryptionServices>(value);
    } else if (name == Define::MANIFEST_SERVICES) {
        _manifestServices = P::ToService<IManifestRestoreServices>(value);
    } else {
        QelLogger::Warning("Invalid parameter : " + name);
    }
}

void DefaultWebRemoteFileSystem::OnCreate(const std::string& packageName, const std::string&) {
    _packageName = packageName;
}

std::string DefaultWebRemoteFileSystem::GetBundleFilePath(const PackageBundle&) {
    throw NotImplemented("DefaultWebRemoteFileSystem::GetBundleFilePath");
}

std::vector<uint8_t> DefaultWebRemoteFileSystem::ReadBundleFileData(const PackageBundle&) {
    throw NotImplemented("DefaultWebRemoteFileSystem::ReadBundleFileData");
}

std::string DefaultWebRemoteFileSystem::ReadBundleFileText(const PackageBundle&) {
    throw NotImplemented("DefaultWebRemoteFileSystem::ReadBundleFileText");
}

}  // namespace qel
