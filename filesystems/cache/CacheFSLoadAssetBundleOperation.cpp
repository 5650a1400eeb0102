/*
 * Runs one engine bundle load as a step machine. InternalStart picks the first step, and
 * InternalUpdate loops from step to step until one has to wait or the load ends. An engine load
 * that yields no bundle leads to CheckFallback: a FallbackWork is filled on this thread, run on
 * the pool and read back once the job has completed. Failures go through Fail, which also drops
 * whatever the load still holds.
 */
#include "filesystems/cache/CacheFSLoadAssetBundleOperation.h"

#include "core/filesystem/EFileVerifyLevel.h"
#include "core/filesystem/IDecryptionServices.h"
#include "core/utility/FileUtility.h"
#include "core/utility/QelLogger.h"
#include "engine/bundle/AssetBundle.h"
#include "engine/bundle/AssetBundleCreateRequest.h"
#include "engine/threads/ThreadPoolJob.h"
#include "filesystems/bundle/AssetBundleResult.h"
#include "filesystems/cache/DefaultCacheFileSystem.h"
#include "filesystems/cache/FileVerifyHelper.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace qel {

// What the pool's work item reads and writes. Plain values only: it never
// touches the operation or the file system, which may be gone by then.
struct CacheFSLoadAssetBundleOperation::FallbackWork {
    // When false, Run touches no file and reports CacheNotFound, which CheckFallback handles like
    // a damaged file.
    bool HasRecord = false;
    std::string DataFilePath;
    int64_t FileSize = 0;
    uint32_t FileCRC = 0;
    bool ReadBytes = false;  // only an unencrypted bundle is retried from memory
    // Written by the work item; read once the job has completed.
    EFileVerifyResult VerifyResult = EFileVerifyResult::None;
    std::vector<uint8_t> Bytes;

    void Run() {
        if (!HasRecord) {
            VerifyResult = EFileVerifyResult::CacheNotFound;
            return;
        }
        VerifyResult = FileVerifyHelper::FileVerify(DataFilePath, FileSize, FileCRC, EFileVerifyLevel::High);
        // The read follows a passed check, so a file that fails it never reaches LoadFromMemory. A
        // failed read leaves Bytes empty while VerifyResult stays Succeeded, so the two must be
        // tested separately.
        if (VerifyResult == EFileVerifyResult::Succeeded && ReadBytes)
            Bytes = FileUtility::ReadAllBytes(DataFilePath).value_or(std::vector<uint8_t>{});
    }
};

CacheFSLoadAssetBundleOperation::CacheFSLoadAssetBundleOperation(
    const std::shared_ptr<DefaultCacheFileSystem>& fileSystem, const PackageBundle& bundle)

    : CacheFSLoadBundleOperationBase(fileSystem, bundle) {}

CacheFSLoadAssetBundleOperation::~CacheFSLoadAssetBundleOperation() = default;

void CacheFSLoadAssetBundleOperation::InternalStart() { _steps = ESteps::CheckExist; }

void CacheFSLoadAssetBundleOperation::InternalUpdate() {
    // A step that finishes goes on into the next one in the same update.
    for (;;) {
        // Tested before the lock, so a finished load keeps its outcome even when the file system
        // goes away afterwards.
        if (_steps == ESteps::None || _steps == ESteps::Done) return;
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
                    // No download reports progress for a cached bundle, so the final values are
                    // set by hand: with a FileSize of 5000 it shows 5000 bytes and 1.0.
                    DownloadProgress = 1.0f;
                    DownloadedBytes = _bundle.FileSize;
                    _steps = ESteps::LoadAssetBundle;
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
                // Asked before UpdateDownload, so a stop requested before the first update starts
                // no download: AbortDownload finds none, UpdateAbortedDownload returns true, and
                // the load fails in this same update.
                if (AbortDownloadFile) {
                    AbortDownload();
                    _steps = ESteps::AbortDownload;
                    break;
                }
                switch (UpdateDownload(*fileSystem)) {
                    case EDownload::Running: return;
                    case EDownload::Succeeded: _steps = ESteps::LoadAssetBundle; break;
                    case EDownload::Failed:
                        _steps = ESteps::Done;
                        Fail(DownloadError(), false);
                        return;
                }
                break;

            case ESteps::AbortDownload:
                // The load stays unfinished until the child has ended, so it does not fail while
                // the download is still winding down.
                if (!UpdateAbortedDownload()) return;
                _steps = ESteps::Done;
                Fail("Abort download file !", false);
                return;

            case ESteps::LoadAssetBundle:
                if (_bundle.Encrypted) {
                    // A missing service says nothing about the file, so the load ends here instead
                    // of going on to CheckFallback, which may delete it.
                    if (!fileSystem->DecryptionServices()) {
                        _steps = ESteps::Done;
                        Fail("The IDecryptionServices is null !", true);
                        return;
                    }
                    DecryptResult result = IsWaitForAsyncComplete()
                                               ? fileSystem->LoadEncryptedAssetBundle(_bundle)
                                               : fileSystem->LoadEncryptedAssetBundleAsync(_bundle);
                    _assetBundle = std::move(result.AssetBundleResult);
                    _createRequest = std::move(result.CreateRequest);
                    _managedStream = std::move(result.ManagedStream);
                } else {
                    const std::string path = DataFilePath(*fileSystem);
                    if (IsWaitForAsyncComplete()) _assetBundle = engine::AssetBundle::LoadFromFile(path);
                    else _createRequest = engine::AssetBundle::LoadFromFileAsync(path);
                }
                _steps = ESteps::CheckResult;
                break;

            case ESteps::CheckResult: {
                if (_createRequest) {
                    // A synchronous wait may begin after an earlier update has started an
                    // asynchronous request. IsDone is then skipped and the bundle is asked for
                    // straight away.
                    if (IsWaitForAsyncComplete()) {
                        // The engine finishes the load on this thread, right now.
                        QelLogger::Warning("Suspend the main thread to load native bundle.");
                    } else if (!_createRequest->IsDone()) {
                        return;
                    }
                    _assetBundle = _createRequest->Bundle();
                    _createRequest.reset();  // drops what the request captured (bytes, a stream)
                }
                if (_assetBundle) {
                    _steps = ESteps::Done;
                    // Result is filled before the status turns Succeeded, so whoever sees the
                    // status finds the result. The bundle and the stream it may read from are
                    // moved on together, out of reach of a later ReleaseLoad.
                    Result = std::make_shared<AssetBundleResult>(*fileSystem, *_bundleRecord, std::move(_assetBundle),
                                                                 std::move(_managedStream));
                    SetStatus(EOperationStatus::Succeeded);
                    return;
                }
                // The engine could not open the file: the size and CRC check,
                // and the whole-file read, go to the pool so no frame waits on them.
                const RecordFileElement* record = fileSystem->GetRecordFileElement(_bundle);
                _fallback = std::make_shared<FallbackWork>();
                _fallback->HasRecord = record != nullptr;
                if (record) _fallback->DataFilePath = record->DataFilePath();
                _fallback->FileSize = _bundle.FileSize;
                _fallback->FileCRC = _bundle.FileCRC;
                _fallback->ReadBytes = !_bundle.Encrypted;
                // The job owns the work too: dropping this operation mid-read frees nothing the worker uses.
                _fallbackJob = std::make_shared<engine::ThreadPoolJob>([work = _fallback] { work->Run(); });
                _fallbackJob->Queue();  // refused: the next poll queues it again
                _steps = ESteps::CheckFallback;
                break;
            }

            case ESteps::CheckFallback: {
                // A synchronous wait may do the work on this thread; otherwise only poll.
                if (!IsWaitForAsyncComplete() && !_fallbackJob->Poll()) return;
                // Reached after a poll that reported the end, or directly in a synchronous wait.
                // VerifyResult and Bytes may be read only after this call.
                _fallbackJob->Complete();
                _fallbackJob.reset();
                // A local owner keeps the work alive to the end of this step, whatever ReleaseLoad
                // resets in the meantime.
                const auto work = std::move(_fallback);
                _steps = ESteps::Done;
                // Each result but Succeeded ends here, a missing record as well as a failed check.
                if (work->VerifyResult != EFileVerifyResult::Succeeded) {
                    // Closed before its folder goes.
                    _managedStream.reset();
                    fileSystem->DeleteCacheBundleFile(_bundle.FileHash);
                    Fail("Find corrupted asset bundle file and delete : " + _bundle.BundleName, true);
                    return;
                }
                if (_bundle.Encrypted) {
                    // The pool checked this file but read nothing, as ReadBytes is false for an
                    // encrypted bundle; the second load goes through the file system on this
                    // thread.
                    DecryptResult fallback = fileSystem->LoadEncryptedAssetBundleFallback(_bundle);
                    if (!fallback.AssetBundleResult) {
                        Fail("Failed to load encrypted asset bundle file : " + _bundle.BundleName, true);
                        return;
                    }
                    // The stream that feeds the bundle stays; the first attempt's closes here.
                    _managedStream = std::move(fallback.ManagedStream);
                    Result = std::make_shared<AssetBundleResult>(
                        *fileSystem, *_bundleRecord, std::move(fallback.AssetBundleResult), std::move(_managedStream));
                    SetStatus(EOperationStatus::Succeeded);
                    return;
                }
                // An unencrypted attempt holds no stream of its own.
                _managedStream.reset();
                // The check has passed, so a failed read ends only this load and leaves the cached
                // file in place.
                if (work->Bytes.empty()) {
                    Fail("Failed to read asset bundle file bytes : " + _bundle.BundleName, true);
                    return;
                }
                auto bundle = engine::AssetBundle::LoadFromMemory(std::move(work->Bytes));
                if (!bundle) {
                    Fail("Failed to load asset bundle from memory : " + _bundle.BundleName, true);
                    return;
                }
                Result = std::make_shared<AssetBundleResult>(*fileSystem, *_bundleRecord, std::move(bundle), nullptr);
                SetStatus(EOperationStatus::Succeeded);
                return;
            }
        }
    }
}

void CacheFSLoadAssetBundleOperation::InternalWaitForAsyncComplete() {
    // Repeats until ExecuteWhileDone reports true; Done then makes later InternalUpdate calls
    // return at once.
    while (!ExecuteWhileDone()) {}
    _steps = ESteps::Done;
}

void CacheFSLoadAssetBundleOperation::Fail(std::string error, bool logError) {
    ReleaseLoad();
    SetStatus(EOperationStatus::Failed);
    SetError(std::move(error));
    if (logError) QelLogger::Error(Error());
}

// Fail, InternalAbort and InternalFailed all come here, so it must bear being run twice; resetting
// an empty pointer does nothing.
void CacheFSLoadAssetBundleOperation::ReleaseLoad() {
    _createRequest.reset();
    _assetBundle.reset();
    // Let go after the bundle, which may still read from it.
    _managedStream.reset();
    // A queued check keeps its own state; nothing here waits for it.
    _fallbackJob.reset();
    _fallback.reset();
}

std::string CacheFSLoadAssetBundleOperation::DataFilePath(DefaultCacheFileSystem& fileSystem) const {
    if (const RecordFileElement* record = fileSystem.GetRecordFileElement(_bundle)) return record->DataFilePath();
    // Without a record the load path is used, and a file missing there shows up as a failed engine
    // load.
    return fileSystem.GetCacheBundleFileLoadPath(_bundle);
}

}  // namespace qel
