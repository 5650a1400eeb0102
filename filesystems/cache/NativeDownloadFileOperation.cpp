#include "filesystems/cache/NativeDownloadFileOperation.h"

#include "core/utility/FileUtility.h"
#include "core/utility/QelLogger.h"
#include "core/utility/StringUtility.h"
#include "engine/net/WebRequestResult.h"
#include "engine/runtime/Time.h"
#include "engine/runtime/Type.h"
#include "filesystems/cache/DefaultCacheFileSystem.h"
#include "filesystems/cache/TempFileElement.h"

#include <filesystem>
#include <limits>
#include <system_error>
#include <typeinfo>

namespace qel {

NativeDownloadFileOperation::NativeDownloadFileOperation(const std::shared_ptr<DefaultCacheFileSystem>& fileSystem,
                                                         const PackageBundle& bundle, std::string url)
    : NativeWebRequestOperation(std::move(url)),
      _fileSystem(fileSystem),
      _bundle(bundle),
      _tempFilePath(fileSystem->GetTempFilePath(bundle)) {}

std::string NativeDownloadFileOperation::InternalGetDesc() const {
    return StringUtility::Format("RefCount : {0}", std::to_string(_refCount));
}

void NativeDownloadFileOperation::InternalAbort() {
    // Only AbortOperation comes here; the watchdog aborts the request
    // through the base directly, so its attempt fails and may be retried.
    _aborted = true;
    NativeWebRequestOperation::InternalAbort();
    // No later step of ours deletes the temp file. A whole file (being
    // verified, or a plain request's finished body) is no partial to resume;
    // only the resumable kind's partial stays, and a file this downloader
    // never touched.
    const bool wholeFile = _verifyOperation || (_fileHandler && !_fileHandler->Append());
    if (wholeFile) DeleteTempFile();
}

void NativeDownloadFileOperation::Fail(std::string error) {
    SetStatus(EOperationStatus::Failed);
    SetError(std::move(error));
}

bool NativeDownloadFileOperation::PrepareTempFolder() {
    if (!FileSystem()) {
        _finalFailure = true;
        Fail("The cache file system of " + _bundle.BundleName + " has been destroyed !");
        return false;
    }
    if (_tempFilePath.empty()) {
        _finalFailure = true;
        Fail("Invalid temp file path of bundle : " + _bundle.BundleName);
        return false;
    }
    FileUtility::CreateFileDirectory(_tempFilePath);
    return true;
}

void NativeDownloadFileOperation::DeleteTempFile() const {
    if (_tempFilePath.empty()) return;
    std::error_code ec;
    std::filesystem::remove(_tempFilePath, ec);
}

void NativeDownloadFileOperation::UpdateWatchDog() {
    const auto fileSystem = FileSystem();
    if (!fileSystem || !_webRequest) return;
    const int32_t watchDogTime = fileSystem->DownloadWatchDogTime();
    if (watchDogTime == std::numeric_limits<int32_t>::max() || _watchDogAborted) return;
    const double now = engine::Time::RealtimeSinceStartup();
    if (!_watchDogInit) {
        _watchDogInit = true;
        _lastDownloadBytes = 0;
        _lastGetDataTime = now;
    }
    const uint64_t bytes = _webRequest->DownloadedBytes();
    if (bytes != _lastDownloadBytes) {
        _lastDownloadBytes = bytes;
        _lastGetDataTime = now;
    } else if (now - _lastGetDataTime > watchDogTime) {
        _watchDogAborted = true;
        // The request's abort, not ours: the attempt fails through the result check.
        NativeWebRequestOperation::InternalAbort();
    }
}

bool NativeDownloadFileOperation::IsPermanentStatus(int64_t httpCode) {
    return httpCode >= 400 && httpCode < 500 && httpCode != 408 && httpCode != 429;
}

bool NativeDownloadFileOperation::CheckDownloadResult() {
    const auto result = _webRequest->Result();
    const int64_t code = _webRequest->ResponseCode();
    // Not an error status, yet no file: the server answers the same next time.
    _bodyRefused = result == engine::WebRequestResult::DataProcessingError ||
                   (result == engine::WebRequestResult::ProtocolError && code < 400);
    return CheckRequestResult();
}

void NativeDownloadFileOperation::NoteRequestFailed(bool permanentStatus) {
    const bool writeFailed = _fileHandler && _fileHandler->WriteFailed();
    if (permanentStatus || writeFailed) _finalFailure = true;
    // Counted with the failed verifications, so that such a server does not get retried forever.
    else if (_bodyRefused) _fileVerifyFailed = true;
    // A full disk: a kept partial file would only hold the space it lacks.
    if (writeFailed) DeleteTempFile();
}

bool NativeDownloadFileOperation::PollVerification() {
    if (!_verifyOperation) {
        // The worker promotes the verified file itself, on plain copies of
        // the paths; a bundle cached already is only verified, never replaced.
        std::string dataPath;
        std::string infoPath;
        if (const auto fileSystem = FileSystem(); fileSystem && !fileSystem->Exists(_bundle)) {
            dataPath = fileSystem->GetBundleDataFilePath(_bundle);
            infoPath = fileSystem->GetBundleInfoFilePath(_bundle);
        }
        auto element = std::make_shared<TempFileElement>(_tempFilePath, _bundle.FileCRC, _bundle.FileSize,
                                                         std::move(dataPath), std::move(infoPath));
        if (element->Promotes()) VerifyTempFileOperation::NoteTempFileIdentity(*element);
        _verifyOperation = std::make_shared<VerifyTempFileOperation>(std::move(element));
        _verifyOperation->StartOperation();
        AddChildOperation(_verifyOperation);
    }
    if (IsWaitForAsyncComplete()) _verifyOperation->WaitForAsyncComplete();
    _verifyOperation->UpdateOperation();
    return _verifyOperation->IsDone();
}

void NativeDownloadFileOperation::FinishVerification(bool writeErrorWithPath, bool localKind) {
    const auto fileSystem = FileSystem();
    if (_verifyOperation->Status() != EOperationStatus::Succeeded) {
        _fileVerifyFailed = true;
        if (localKind) _verifyFailed = true;
        Fail(_verifyOperation->Error());
    } else if (!fileSystem) {
        _finalFailure = true;
        Fail("The cache file system of " + _bundle.BundleName + " has been destroyed !");
    } else if (fileSystem->Exists(_bundle)) {
        // Cached meanwhile: the file in place is the same verified content.
        SetStatus(EOperationStatus::Succeeded);
    } else if (const TempFileElement& element = _verifyOperation->Element();
               element.Promotes() && element.PromoteError.empty() &&
               fileSystem->RecordBundleFile(
                   _bundle.FileHash, RecordFileElement(element.InfoFilePath(), element.DataFilePath(), _bundle.FileCRC,
                                                       _bundle.FileSize))) {
        SetStatus(EOperationStatus::Succeeded);
    } else {
        // Refused paths were logged where they were made.
        if (!element.PromoteError.empty()) QelLogger::Error("Failed to write cache file ! " + element.PromoteError);
        _finalFailure = true;
        // The instance's own class, which may derive from the cache.
        const DefaultCacheFileSystem& instance = *fileSystem;
        const std::string name = engine::Type::DemangledName(typeid(instance));
        Fail(writeErrorWithPath ? name + " failed to write file ! " + _tempFilePath : name + " failed to write file !");
    }
    DeleteTempFile();
}

}  // namespace qel
