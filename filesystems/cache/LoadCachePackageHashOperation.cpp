/*
 * Loads the cached hash text of one package version in a single update. Starting only arms the
 * step; the first update after it locks the file system, reads the file, strips an optional
 * byte-order mark and sets the final status. The text is not checked for being a well-formed hash
 * here, only for not being empty.
 */
#include "filesystems/cache/LoadCachePackageHashOperation.h"

#include "filesystems/cache/CacheManifestFileHelper.h"
#include "filesystems/cache/DefaultCacheFileSystem.h"

#include <vector>

namespace qel {

LoadCachePackageHashOperation::LoadCachePackageHashOperation(std::shared_ptr<DefaultCacheFileSystem> fileSystem,
                                                             std::string packageVersion)
    : _fileSystem(fileSystem), _packageVersion(std::move(packageVersion)) {}

void LoadCachePackageHashOperation::InternalStart() { _steps = ESteps::LoadPackageHash; }

void LoadCachePackageHashOperation::InternalUpdate() {
    using Helper = CacheManifestFileHelper;
    switch (_steps) {
        case ESteps::None:
        case ESteps::Done: return;
        case ESteps::LoadPackageHash: {
            // Set before any work, so each return below leaves the operation finished and a
            // further update does nothing.
            _steps = ESteps::Done;
            const auto fileSystem = _fileSystem.lock();
            if (!fileSystem) {
                SetStatus(EOperationStatus::Failed);
                SetError("The cache file system is destroyed !");
                return;
            }
            const std::string path = fileSystem->GetCachePackageHashFilePath(_packageVersion);
            std::vector<uint8_t> bytes;
            // An empty path counts as a missing file without touching the disk; the error text
            // then ends with no path.
            const auto read = path.empty() ? Helper::EReadResult::Missing
                                           : Helper::ReadBoundedFile(path, Helper::HashFileMaxBytes, bytes);
            if (read == Helper::EReadResult::Missing) {
                SetStatus(EOperationStatus::Failed);
                SetError("Can not found cache package hash file : " + path);
                return;
            }
            if (read == Helper::EReadResult::TooLarge) {
                SetStatus(EOperationStatus::Failed);
                SetError("Cache package hash file is too large : " + path);
                return;
            }
            // As a text read would give it: a leading byte-order mark is not part of the hash.
            size_t start = 0;
            // For example, 35 bytes made of the mark and 32 hex digits give start 3 and a
            // 32-character hash. A file holding just the mark leaves an empty text and fails
            // below.
            if (bytes.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) start = 3;
            PackageHash.assign(reinterpret_cast<const char*>(bytes.data()) + start, bytes.size() - start);
            if (PackageHash.empty()) {
                SetStatus(EOperationStatus::Failed);
                SetError("Cache package hash file content is empty !");
                return;
            }
            SetStatus(EOperationStatus::Succeeded);
            return;
        }
    }
}

}  // namespace qel
