/*
 * Makes sure a raw bundle's file lies at its load path and then hands out a result for it.
 * InternalUpdate loops through the steps until one must wait: a cached file is used in place or
 * renamed, a missing one is downloaded through the base class helpers, and both ways meet in
 * LoadCacheRawBundle. That step looks at the disk again before it reports success.
 */
#include "filesystems/cache/CacheFSLoadRawBundleOperation.h"

#include "core/utility/QelLogger.h"
#include "filesystems/bundle/RawBundleResult.h"
#include "filesystems/cache/DefaultCacheFileSystem.h"

#include <cstdint>
#include <filesystem>
#include <system_error>
#include <utility>

namespace qel {

namespace fs = std::filesystem;

namespace {

// False for an empty path, a directory or a query that fails; the error_code overload keeps such a
// failure from throwing.
bool IsFileAt(const std::string& path) {
    std::error_code ec;
    return !path.empty() && fs::is_regular_file(path, ec);
}

}  // namespace

CacheFSLoadRawBundleOperation::CacheFSLoadRawBundleOperation(const std::shared_ptr<DefaultCacheFileSystem>& fileSystem,
                                                             const PackageBundle& bundle)

    : CacheFSLoadBundleOperationBase(fileSystem, bundle) {}

CacheFSLoadRawBundleOperation::~CacheFSLoadRawBundleOperation() = default;

void CacheFSLoadRawBundleOperation::InternalStart() { _steps = ESteps::CheckExist; }

void CacheFSLoadRawBundleOperation::InternalUpdate() {
    // A step that finishes goes on into the next one in the same update.
    for (;;) {
        if (_steps == ESteps::None || _steps == ESteps::Done) return;
        // Locked anew on each pass, so a load that waits between updates does not keep the file
        // system alive.
        const auto fileSystem = _fileSystem.lock();
        if (!fileSystem) {
            _steps = ESteps::Done;
            Fail("The cache file system is destroyed !", false);
            return;
        }
        switch (_steps) {
            case ESteps::None:
            case ESteps::Done: return;

            case ESteps::CheckExist:
                if (fileSystem->Exists(_bundle)) {
                    const std::string path = fileSystem->GetCacheBundleFileLoadPath(_bundle);
                    if (IsFileAt(path)) {
                        DownloadProgress = 1.0f;
                        DownloadedBytes = _bundle.FileSize;
                        _steps = ESteps::LoadCacheRawBundle;
                        break;
                    }
                    // Cached under another extension: moved to the name the current setting loads.
                    // Exists may be overridden, so a record is not taken for granted.
                    const RecordFileElement* record = fileSystem->GetRecordFileElement(_bundle);
                    // Three failures share one exit: an empty load path, a missing record and a
                    // failed rename each leave ec set. A successful rename leaves it clear.
                    std::error_code ec;
                    if (path.empty()) ec = std::make_error_code(std::errc::invalid_argument);
                    else if (!record) ec = std::make_error_code(std::errc::no_such_file_or_directory);
                    else fs::rename(record->DataFilePath(), path, ec);
                    if (ec) {
                        _steps = ESteps::Done;
                        Fail("Faild rename raw data file : " + ec.message(), false);
                        return;
                    }
                    // The record follows the file, so later checks look where it is now.
                    fileSystem->MoveRecordDataFilePath(_bundle.FileHash, path);
                    _steps = ESteps::LoadCacheRawBundle;
                } else if (fileSystem->DisableOnDemandDownload()) {
                    _steps = ESteps::Done;
                    Fail("The bundle not cached : " + _bundle.BundleName, false);
                    QelLogger::Warning(Error());
                    return;
                } else {
                    _steps = ESteps::DownloadFile;
                }
                break;

            case ESteps::DownloadFile:
                // A stop asked for before the first UpdateDownload starts no download, and the
                // AbortDownload step then ends at once.
                if (AbortDownloadFile) {
                    AbortDownload();
                    _steps = ESteps::AbortDownload;
                    break;
                }
                switch (UpdateDownload(*fileSystem)) {
                    case EDownload::Running: return;
                    case EDownload::Succeeded: _steps = ESteps::LoadCacheRawBundle; break;
                    case EDownload::Failed:
                        _steps = ESteps::Done;
                        Fail(DownloadError(), false);
                        return;
                }
                break;

            case ESteps::AbortDownload:
                // Waits for the child to end before the load is reported as failed.
                if (!UpdateAbortedDownload()) return;
                _steps = ESteps::Done;
                Fail("Abort download file !", false);
                return;

            case ESteps::LoadCacheRawBundle: {
                const std::string path = fileSystem->GetCacheBundleFileLoadPath(_bundle);
                // Set first, as both outcomes below end the load.
                _steps = ESteps::Done;
                // Needed for each way in: neither the rename nor a finished download was followed
                // by a look at the load path.
                if (!IsFileAt(path)) {
                    Fail("Can not found cache raw bundle file : " + path, true);
                    return;
                }
                // The result gets the file system and the caller's own bundle record, not the
                // copy; no bytes are read here.
                Result = std::make_shared<RawBundleResult>(*fileSystem, *_bundleRecord);
                SetStatus(EOperationStatus::Succeeded);
                return;
            }
        }
    }
}

void CacheFSLoadRawBundleOperation::InternalWaitForAsyncComplete() {
    // Blocks the caller until ExecuteWhileDone reports true.
    while (!ExecuteWhileDone()) {}
    _steps = ESteps::Done;
}

// This load holds nothing open, so only status and text are set. The log line reads Error()
// because the text has been moved into it.
void CacheFSLoadRawBundleOperation::Fail(std::string error, bool logError) {
    SetStatus(EOperationStatus::Failed);
    SetError(std::move(error));
    if (logError) QelLogger::Error(Error());
}

}  // namespace qel
