/*
 * Lists the files directly in a folder, deletes those a predicate does not keep, and reports the
 * first error as text. The operation applies this to the manifest folder in a single update and
 * turns a non-empty text into its failure. DeleteFolderFiles is static and uses no operation
 * state, so other clears can call it with their own predicate.
 */
#include "filesystems/cache/ClearAllCacheManifestFilesOperation.h"

#include "filesystems/cache/DefaultCacheFileSystem.h"
#include "filesystems/cache/DefaultCacheFileSystemDefine.h"

#include <filesystem>
#include <system_error>
#include <vector>

namespace qel {

namespace fs = std::filesystem;

ClearAllCacheManifestFilesOperation::ClearAllCacheManifestFilesOperation(
    std::shared_ptr<DefaultCacheFileSystem> fileSystem)
    : _fileSystem(fileSystem) {}

std::string ClearAllCacheManifestFilesOperation::DeleteFolderFiles(
    const std::string& folder, const std::function<bool(const std::string& fileName)>& keep) {
    std::error_code ec;
    const auto status = fs::symlink_status(folder, ec);
    // The status is that of the path itself, so a folder that is a symbolic link is left alone
    // too, and counts as success.
    if (ec || !fs::is_directory(status)) return {};
    // Listed first, deleted after: removing entries while iterating is unspecified.
    std::vector<fs::path> doomed;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code entryError;
        // A link to a folder is not a directory by this test; it can be listed, and then only the
        // link is removed.
        if (it->symlink_status(entryError).type() == fs::file_type::directory) continue;
        if (!keep(it->path().filename().string())) doomed.push_back(it->path());
    }
    // Checked before the deletions, so an incomplete listing deletes nothing.
    if (ec) return fs::filesystem_error("Failed to list folder", folder, ec).what();
    for (const auto& path : doomed) {
        // A file that has vanished since the listing sets no error here.
        fs::remove(path, ec);
        if (ec) return fs::filesystem_error("Failed to delete file", path, ec).what();
    }
    return {};
}

void ClearAllCacheManifestFilesOperation::InternalStart() { _steps = ESteps::ClearAllCacheFiles; }

void ClearAllCacheManifestFilesOperation::InternalUpdate() {
    switch (_steps) {
        case ESteps::None:
        case ESteps::Done: return;
        case ESteps::ClearAllCacheFiles: {
            _steps = ESteps::Done;
            const auto fileSystem = _fileSystem.lock();
            if (!fileSystem) {
                SetStatus(EOperationStatus::Failed);
                SetError("The cache file system is destroyed !");
                return;
            }
            std::string error =
                DeleteFolderFiles(fileSystem->GetCacheManifestFilesRoot(), [](const std::string& fileName) {
                    return fileName == DefaultCacheFileSystemDefine::AppFootprintFileName;
                });
            if (!error.empty()) {
                SetStatus(EOperationStatus::Failed);
                SetError(std::move(error));
                return;
            }
            SetStatus(EOperationStatus::Succeeded);
            return;
        }
    }
}

}  // namespace qel
