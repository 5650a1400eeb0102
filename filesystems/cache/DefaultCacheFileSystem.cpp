/*
 * Keeps one package's downloaded bundles and manifest files on disk and answers from an in-memory
 * record map which bundles are cached. The asynchronous requests only build operation objects that
 * hold this file system, and those do their work through the path, record and file methods here. A
 * finished download sits at its temp path until WriteCacheBundleFile promotes it into the
 * hash-named folder and then adds the record, so a record appears only after both files are on
 * disk. OnCreate must settle the folder roots before a path is requested, because built paths are
 * memoised per file hash. The list of files kept through an upgrade clear is shared by all
 * instances in the process.
 */
#include "filesystems/cache/DefaultCacheFileSystem.h"

#include "core/filesystem/EFileClearMode.h"
#include "core/filesystem/FSClearCacheFilesCompleteOperation.h"
#include "core/filesystem/FSLoadBundleCompleteOperation.h"
#include "core/filesystem/FileSystemParameters.h"
#include "core/filesystem/FileSystemParametersDefine.h"
#include "core/manifest/PackageBundle.h"
#include "core/utility/BufferReader.h"
#include "core/utility/FileUtility.h"
#include "core/utility/PathUtility.h"
#include "core/utility/QelAssetSettingsData.h"
#include "core/utility/QelLogger.h"
#include "core/utility/StringUtility.h"
#include "core/web/WebRequestUtility.h"
#include "filesystems/cache/CacheFSInitializeOperation.h"
#include "filesystems/cache/CacheFSLoadAssetBundleOperation.h"
#include "filesystems/cache/CacheFSLoadPackageManifestOperation.h"
#include "filesystems/cache/CacheFSLoadRawBundleOperation.h"
#include "filesystems/cache/CacheFSRequestPackageVersionOperation.h"
#include "filesystems/cache/ClearAllCacheBundleFilesOperation.h"
#include "filesystems/cache/ClearAllCacheManifestFilesOperation.h"
#include "filesystems/cache/ClearCacheBundleFilesByLocationsOperation.h"
#include "filesystems/cache/ClearCacheBundleFilesByTagsOperation.h"
#include "filesystems/cache/ClearUnusedCacheBundleFilesOperation.h"
#include "filesystems/cache/ClearUnusedCacheManifestFilesOperation.h"
#include "filesystems/cache/DefaultCacheFileSystemDefine.h"
#include "filesystems/cache/DownloadCenterOperation.h"
#include "filesystems/cache/DownloadPackageBundleOperation.h"
#include "filesystems/cache/FailedResultOperation.h"
#include "filesystems/cache/FileVerifyHelper.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <unordered_set>

namespace qel {

namespace fs = std::filesystem;
using Define = FileSystemParametersDefine;

namespace {

// A starting size for the hash maps, not a limit: entry 10001 still goes in, at the price of a
// rehash.
constexpr size_t MemoCapacity = 10000;
// 4 bytes of CRC plus 8 bytes of size. Both writers and the reader use this number, so a new field
// in the record has to change all three together.
constexpr size_t InfoFileSize = 12;

// Raises zero and negative settings to 1, so 0 and -5 both become 1 and 8 stays 8.
int32_t AtLeastOne(int32_t value) { return std::max(value, 1); }

// fsync of a file or folder; throws on an error.
void SyncPath(const std::string& path, int flags) {
    // The caller picks the flags: O_RDONLY for a file, with O_DIRECTORY added for a folder so that
    // anything else at that path fails to open. O_CLOEXEC keeps the descriptor out of programs
    // started meanwhile.
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC);
    if (fd < 0) throw std::system_error(errno, std::generic_category(), "Could not open " + path);
    // errno is saved before close, which may overwrite it, and the throw waits until the
    // descriptor is closed so that a failed sync does not leak it.
    const int error = ::fsync(fd) != 0 ? errno : 0;
    ::close(fd);
    if (error != 0) throw std::system_error(error, std::generic_category(), "Could not sync " + path);
}

// Paths kept through an upgrade clear, in their lexically normal form,
// counted: two file systems that keep one path each release their own.
std::unordered_multiset<std::string>& KeptOnUpgradeClear() {
    // Built on first use and shared by the whole process without a lock, hence the main-thread
    // rule for keeping, releasing and clearing.
    static std::unordered_multiset<std::string> kept;
    return kept;
}

// Works on the text alone and never touches the disk: "a/./b/../c" becomes "a/c", but links are
// not resolved. Keep, release and lookup must all go through it, or one file under two spellings
// would not match.
std::string NormalPath(const std::string& path) { return fs::path(path).lexically_normal().string(); }

// An extension appended to "__data" must keep the name one plain segment.
bool IsSafeExtension(const std::string& extension) {
    // The length of 64 counts the dot. ".bundle" passes this line; "bundle" and an empty extension
    // do not.
    if (extension.empty() || extension.size() > 64 || extension[0] != '.') return false;
    if (extension.find('/') != std::string::npos) return false;
    // The complete file name is tested, not the extension alone, since the name is what ends up in
    // the path.
    return PathUtility::IsSafeRelativeName(std::string(DefaultCacheFileSystemDefine::BundleDataFileName) + extension);
}

}  // namespace

DefaultCacheFileSystem::DefaultCacheFileSystem() {
    _records.reserve(MemoCapacity);
    _bundleDataFilePathMapping.reserve(MemoCapacity);
    _bundleInfoFilePathMapping.reserve(MemoCapacity);
    _tempFilePathMapping.reserve(MemoCapacity);
}

// Stops nothing by itself: aborting the download centre is the work of OnDestroy, which has to be
// called before the last reference goes.
DefaultCacheFileSystem::~DefaultCacheFileSystem() = default;

// Operations

std::shared_ptr<FSInitializeFileSystemOperation> DefaultCacheFileSystem::InitializeFileSystemAsync() {
    // shared_from_this needs a shared_ptr that already owns this object; on an instance created
    // any other way it throws std::bad_weak_ptr. The same holds for the other operation factories
    // below.
    return std::make_shared<CacheFSInitializeOperation>(shared_from_this());
}

std::shared_ptr<FSLoadPackageManifestOperation> DefaultCacheFileSystem::LoadPackageManifestAsync(
    const std::string& packageVersion, int32_t timeout) {
    return std::make_shared<CacheFSLoadPackageManifestOperation>(shared_from_this(), packageVersion, timeout, true);
}

std::shared_ptr<FSRequestPackageVersionOperation> DefaultCacheFileSystem::RequestPackageVersionAsync(
    bool appendTimeTicks, int32_t timeout) {
    return std::make_shared<CacheFSRequestPackageVersionOperation>(shared_from_this(), appendTimeTicks, timeout);
}

std::shared_ptr<FSClearCacheFilesOperation> DefaultCacheFileSystem::ClearCacheFilesAsync(
    const std::shared_ptr<const PackageManifest>& manifest, const ClearCacheFilesOptions& options) {
    const auto mode = ParseEFileClearMode(options.ClearMode);
    // An unknown mode comes back as an operation carrying the error text, not as an exception, so
    // callers handle it like every other clear.
    if (!mode) return std::make_shared<FSClearCacheFilesCompleteOperation>("Invalid clear mode : " + options.ClearMode);
    auto self = shared_from_this();
    switch (*mode) {
        case EFileClearMode::ClearAllBundleFiles: return std::make_shared<ClearAllCacheBundleFilesOperation>(self);
        case EFileClearMode::ClearUnusedBundleFiles:
            return std::make_shared<ClearUnusedCacheBundleFilesOperation>(self, manifest);
        case EFileClearMode::ClearBundleFilesByLocations:
            return std::make_shared<ClearCacheBundleFilesByLocationsOperation>(self, manifest, options.ClearParam);
        case EFileClearMode::ClearBundleFilesByTags:
            return std::make_shared<ClearCacheBundleFilesByTagsOperation>(self, manifest, options.ClearParam);
        case EFileClearMode::ClearAllManifestFiles: return std::make_shared<ClearAllCacheManifestFilesOperation>(self);
        case EFileClearMode::ClearUnusedManifestFiles:
            return std::make_shared<ClearUnusedCacheManifestFilesOperation>(self, manifest);
    }
    // Reached only when the enum holds a value without a case above. The switch has no default, so
    // a compiler can warn when a new mode is not handled.
    return std::make_shared<FSClearCacheFilesCompleteOperation>("Invalid clear mode : " + options.ClearMode);
}

std::shared_ptr<FSDownloadFileOperation> DefaultCacheFileSystem::DownloadFileAsync(const PackageBundle& bundle,
                                                                                   const DownloadFileOptions& options) {
    // The caller's options are const, so the addresses are set on a copy and the rest of the
    // options travel along unchanged.
    DownloadFileOptions urls = options;
    // An import path that is set but empty counts as no import, and the bundle is fetched from the
    // remote services.
    if (!options.ImportFilePath || options.ImportFilePath->empty()) {
        if (!_remoteServices) {
            QelLogger::Error("The IRemoteServices is null !");
            return std::make_shared<FailedResultOperation<FSDownloadFileOperation>>("The IRemoteServices is null !",
                                                                                    bundle);
        }
        urls.SetURL(_remoteServices->GetRemoteMainURL(bundle.FileName()),
                    _remoteServices->GetRemoteFallbackURL(bundle.FileName()));
    } else {
        // An import reuses the download path with a file URL. Main and fallback are the same
        // address, so a switch to the fallback reads the same local file again.
        const std::string url = WebRequestUtility::ConvertToFileUrl(*options.ImportFilePath);
        urls.SetURL(url, url);
    }
    return std::make_shared<DownloadPackageBundleOperation>(shared_from_this(), bundle, std::move(urls));
}

std::shared_ptr<FSLoadBundleOperation> DefaultCacheFileSystem::LoadBundleFile(const PackageBundle& bundle) {
    const auto type = bundle.BundleType();
    if (type == EBuildBundleType::RawBundle)
        return std::make_shared<CacheFSLoadRawBundleOperation>(shared_from_this(), bundle);
    if (type == EBuildBundleType::AssetBundle)
        return std::make_shared<CacheFSLoadAssetBundleOperation>(shared_from_this(), bundle);
    // A bundle type other than the two above yields an operation with an error message that gives
    // the type as a number.
    return std::make_shared<FSLoadBundleCompleteOperation>(
        StringUtility::Format("{0} not support load bundle type : {1}", "DefaultCacheFileSystem",
                              std::to_string(static_cast<int32_t>(type))));
}

// Life cycle

void DefaultCacheFileSystem::SetParameter(const std::string& name, const std::any& value) {
    using P = FileSystemParameters;
    if (name == Define::REMOTE_SERVICES) {
        _remoteServices = P::ToService<IRemoteServices>(value);
    } else if (name == Define::INSTALL_CLEAR_MODE) {
        // The any must hold exactly this enum type: a plain int, even with a matching value,
        // throws std::bad_any_cast out of SetParameter. The verify level below behaves the same.
        _installClearMode = std::any_cast<EUpgradeInstallClearMode>(value);
    } else if (name == Define::FILE_VERIFY_LEVEL) {
        _fileVerifyLevel = std::any_cast<EFileVerifyLevel>(value);
    } else if (name == Define::FILE_VERIFY_MAX_CONCURRENCY) {
        // The clamp to at least 1 happens here and not in the setters of the header, which store
        // the number as given.
        _fileVerifyMaxConcurrency = AtLeastOne(P::ToInt32(value));
    } else if (name == Define::APPEND_FILE_EXTENSION) {
        _appendFileExtension = P::ToBool(value);
    } else if (name == Define::DISABLE_ONDEMAND_DOWNLOAD) {
        _disableOnDemandDownload = P::ToBool(value);
    } else if (name == Define::DOWNLOAD_MAX_CONCURRENCY) {
        _downloadMaxConcurrency = AtLeastOne(P::ToInt32(value));
    } else if (name == Define::DOWNLOAD_MAX_REQUEST_PER_FRAME) {
        _downloadMaxRequestPerFrame = AtLeastOne(P::ToInt32(value));
    } else if (name == Define::DOWNLOAD_WATCH_DOG_TIME) {
        _downloadWatchDogTime = AtLeastOne(P::ToInt32(value));
    } else if (name == Define::RESUME_DOWNLOAD_MINIMUM_SIZE) {
        // Taken as given, without the lower bound of 1 that the concurrency, request and watchdog
        // settings get.
        _resumeDownloadMinimumSize = P::ToInt64(value);
    } else if (name == Define::RESUME_DOWNLOAD_RESPONSE_CODES) {
        // An empty any or a nullptr returns the setting to "not set", which differs from a list
        // with no codes in it.
        if (!value.has_value() || value.type() == typeid(std::nullptr_t)) _resumeDownloadResponseCodes.reset();
        else _resumeDownloadResponseCodes = P::ToInt64List(value);
    } else if (name == Define::DECRYPTION_SERVICES) {
        _decryptionServices = P::ToService<IDecryptionServices>(value);
    } else if (name == Define::MANIFEST_SERVICES) {
        _manifestServices = P::ToService<IManifestRestoreServices>(value);
    } else if (name == Define::COPY_LOCAL_FILE_SERVICES) {
        _copyLocalFileServices = P::ToService<ICopyLocalFileServices>(value);
    } else {
        // An unknown name is logged and skipped, so one stray parameter does not stop the
        // remaining ones from being applied.
        QelLogger::Warning("Invalid parameter : " + name);
    }
}

void DefaultCacheFileSystem::OnCreate(const std::string& packageName, const std::string& packageRoot) {
    _packageName = packageName;
    // The three folders below are derived from this root, so it has to be settled first. An empty
    // packageRoot selects the default cache folder of the package.
    _packageRoot = packageRoot.empty() ? GetDefaultCachePackageRoot(packageName) : packageRoot;
    _cacheBundleFilesRoot = PathUtility::Combine(_packageRoot, DefaultCacheFileSystemDefine::BundleFilesFolderName);
    _cacheManifestFilesRoot = PathUtility::Combine(_packageRoot, DefaultCacheFileSystemDefine::ManifestFilesFolderName);
    _tempFilesRoot = PathUtility::Combine(_packageRoot, DefaultCacheFileSystemDefine::TempFilesFolderName);
}

void DefaultCacheFileSystem::OnDestroy() {
    // Set before the abort, so code that the abort calls back into already sees the file system as
    // destroyed.
    _isDestroyed = true;
    if (_downloadCenter) {
        // Moved out first: the abort's callbacks may reach back into us.
        const auto center = std::move(_downloadCenter);
        _downloadCenter.reset();
        // The local reference keeps the operation alive until the abort returns, although the
        // member is already null. A second OnDestroy finds no centre and does nothing more.
        center->AbortOperation();
    }
}

// Queries

bool DefaultCacheFileSystem::OwnsBundle(const PackageBundle&) { return true; }
// Asks the record map and not the disk: a file removed from outside still counts as cached until
// its record is dropped.
bool DefaultCacheFileSystem::Exists(const PackageBundle& bundle) { return _records.contains(bundle.FileHash); }
// Goes through the virtual OwnsBundle, so a derived kind that owns fewer bundles narrows this
// answer and NeedImport without overriding either.
bool DefaultCacheFileSystem::NeedDownload(const PackageBundle& bundle) { return OwnsBundle(bundle) && !Exists(bundle); }
bool DefaultCacheFileSystem::NeedUnpack(const PackageBundle&) { return false; }
bool DefaultCacheFileSystem::NeedImport(const PackageBundle& bundle) { return OwnsBundle(bundle) && !Exists(bundle); }
std::string DefaultCacheFileSystem::GetBundleFilePath(const PackageBundle& bundle) {
    return GetBundleDataFilePath(bundle);
}

std::vector<uint8_t> DefaultCacheFileSystem::ReadBundleFileData(const PackageBundle& bundle) {
    if (!Exists(bundle)) return {};
    if (bundle.Encrypted) {
        if (!_decryptionServices) {
            QelLogger::Error("The IDecryptionServices is null !");
            return {};
        }
        // The service gets the name, path and native CRC of the file and returns the content, so
        // no encrypted bytes pass through here.
        return _decryptionServices->ReadFileData(MakeDecryptFileInfo(bundle));
    }
    // A failed read becomes an empty vector, so the caller cannot tell it from an uncached bundle
    // or an empty file.
    return FileUtility::ReadAllBytes(GetBundleDataFilePath(bundle)).value_or(std::vector<uint8_t>{});
}

std::string DefaultCacheFileSystem::ReadBundleFileText(const PackageBundle& bundle) {
    if (!Exists(bundle)) return {};
    if (bundle.Encrypted) {
        if (!_decryptionServices) {
            QelLogger::Error("The IDecryptionServices is null !");
            return {};
        }
        return _decryptionServices->ReadFileText(MakeDecryptFileInfo(bundle));
    }
    return FileUtility::ReadAllText(GetBundleDataFilePath(bundle)).value_or(std::string{});
}

// Records

std::vector<std::string> DefaultCacheFileSystem::GetAllCachedBundleGUIDs() const {
    // Being a copy, the list can be walked while DeleteCacheBundleFile removes records from the
    // map.
    std::vector<std::string> guids;
    guids.reserve(_records.size());
    for (const auto& [guid, record] : _records) guids.push_back(guid);
    return guids;
}

// The pointer leads into the record map, so do not hold it across a call that adds or deletes
// records.
const RecordFileElement* DefaultCacheFileSystem::GetRecordFileElement(const PackageBundle& bundle) const {
    return _records.Find(bundle.FileHash);
}

bool DefaultCacheFileSystem::IsRecordBundleFile(const std::string& bundleGUID) const {
    return _records.contains(bundleGUID);
}

bool DefaultCacheFileSystem::RecordBundleFile(const std::string& bundleGUID, RecordFileElement element) {
    if (!IsValidFileHash(bundleGUID)) {
        QelLogger::Error("DefaultCacheFileSystem : the file hash is not lowercase hex : " + bundleGUID);
        return false;
    }
    // The first record wins: a duplicate is refused and the stored element stays as it was, rather
    // than being replaced.
    if (_records.contains(bundleGUID)) {
        QelLogger::Error("DefaultCacheFileSystem has element : " + bundleGUID);
        return false;
    }
    _records.TryEmplace(bundleGUID, std::move(element));
    return true;
}

// Updates the record only. The caller has already moved the file on disk.
bool DefaultCacheFileSystem::MoveRecordDataFilePath(const std::string& bundleGUID, std::string dataFilePath) {
    RecordFileElement* found = _records.Find(bundleGUID);
    if (!found) return false;
    found->SetDataFilePath(std::move(dataFilePath));
    return true;
}

bool DefaultCacheFileSystem::DeleteCacheBundleFile(const std::string& bundleGUID) {
    const RecordFileElement* found = _records.Find(bundleGUID);
    if (!found) return false;
    // The record goes first: a folder that cannot be deleted now is found
    // and verified again by the next start-up.
    const RecordFileElement record = *found;
    // Erasing ends the life of the element that found points at, which is why the copy above is
    // needed to name the folder.
    _records.Erase(bundleGUID);
    // The result is that of the folder delete alone. By now the bundle counts as not cached,
    // whichever way the delete ends.
    return record.DeleteFolder();
}

// Paths

bool DefaultCacheFileSystem::IsValidFileHash(std::string_view fileHash) {
    // The lower bound of 2 exists because BundleFilePath names the parent folder after the first
    // two characters. With only 0-9 and a-f allowed, no slash or dot can reach a path through the
    // hash.
    if (fileHash.size() < 2 || fileHash.size() > 128) return false;
    return std::all_of(fileHash.begin(), fileHash.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// For hash "ab12" and extension ".bundle", the data file is "ab/ab12/__data.bundle" under the
// bundle root. Without the extension it ends in "__data". The prefix folder spreads the hash
// folders over at most 256 parents.
std::string DefaultCacheFileSystem::BundleFilePath(const PackageBundle& bundle, const char* fileName,
                                                   bool withExtension) {
    const std::string& hash = bundle.FileHash;
    if (!IsValidFileHash(hash)) {
        QelLogger::Error("DefaultCacheFileSystem : the file hash is not lowercase hex : " + hash);
        return {};
    }
    std::string name = fileName;
    if (withExtension) {
        const std::string& extension = bundle.FileExtension();
        if (!IsSafeExtension(extension)) {
            QelLogger::Error("DefaultCacheFileSystem : the file extension is not a plain suffix : " + extension);
            return {};
        }
        name += extension;
    }
    const auto path = PathUtility::JoinUnderRoot(_cacheBundleFilesRoot, hash.substr(0, 2) + "/" + hash + "/" + name);
    return path.value_or(std::string{});
}

std::string DefaultCacheFileSystem::GetTempFilePath(const PackageBundle& bundle) {
    // A hit skips the hash check because only accepted paths are stored. Refused names are not
    // remembered, so each further request for one logs again.
    if (const auto it = _tempFilePathMapping.find(bundle.FileHash); it != _tempFilePathMapping.end()) return it->second;
    if (!IsValidFileHash(bundle.FileHash)) {
        QelLogger::Error("DefaultCacheFileSystem : the file hash is not lowercase hex : " + bundle.FileHash);
        return {};
    }
    // Temp files lie flat in their folder, with no prefix folder and no extension: hash "ab12"
    // gives "ab12" under the temp root.
    std::string path = PathUtility::JoinUnderRoot(_tempFilesRoot, bundle.FileHash).value_or(std::string{});
    if (!path.empty()) _tempFilePathMapping.emplace(bundle.FileHash, path);
    return path;
}

std::string DefaultCacheFileSystem::GetBundleDataFilePath(const PackageBundle& bundle) {
    // The key is the hash alone, so the extension setting and root in force at the first request
    // fix the path for this hash. Change them before paths are asked for.
    if (const auto it = _bundleDataFilePathMapping.find(bundle.FileHash); it != _bundleDataFilePathMapping.end())
        return it->second;
    std::string path = BundleFilePath(bundle, DefaultCacheFileSystemDefine::BundleDataFileName, _appendFileExtension);
    if (!path.empty()) _bundleDataFilePathMapping.emplace(bundle.FileHash, path);
    return path;
}

std::string DefaultCacheFileSystem::GetBundleInfoFilePath(const PackageBundle& bundle) {
    if (const auto it = _bundleInfoFilePathMapping.find(bundle.FileHash); it != _bundleInfoFilePathMapping.end())
        return it->second;
    // The record's name never takes the extension, so it is found under the same path whether the
    // append setting is on or off.
    std::string path = BundleFilePath(bundle, DefaultCacheFileSystemDefine::BundleInfoFileName, false);
    if (!path.empty()) _bundleInfoFilePathMapping.emplace(bundle.FileHash, path);
    return path;
}

std::string DefaultCacheFileSystem::ManifestFolderPath(const std::string& fileName) const {
    const auto path = PathUtility::JoinUnderRoot(_cacheManifestFilesRoot, fileName);
    // Staying under the root is not enough: "a/b" would pass the join but land in a subfolder,
    // while the clears and lookups expect files directly in this folder.
    if (!path || fileName.find('/') != std::string::npos) {
        QelLogger::Error("DefaultCacheFileSystem : the file name would leave the manifest folder : " + fileName);
        return {};
    }
    return *path;
}

std::string DefaultCacheFileSystem::GetCachePackageHashFilePath(const std::string& packageVersion) const {
    return ManifestFolderPath(QelAssetSettingsData::GetPackageHashFileName(_packageName, packageVersion));
}

std::string DefaultCacheFileSystem::GetCachePackageManifestFilePath(const std::string& packageVersion) const {
    return ManifestFolderPath(QelAssetSettingsData::GetManifestBinaryFileName(_packageName, packageVersion));
}

std::string DefaultCacheFileSystem::GetSandboxAppFootprintFilePath() const {
    // The name is a constant and holds nothing from outside, so a plain Combine is enough here.
    return PathUtility::Combine(_cacheManifestFilesRoot, DefaultCacheFileSystemDefine::AppFootprintFileName);
}

std::string DefaultCacheFileSystem::GetDefaultCachePackageRoot(const std::string& packageName) {
    return PathUtility::Combine(QelAssetSettingsData::GetDefaultCacheRoot(), packageName);
}

// Files

EFileVerifyResult DefaultCacheFileSystem::VerifyCacheFile(const PackageBundle& bundle) const {
    const RecordFileElement* record = GetRecordFileElement(bundle);
    if (!record) return EFileVerifyResult::CacheNotFound;
    // The record supplies only the path. Size and CRC come from the manifest's bundle, and the
    // level is fixed at High, whatever level is configured for the start-up.
    return FileVerifyHelper::FileVerify(record->DataFilePath(), bundle.FileSize, bundle.FileCRC,
                                        EFileVerifyLevel::High);
}

bool DefaultCacheFileSystem::WriteCacheBundleFile(const PackageBundle& bundle, const std::string& tempFilePath) {
    // Stands outside the try block, so this misuse reaches the caller as an exception instead of
    // turning into a logged false.
    if (_records.contains(bundle.FileHash)) throw std::logic_error("Should never get here !");
    std::string info;
    std::string data;
    try {
        info = GetBundleInfoFilePath(bundle);
        data = GetBundleDataFilePath(bundle);
        // Thrown inside the try so that a refused path ends like an I/O failure: one log line and
        // false.
        if (info.empty() || data.empty()) throw std::invalid_argument("refused cache path for " + bundle.FileHash);
        std::error_code ec;
        // Clears a data file left without a record in the map. A missing file is not an error and
        // leaves ec empty.
        fs::remove(data, ec);
        if (ec) throw fs::filesystem_error("remove", data, ec);
        // PromoteBundleFile renames into this folder and does not create it, so it has to exist
        // first.
        FileUtility::CreateFileDirectory(data);
        PromoteBundleFile(tempFilePath, data, info, bundle.FileCRC, bundle.FileSize);
    } catch (const std::exception& e) {
        QelLogger::Error(std::string("Failed to write cache file ! ") + e.what());
        return false;
    }
    // The map learns of the bundle last. If the promotion throws, Exists stays false and the
    // bundle can be downloaded again.
    return RecordBundleFile(bundle.FileHash, RecordFileElement(info, data, bundle.FileCRC, bundle.FileSize));
}

void DefaultCacheFileSystem::PromoteBundleFile(const std::string& sourcePath, const std::string& dataFilePath,
                                               const std::string& infoFilePath, uint32_t dataFileCRC,
                                               int64_t dataFileSize) {
    // Only the manifest's file enters the cache, whatever the caller checked;
    // a link would move into the cache as a link, not as the file.
    if (!fs::is_regular_file(fs::symlink_status(sourcePath)))
        throw std::runtime_error(sourcePath + " is not a regular file");
    const auto size = static_cast<int64_t>(fs::file_size(sourcePath));
    if (size != dataFileSize)
        throw std::runtime_error(sourcePath + " has " + std::to_string(size) + " bytes, the manifest says " +
                                 std::to_string(dataFileSize));
    // An old record goes first: it never stands beside a data file it was not written for.
    std::error_code ec;
    fs::remove(infoFilePath, ec);
    if (ec) throw fs::filesystem_error("remove", infoFilePath, ec);
    // Moved, not copied: the bytes are written once, and the rename puts
    // the whole file in place or nothing. Synced first, so a power cut
    // cannot leave the name on missing blocks; the folder after, so the
    // name itself survives.
    SyncPath(sourcePath, O_RDONLY);
    // rename works only within one mounted file system and fails with EXDEV across two, so the
    // source and the cache folder must share a volume.
    if (::rename(sourcePath.c_str(), dataFilePath.c_str()) != 0)
        throw std::system_error(errno, std::generic_category(), "Could not move " + sourcePath + " to " + dataFilePath);
    // infoFilePath has to lie in this folder too, because the last sync below is what makes the
    // record's name durable.
    const std::string folder = fs::path(dataFilePath).parent_path().string();
    SyncPath(folder, O_RDONLY | O_DIRECTORY);
    // The record is written last (temporary name, sync, rename): a crash
    // before it leaves a folder without __info, which the next start-up deletes.
    BufferWriter writer(static_cast<int32_t>(InfoFileSize));
    // CRC first, then size: ReadBundleInfoFile reads them back in this order. The writer is a
    // local because this method also runs on worker threads, where the shared member buffer would
    // be a data race.
    writer.WriteUInt32(dataFileCRC);
    writer.WriteInt64(dataFileSize);
    const std::vector<uint8_t> bytes = writer.GetBytes();
    FileUtility::WriteAllBytes(infoFilePath, std::span<const uint8_t>(bytes.data(), InfoFileSize));
    SyncPath(folder, O_RDONLY | O_DIRECTORY);
}

void DefaultCacheFileSystem::WriteBundleInfoFile(const std::string& filePath, uint32_t dataFileCRC,
                                                 int64_t dataFileSize) {
    // Without the clear, the bytes of the previous record would come first and the 12 bytes
    // written below would be the old ones. The shared buffer also ties this method to one thread.
    _sharedBuffer.Clear();
    _sharedBuffer.WriteUInt32(dataFileCRC);
    _sharedBuffer.WriteInt64(dataFileSize);
    const std::vector<uint8_t> bytes = _sharedBuffer.GetBytes();
    // Through a temporary name and a rename: a crash leaves no half record.
    FileUtility::WriteAllBytes(filePath, std::span<const uint8_t>(bytes.data(), InfoFileSize));
}

void DefaultCacheFileSystem::ReadBundleInfoFile(const std::string& filePath, uint32_t& dataFileCRC,
                                                int64_t& dataFileSize) {
    // Twelve bytes and no more, whatever the file's length claims; a FIFO
    // in its place reads short instead of holding the worker in open().
    const int fd = ::open(filePath.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    // With O_NOFOLLOW a symbolic link in the record's place fails here as well, so the record is
    // never read from somewhere else.
    if (fd < 0) throw std::system_error(errno, std::generic_category(), "Could not open file " + filePath);
    std::array<uint8_t, InfoFileSize> bytes{};
    size_t got = 0;
    int error = 0;
    // read may deliver fewer bytes than asked for, so the loop collects until 12 are there. A
    // signal only repeats the call; end of file or an error ends the loop with what has arrived.
    while (got < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) error = errno;
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    ::close(fd);
    if (error != 0) throw std::system_error(error, std::generic_category(), "Could not read file " + filePath);
    // The reader sees only the bytes that arrived. With a 7-byte file the CRC takes 4, the size
    // needs 8 and finds 3, and the read throws.
    BufferReader reader(std::span<const uint8_t>(bytes.data(), got));
    const uint32_t crc = reader.ReadUInt32();
    const int64_t size = reader.ReadInt64();
    // The outputs are assigned only after both reads succeeded, so a short file leaves the
    // caller's values untouched.
    dataFileCRC = crc;
    dataFileSize = size;
}

bool DefaultCacheFileSystem::DeleteAllBundleFiles() {
    std::error_code ec;
    // A folder that does not exist is no error for remove_all, so the method then returns true.
    // The record map is not touched.
    fs::remove_all(_cacheBundleFilesRoot, ec);
    if (ec) {
        QelLogger::Warning("Failed to delete cache folder " + _cacheBundleFilesRoot + " : " + ec.message());
        return false;
    }
    return true;
}

bool DefaultCacheFileSystem::DeleteAllManifestFiles() {
    std::error_code ec;
    const auto status = fs::symlink_status(_cacheManifestFilesRoot, ec);
    if (!ec && !fs::exists(status)) return true;
    if (!ec && !fs::is_directory(status)) {
        // symlink_status does not follow links, so a link in the folder's place is deleted itself
        // and the folder it points to keeps its files.
        fs::remove(_cacheManifestFilesRoot, ec);
    } else if (!ec) {
        const fs::path footprint = GetSandboxAppFootprintFilePath();
        // Each delete keeps its own error: the iterator's next step would clear a shared one.
        std::error_code removeError;
        for (fs::directory_iterator it(_cacheManifestFilesRoot, ec), end; !ec && it != end; it.increment(ec)) {
            // The iterator puts the root text in front of each name, so the footprint compares
            // equal as it stands. Kept paths may be spelled differently and are therefore compared
            // in normal form.
            if (it->path() == footprint || KeptOnUpgradeClear().contains(NormalPath(it->path().string()))) continue;
            fs::remove_all(it->path(), removeError);
            // The first failed delete ends the walk, and the entries after it stay on disk.
            if (removeError) break;
        }
        // An error of the iteration itself takes precedence; otherwise the delete's error decides
        // the result.
        if (!ec) ec = removeError;
    }
    if (ec) {
        QelLogger::Warning("Failed to delete cache folder " + _cacheManifestFilesRoot + " : " + ec.message());
        return false;
    }
    return true;
}

void DefaultCacheFileSystem::KeepOnUpgradeClear(const std::string& filePath) {
    // Each call adds one entry: a file kept twice and released once is still kept, so every keep
    // needs its own release.
    KeptOnUpgradeClear().insert(NormalPath(filePath));
}

void DefaultCacheFileSystem::ReleaseKeepOnUpgradeClear(const std::string& filePath) {
    auto& kept = KeptOnUpgradeClear();
    // Erasing by iterator removes one entry, while erasing by key would also drop what other file
    // systems keep. A path that was never kept changes nothing.
    if (const auto it = kept.find(NormalPath(filePath)); it != kept.end()) kept.erase(it);
}

// Encrypted bundles

DecryptFileInfo DefaultCacheFileSystem::MakeDecryptFileInfo(const PackageBundle& bundle) {
    // A cached file is opened where its record found it, whatever the current extension setting.
    const RecordFileElement* record = GetRecordFileElement(bundle);
    // Without a record, the path is the one the layout gives under the present settings, so the
    // file need not exist there.
    return DecryptFileInfo{bundle.BundleName, record ? record->DataFilePath() : GetBundleDataFilePath(bundle),
                           bundle.NativeCRC};
}

// This load and the two after it pass the same file information and differ only in the service
// method they call.
DecryptResult DefaultCacheFileSystem::LoadEncryptedAssetBundle(const PackageBundle& bundle) {
    return _decryptionServices->LoadAssetBundle(MakeDecryptFileInfo(bundle));
}

DecryptResult DefaultCacheFileSystem::LoadEncryptedAssetBundleAsync(const PackageBundle& bundle) {
    return _decryptionServices->LoadAssetBundleAsync(MakeDecryptFileInfo(bundle));
}

DecryptResult DefaultCacheFileSystem::LoadEncryptedAssetBundleFallback(const PackageBundle& bundle) {
    return _decryptionServices->LoadAssetBundleFallback(MakeDecryptFileInfo(bundle));
}

}  // namespace qel
