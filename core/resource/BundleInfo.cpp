/*
 * Binds a bundle record to its file system and forwards loading, downloading and the download
 * check to it, passing the record each time. The shared manifest pointer keeps the raw record
 * pointer usable.
 */
#include "core/resource/BundleInfo.h"

#include "core/filesystem/DownloadFileOptions.h"
#include "core/filesystem/IFileSystem.h"
#include "core/manifest/PackageBundle.h"
#include "core/manifest/PackageManifest.h"

#include <fmt/format.h>

#include <cstdint>

namespace qel {

// Stores the address of bundle, so it must be a record inside manifest, not a temporary or a copy.
BundleInfo::BundleInfo(std::shared_ptr<IFileSystem> fileSystem, std::shared_ptr<const PackageManifest> manifest,
                       const PackageBundle& bundle)
    : _fileSystem(std::move(fileSystem)), _manifest(std::move(manifest)), _bundle(&bundle) {}

// Even an empty path counts as given, because the optional then holds a value.
BundleInfo::BundleInfo(std::shared_ptr<IFileSystem> fileSystem, std::shared_ptr<const PackageManifest> manifest,
                       const PackageBundle& bundle, std::string importFilePath)
    : _fileSystem(std::move(fileSystem)),
      _importFilePath(std::move(importFilePath)),
      _manifest(std::move(manifest)),
      _bundle(&bundle) {}

std::shared_ptr<FSLoadBundleOperation> BundleInfo::LoadBundleFile() const {
    return _fileSystem->LoadBundleFile(*_bundle);
}

std::shared_ptr<FSDownloadFileOperation> BundleInfo::CreateDownloader(int32_t failedTryAgain) const {
    DownloadFileOptions options(failedTryAgain);
    options.ImportFilePath = _importFilePath;
    return _fileSystem->DownloadFileAsync(*_bundle, options);
}

bool BundleInfo::IsNeedDownloadFromRemote() const { return _fileSystem->NeedDownload(*_bundle); }

// Address 4096 with hash "ab" gives "4096_ab"; the same hash through another file system gives a
// different key.
std::string BundleInfo::GetDownloaderMergeKey() const {
    // The object's address is its identity for this run; keys are never kept.
    return fmt::format("{0}_{1}", reinterpret_cast<uintptr_t>(_fileSystem.get()), _bundle->FileHash);
}

}  // namespace qel
