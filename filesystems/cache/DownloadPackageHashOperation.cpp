/*
 * Supplies the hash kind's answers to the download steps its base class runs: the remote name, the
 * cached path, the byte limit and the content check. Nothing here sends a request or renames a
 * file. The check judges only the form of the text; whether the hash fits its manifest shows
 * later, when the manifest download compares the two.
 */
#include "filesystems/cache/DownloadPackageHashOperation.h"

#include "core/utility/QelAssetSettingsData.h"
#include "filesystems/cache/CacheManifestFileHelper.h"
#include "filesystems/cache/DefaultCacheFileSystem.h"

#include <string_view>
#include <vector>

namespace qel {

DownloadPackageHashOperation::DownloadPackageHashOperation(std::shared_ptr<DefaultCacheFileSystem> fileSystem,
                                                           std::string packageVersion, int32_t timeout)
    : DownloadPackageFileOperation(std::move(fileSystem), std::move(packageVersion), timeout, EventName) {}

std::string DownloadPackageHashOperation::RemoteFileName(const DefaultCacheFileSystem& fileSystem) const {
    return QelAssetSettingsData::GetPackageHashFileName(fileSystem.PackageName(), PackageVersionText());
}

std::string DownloadPackageHashOperation::CacheFilePath(const DefaultCacheFileSystem& fileSystem) const {
    return fileSystem.GetCachePackageHashFilePath(PackageVersionText());
}

int64_t DownloadPackageHashOperation::MaxFileBytes() const { return CacheManifestFileHelper::HashFileMaxBytes; }

bool DownloadPackageHashOperation::VerifyDownloadedFile(const DefaultCacheFileSystem&, const std::string& tempPath,
                                                        std::string& error) const {
    std::vector<uint8_t> bytes;
    // A missing and an oversized file end alike here: any result but Ok refuses the download.
    if (CacheManifestFileHelper::ReadBoundedFile(tempPath, MaxFileBytes(), bytes) !=
        CacheManifestFileHelper::EReadResult::Ok) {
        error = "Failed to read downloaded package hash file : " + tempPath;
        return false;
    }
    // The view borrows from bytes and copies nothing, so it must not outlive that vector.
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // Nothing is trimmed first, so a trailing newline counts as part of the text being judged.
    if (!DefaultCacheFileSystem::IsValidFileHash(text)) {
        error = "Remote package hash file content is invalid !";
        return false;
    }
    return true;
}

}  // namespace qel
