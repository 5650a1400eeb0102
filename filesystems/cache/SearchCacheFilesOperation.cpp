#include "filesystems/cache/SearchCacheFilesOperation.h"

#include "core/operations/OperationSystem.h"
#include "core/utility/PathUtility.h"
#include "core/utility/QelLogger.h"
#include "engine/runtime/Time.h"
#include "filesystems/cache/DefaultCacheFileSystem.h"
#include "filesystems/cache/DefaultCacheFileSystemDefine.h"

#include <system_error>

namespace qel {

namespace fs = std::filesystem;

namespace {

constexpr size_t SearchCapacity = 5000;

bool IsRealDirectory(const fs::directory_entry& entry, std::error_code& ec) {
    // symlink_status: a link is judged as itself, never by its target.
    return fs::is_directory(entry.symlink_status(ec));
}

// Removes an entry that cannot belong to the cache; a link loses only itself.
void RemoveInvalidEntry(const fs::path& path) {
    QelLogger::Warning("Delete invalid cache entry : " + path.generic_string());
    std::error_code ec;
    fs::remove_all(path, ec);
    if (ec)
        QelLogger::Warning("Failed to delete cache bundle folder : " + path.generic_string() + " : " + ec.message());
}

}  // namespace

SearchCacheFilesOperation::SearchCacheFilesOperation(std::shared_ptr<DefaultCacheFileSystem> fileSystem)
    : _fileSystem(fileSystem) {
    Result.reserve(SearchCapacity);
}

void SearchCacheFilesOperation::InternalStart() {
    _steps = ESteps::Prepare;
    _verifyStartTime = engine::Time::RealtimeSinceStartup();
}

void SearchCacheFilesOperation::InternalUpdate() {
    if (_steps == ESteps::None || _steps == ESteps::Done) return;
    const auto fileSystem = _fileSystem.lock();
    if (!fileSystem) {
        _steps = ESteps::Done;
        SetStatus(EOperationStatus::Failed);
        SetError("The cache file system is destroyed !");
        return;
    }

    switch (_steps) {
        case ESteps::Prepare: {
            const std::string& root = fileSystem->GetCacheBundleFilesRoot();
            std::error_code ec;
            const auto status = fs::status(root, ec);
            // Missing is an empty cache; any other error is not.
            if (ec == std::errc::no_such_file_or_directory || ec == std::errc::not_a_directory) ec.clear();
            const bool exists = !ec && fs::is_directory(status);
            if (exists) _filesEnumerator = fs::directory_iterator(root, ec);
            if (ec) {
                _steps = ESteps::Done;
                SetStatus(EOperationStatus::Failed);
                SetError("Failed to read cache folder " + root + " : " + ec.message());
                return;
            }
            _hasEnumerator = exists;
            _steps = ESteps::SearchFiles;
            [[fallthrough]];
        }
        case ESteps::SearchFiles:
            if (SearchFiles(*fileSystem)) return;
            _steps = ESteps::Done;
            if (!_searchError.empty()) {
                SetStatus(EOperationStatus::Failed);
                SetError(_searchError);
            } else {
                SetStatus(EOperationStatus::Succeeded);
            }
            break;
        case ESteps::None:
        case ESteps::Done: break;
    }
}

bool SearchCacheFilesOperation::SearchFiles(DefaultCacheFileSystem& fileSystem) {
    if (!_hasEnumerator) return false;
    std::error_code ec;
    while (_filesEnumerator != fs::directory_iterator()) {
        const fs::directory_entry prefixEntry = *_filesEnumerator;
        if (IsRealDirectory(prefixEntry, ec)) SearchPrefixFolder(fileSystem, prefixEntry.path());
        else if (!ec) RemoveInvalidEntry(prefixEntry.path());
        ec.clear();
        _filesEnumerator.increment(ec);
        if (ec) {
            _searchError = "Failed to read cache folder " + fileSystem.GetCacheBundleFilesRoot() + " : " + ec.message();
            return false;
        }
        if (OperationSystem::IsBusy()) return true;
    }
    return false;
}

void SearchCacheFilesOperation::SearchPrefixFolder(DefaultCacheFileSystem& fileSystem, const fs::path& prefixFolder) {
    const std::string prefix = prefixFolder.filename().string();
    std::error_code ec;
    for (fs::directory_iterator it(prefixFolder, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::directory_entry& entry = *it;
        const std::string guid = entry.path().filename().string();
        std::error_code statusError;
        const bool isFolder = IsRealDirectory(entry, statusError);
        if (statusError) continue;
        // Only a folder named by a file hash, under the prefix that hash
        // selects, is a bundle folder: any other name could not be looked
        // up again and must not become a record or a path.
        if (!isFolder || !DefaultCacheFileSystem::IsValidFileHash(guid) || guid.compare(0, 2, prefix) != 0) {
            RemoveInvalidEntry(entry.path());
            continue;
        }
        if (fileSystem.IsRecordBundleFile(guid)) continue;
        const std::string folder = entry.path().generic_string();
        std::string dataPath = folder + "/" + DefaultCacheFileSystemDefine::BundleDataFileName;
        const std::string infoPath = folder + "/" + DefaultCacheFileSystemDefine::BundleInfoFileName;
        if (fileSystem.AppendFileExtension()) dataPath += FindDataFileExtension(folder);
        Result.push_back(
            std::make_shared<VerifyFileElement>(fileSystem.PackageName(), guid, folder, std::move(dataPath), infoPath));
    }
    if (ec) QelLogger::Warning("Failed to read cache folder " + prefixFolder.generic_string() + " : " + ec.message());
}

std::string SearchCacheFilesOperation::FindDataFileExtension(const std::string& folder) {
    const std::string prefix = DefaultCacheFileSystemDefine::BundleDataFileName;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.compare(0, prefix.size(), prefix) != 0) continue;
        const std::string extension = fs::path(name).extension().string();
        // An extension that would not keep the name one plain segment is no extension.
        if (extension.size() <= 1 || !PathUtility::IsSafeRelativeName(prefix + extension)) return {};
        return extension;
    }
    return {};
}

}  // namespace qel
