#include "filesystems/unpack/DefaultUnpackFileSystem.h"

#include "core/utility/PathUtility.h"
#include "filesystems/unpack/DefaultUnpackFileSystemDefine.h"

namespace qel {

void DefaultUnpackFileSystem::OnCreate(const std::string& packageName, const std::string& rootDirectory) {
    DefaultCacheFileSystem::OnCreate(packageName, rootDirectory);
    const std::string& root = FileRoot();
    SetCacheBundleFilesRoot(PathUtility::Combine(root, DefaultUnpackFileSystemDefine::SaveBundleFilesFolderName));
    SetCacheManifestFilesRoot(PathUtility::Combine(root, DefaultUnpackFileSystemDefine::SaveManifestFilesFolderName));
    SetTempFilesRoot(PathUtility::Combine(root, DefaultUnpackFileSystemDefine::TempFilesFolderName));
}

}  // namespace qel
