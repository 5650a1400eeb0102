/*
 * Supplies the manifest kind's answers to the download steps its base class runs. Unlike the hash
 * kind, its check needs a second file: the cached hash of the same version, read from the manifest
 * folder and compared with the downloaded bytes. The hash download must therefore have succeeded
 * before this one reaches its check. A mismatch changes the cache as well as failing the check.
 */
#include "filesystems/cache/DownloadPackageManifestOperation.h"

#include "core/manifest/ManifestConstants.h"
#include "core/manifest/ManifestTools.h"
#include "core/utility/QelAssetSettingsData.h"
#include "filesystems/cache/CacheManifestFileHelper.h"
#include "filesystems/cache/DefaultCacheFileSystem.h"

#include <string_view>
#include <vector>

namespace qel {

DownloadPackageManifestOperation::DownloadPackageManifestOperation(std::shared_ptr<DefaultCacheFileSystem> fileSystem,
                                                                   std::string packageVersion, int32_t timeout)
    : DownloadPackageFileOperation(std::move(fileSystem), std::move(packageVersion), timeout, EventName) {}

std::string DownloadPackageManifestOperation::RemoteFileName(const DefaultCacheFileSystem& fileSystem) const {
    return QelAssetSettingsData::GetManifestBinaryFileName(fileSystem.PackageName(), PackageVersionText());
}

std::string DownloadPackageManifestOperation::CacheFilePath(const DefaultCacheFileSystem& fileSystem) const {
    return fileSystem.GetCachePackageManifestFilePath(PackageVersionText());
}

int64_t DownloadPackageManifestOperation::MaxFileBytes() const { return ManifestConstants::FileMaxSize; }

bool DownloadPackageManifestOperation::VerifyDownloadedFile(const DefaultCacheFileSystem& fileSystem,
                                                            const std::string& tempPath, std::string& error) const {
    using Helper = CacheManifestFileHelper;
    const std::string hashPath = fileSystem.GetCachePackageHashFilePath(PackageVersionText());
    std::vector<uint8_t> hash;
    // Read before the manifest, because without a hash there is nothing to compare with and
    // loading the larger file would be wasted work.
    if (Helper::ReadBoundedFile(hashPath, Helper::HashFileMaxBytes, hash) != Helper::EReadResult::Ok) {
        error = "Can not found cache package hash file : " + hashPath;
        return false;
    }
    std::vector<uint8_t> bytes;
    // Failing to read the download says nothing about the hash, so the cached hash file stays;
    // only a mismatch below removes it.
    if (Helper::ReadBoundedFile(tempPath, MaxFileBytes(), bytes) != Helper::EReadResult::Ok) {
        error = "Failed to read downloaded package manifest file : " + tempPath;
        return false;
    }
    const std::string_view hashText(reinterpret_cast<const char*>(hash.data()), hash.size());
    // The hash text is passed exactly as stored, and it is a view into hash, which must stay alive
    // through this call.
    if (!ManifestTools::VerifyManifestData(bytes, hashText)) {
        // Either file may be the wrong one: the hash goes too, so the next
        // load fetches both instead of failing on a stale hash for ever.
        Helper::RemoveQuietly(hashPath);
        error = "Failed to verify remote package manifest file!";
        return false;
    }
    return true;
}

}  // namespace qel
