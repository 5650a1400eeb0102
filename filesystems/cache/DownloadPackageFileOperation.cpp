/*
 * Brings one package file into the cache: finish at once if it is there, else download to a
 * temporary path, verify, and move it to its final place. CheckExist accepts a file by its
 * presence alone, so this code moves nothing to the cache path before VerifyDownloadedFile has
 * passed it. An operation makes one request and does not retry. Failures are recorded per package
 * and event name, and that count picks the server when a later operation starts.
 */
#include "filesystems/cache/DownloadPackageFileOperation.h"

#include "core/filesystem/IRemoteServices.h"
#include "core/web/FailedRequestCounter.h"
#include "core/web/NativeWebFileRequestOperation.h"
#include "filesystems/cache/CacheManifestFileHelper.h"
#include "filesystems/cache/DefaultCacheFileSystem.h"

#include <filesystem>
#include <system_error>

namespace qel {

namespace fs = std::filesystem;

DownloadPackageFileOperation::DownloadPackageFileOperation(std::shared_ptr<DefaultCacheFileSystem> fileSystem,
                                                           std::string packageVersion, int32_t timeout,
                                                           const char* eventName)
    : _fileSystem(fileSystem), _packageVersion(std::move(packageVersion)), _timeout(timeout), _eventName(eventName) {}

// Covers an operation dropped in mid-download and a move that failed; after success the path is
// empty and nothing is removed.
DownloadPackageFileOperation::~DownloadPackageFileOperation() {
    if (!_tempPath.empty()) CacheManifestFileHelper::RemoveQuietly(_tempPath);
}

void DownloadPackageFileOperation::Fail(std::string error) {
    SetStatus(EOperationStatus::Failed);
    SetError(std::move(error));
}

void DownloadPackageFileOperation::InternalStart() {
    // Read once, so the server choice stays fixed for this operation. If the file system is gone
    // the count is left as it was, and the first update fails anyway.
    if (const auto fileSystem = _fileSystem.lock())
        _requestCount = FailedRequestCounter::GetRequestFailedCount(fileSystem->PackageName(), _eventName);
    _steps = ESteps::CheckExist;
}

void DownloadPackageFileOperation::InternalAbort() {
    // The base aborted the request first, so nothing writes the file any more.
    if (!_tempPath.empty()) CacheManifestFileHelper::RemoveQuietly(_tempPath);
}

void DownloadPackageFileOperation::InternalUpdate() {
    const auto fileSystem = _fileSystem.lock();
    // Done is exempt so that a finished operation keeps its result when the file system goes
    // later. Past this check the working steps may dereference fileSystem freely.
    if (!fileSystem && _steps != ESteps::Done && _steps != ESteps::None) {
        _steps = ESteps::Done;
        Fail("The cache file system is destroyed !");
        return;
    }
    switch (_steps) {
        case ESteps::None:
        case ESteps::Done: return;
        case ESteps::CheckExist: {
            const std::string cachePath = CacheFilePath(*fileSystem);
            // An empty path means the version gave no usable file name; it must be caught before
            // the path is used for the lookup and the folder.
            if (cachePath.empty()) {
                _steps = ESteps::Done;
                Fail("Invalid package version : " + _packageVersion);
                return;
            }
            std::error_code ec;
            // The error_code form does not throw: a failed lookup counts as not cached and leads
            // to a download. A folder of that name does not count as cached either.
            if (fs::is_regular_file(cachePath, ec)) {
                _steps = ESteps::Done;
                SetStatus(EOperationStatus::Succeeded);
                return;
            }
            _steps = ESteps::DownloadFile;
            [[fallthrough]];
        }
        case ESteps::DownloadFile: {
            // Worked out again because later updates enter directly at this step while the request
            // runs.
            const std::string cachePath = CacheFilePath(*fileSystem);
            // True on the first pass alone; later updates go on driving the same request.
            if (!_webFileRequestOp) {
                const auto& services = fileSystem->RemoteServices();
                if (!services) {
                    _steps = ESteps::Done;
                    Fail("The IRemoteServices is null !");
                    return;
                }
                const std::string fileName = RemoteFileName(*fileSystem);
                // With 0 or 2 recorded failures the main server is asked, with 1 or 3 the
                // fallback.
                const std::string url = _requestCount % 2 == 0 ? services->GetRemoteMainURL(fileName)
                                                               : services->GetRemoteFallbackURL(fileName);
                std::error_code ec;
                fs::create_directories(fs::path(cachePath).parent_path(), ec);
                // Stored before the request exists, so the destructor and InternalAbort know what
                // to remove from the moment writing can begin.
                _tempPath = CacheManifestFileHelper::MakeTempFilePath(cachePath);
                _webFileRequestOp =
                    std::make_shared<NativeWebFileRequestOperation>(url, _tempPath, _timeout, MaxFileBytes());
                _webFileRequestOp->StartOperation();
                AddChildOperation(_webFileRequestOp);
            }
            _webFileRequestOp->UpdateOperation();
            SetProgress(_webFileRequestOp->Progress());
            if (!_webFileRequestOp->IsDone()) return;
            // Set before the outcome is examined, since each branch below ends the operation.
            _steps = ESteps::Done;
            if (_webFileRequestOp->Status() != EOperationStatus::Succeeded) {
                CacheManifestFileHelper::RemoveQuietly(_tempPath);
                FailedRequestCounter::RecordRequestFailed(fileSystem->PackageName(), _eventName);
                Fail(_webFileRequestOp->Error());
                return;
            }
            // Bytes that do not verify count as a failed request: the next
            // operation of the kind asks the other server.
            std::string error;
            // Checks the temporary file, not the cache path, so a bad download cannot be taken for
            // a cached file by a later CheckExist.
            if (!VerifyDownloadedFile(*fileSystem, _tempPath, error)) {
                CacheManifestFileHelper::RemoveQuietly(_tempPath);
                FailedRequestCounter::RecordRequestFailed(fileSystem->PackageName(), _eventName);
                Fail(std::move(error));
                return;
            }
            // Not recorded as a failed request: the server delivered good bytes, and switching
            // servers would not help. _tempPath stays set here, which leaves the removal to the
            // destructor.
            if (!CacheManifestFileHelper::MoveIntoPlace(_tempPath, cachePath, error)) {
                Fail(std::move(error));
                return;
            }
            // The file now lives at the cache path, so the destructor has nothing left to clean
            // up.
            _tempPath.clear();
            SetStatus(EOperationStatus::Succeeded);
            return;
        }
    }
}

}  // namespace qel
