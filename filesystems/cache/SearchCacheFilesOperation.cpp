/*
 * Walks the cache's bundle folder on disk, two levels deep, and collects in Result the bundle
 * folders that have no record yet. InternalUpdate opens the root and then calls SearchFiles, which
 * reads it in slices and keeps its place in _filesEnumerator between updates. Each prefix folder
 * goes to SearchPrefixFolder, which deletes entries that do not fit the layout and builds an
 * element for each one that does. File contents are not checked here, only names and types.
 */
#include "filesystems/cache/SearchCacheFilesOperation.h"

#include "core/operations/OperationSystem.h"
#include "core/utility/PathUtility.h"
#include "core/utility/QelLogger.h"
#include "engine/runtime/Time.h"
#include "filesystems/cache/DefaultCacheFileSystem.h"
#include "filesystems/cache/DefaultCacheFileSystemDefine.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <string_view>
#include <system_error>

namespace qel {

namespace fs = std::filesystem;

namespace {

// Room reserved ahead to save reallocations, not a limit on what is found.
constexpr size_t SearchCapacity = 5000;

// Matches exactly "." and ".."; a name such as "..a" is an ordinary entry and is judged like the
// others.
bool IsDotEntry(const char* name) { return name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)); }

// The entry's own type: a link is judged as itself, never by its target.
unsigned char EntryType(DIR* directory, const dirent& entry) {
    // Some file systems do not fill in d_type; only then is a stat call needed.
    if (entry.d_type != DT_UNKNOWN) return entry.d_type;
    struct stat info {};
    if (::fstatat(::dirfd(directory), entry.d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) return DT_UNKNOWN;
    // DT_REG stands for every other kind here, since the callers only tell folders and unknown
    // entries from the rest.
    return S_ISDIR(info.st_mode) ? DT_DIR : S_ISLNK(info.st_mode) ? DT_LNK : DT_REG;
}

// Removes an entry that cannot belong to the cache; a link loses only itself.
void RemoveInvalidEntry(const std::string& path) {
    QelLogger::Warning("Delete invalid cache entry : " + path);
    std::error_code ec;
    // An error is only logged: a leftover that cannot be deleted does not stop the search.
    fs::remove_all(path, ec);
    if (ec) QelLogger::Warning("Failed to delete cache bundle folder : " + path + " : " + ec.message());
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
    // The lock above is held for the whole update, because the search works on a plain reference
    // to the file system.
    if (!fileSystem) {
        _steps = ESteps::Done;
        SetStatus(EOperationStatus::Failed);
        SetError("The cache file system is destroyed !");
        return;
    }

    switch (_steps) {
        case ESteps::Prepare: {
            const std::string& root = fileSystem->GetCacheBundleFilesRoot();
            _filesEnumerator.reset(::opendir(root.c_str()));
            // Missing is an empty cache; any other error is not.
            if (!_filesEnumerator && errno != ENOENT && errno != ENOTDIR) {
                _steps = ESteps::Done;
                SetStatus(EOperationStatus::Failed);
                SetError("Failed to read cache folder " + root + " : " + std::generic_category().message(errno));
                return;
            }
            _steps = ESteps::SearchFiles;
            [[fallthrough]];
        }
        case ESteps::SearchFiles:
            // True means the time slice is used up and entries may remain; the next update
            // continues in this step.
            if (SearchFiles(*fileSystem)) return;
            _steps = ESteps::Done;
            // SearchFiles returns false both at the end and on a read error, and the text tells
            // them apart. Folders found before an error stay in Result.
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
    if (!_filesEnumerator) return false;
    DIR* directory = _filesEnumerator.get();
    const std::string& root = fileSystem.GetCacheBundleFilesRoot();
    for (;;) {
        // readdir returns null both at the end and on an error, and leaves errno alone at the end,
        // so it must be cleared before each call.
        errno = 0;
        const dirent* entry = ::readdir(directory);
        if (!entry) {
            if (errno != 0)
                _searchError = "Failed to read cache folder " + root + " : " + std::generic_category().message(errno);
            return false;
        }
        if (IsDotEntry(entry->d_name)) continue;
        const std::string name = entry->d_name;
        if (EntryType(directory, *entry) == DT_DIR) SearchPrefixFolder(fileSystem, name);
        else RemoveInvalidEntry(root + "/" + name);
        // Asked after an entry is handled, so each update makes progress even when the system is
        // busy. A prefix folder is always read in one go.
        if (OperationSystem::IsBusy()) return true;
    }
}

// A prefix folder that cannot be read is logged and skipped, unlike the root, whose read error
// fails the operation.
void SearchCacheFilesOperation::SearchPrefixFolder(DefaultCacheFileSystem& fileSystem, const std::string& prefix) {
    const std::string prefixFolder = fileSystem.GetCacheBundleFilesRoot() + "/" + prefix;
    const std::unique_ptr<DIR, DirectoryCloser> directory(::opendir(prefixFolder.c_str()));
    if (!directory) {
        QelLogger::Warning("Failed to read cache folder " + prefixFolder + " : " +
                           std::generic_category().message(errno));
        return;
    }
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(directory.get());
        if (!entry) {
            if (errno != 0)
                QelLogger::Warning("Failed to read cache folder " + prefixFolder + " : " +
                                   std::generic_category().message(errno));
            return;
        }
        if (IsDotEntry(entry->d_name)) continue;
        // A view into the directory entry, valid only until the next readdir on this stream; the
        // name is copied below before it goes into an element.
        const std::string_view guid = entry->d_name;
        std::string folder = prefixFolder + "/" + entry->d_name;
        // Only a folder named by a file hash, under the prefix that hash
        // selects, is a bundle folder: any other name could not be looked
        // up again and must not become a record or a path.
        const unsigned char type = EntryType(directory.get(), *entry);
        if (type == DT_UNKNOWN) continue;  // vanished meanwhile
        // A hash beginning with "ab" is kept under the folder "ab" but removed under "cd".
        if (type != DT_DIR || !DefaultCacheFileSystem::IsValidFileHash(guid) || guid.substr(0, 2) != prefix) {
            RemoveInvalidEntry(folder);
            continue;
        }
        std::string bundleGUID(guid);
        // A bundle already on record needs no second element.
        if (fileSystem.IsRecordBundleFile(bundleGUID)) continue;
        // Both paths, and the extension lookup, need folder, so they come before it is moved into
        // the element.
        std::string dataPath = folder + "/" + DefaultCacheFileSystemDefine::BundleDataFileName;
        std::string infoPath = folder + "/" + DefaultCacheFileSystemDefine::BundleInfoFileName;
        if (fileSystem.AppendFileExtension()) dataPath += FindDataFileExtension(folder);
        Result.push_back(std::make_shared<VerifyFileElement>(fileSystem.PackageName(), std::move(bundleGUID),
                                                             std::move(folder), std::move(dataPath),
                                                             std::move(infoPath)));
    }
}

// Finds the extension the data file was stored with by looking for a file whose name begins with
// the data file's base name. The first such name decides, even when its extension is refused.
std::string SearchCacheFilesOperation::FindDataFileExtension(const std::string& folder) {
    const std::string prefix = DefaultCacheFileSystemDefine::BundleDataFileName;
    std::error_code ec;
    // The error_code forms keep an unreadable folder from throwing; an error just ends the loop.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.compare(0, prefix.size(), prefix) != 0) continue;
        // The base name followed by ".bundle" gives ".bundle", dot included, ready to be appended
        // to the data path.
        const std::string extension = fs::path(name).extension().string();
        // An extension that would not keep the name one plain segment is no extension.
        if (extension.size() <= 1 || !PathUtility::IsSafeRelativeName(prefix + extension)) return {};
        return extension;
    }
    // With no match the data path keeps its bare name, and the element is still added.
    return {};
}

}  // namespace qel
