/*
 * Takes one bundle request through a step machine: look in the cache, get a downloader from the
 * centre, follow it to its end, then finish or wait and begin again at the cache check. The
 * transfer itself may be shared with other requests, so this operation copies its progress and
 * result, and leaves early by giving back its reference instead of aborting it. Steps that need no
 * waiting fall through, so a request can reach its downloader within a single update.
 */
#include "filesystems/cache/DownloadPackageBundleOperation.h"

#include "core/utility/QelLogger.h"
#include "core/utility/StringUtility.h"
#include "engine/runtime/Log.h"
#include "engine/runtime/Time.h"
#include "filesystems/cache/DefaultCacheFileSystem.h"
#include "filesystems/cache/DownloadCenterOperation.h"
#include "filesystems/cache/NativeDownloadFileOperation.h"

#include <utility>

namespace qel {

DownloadPackageBundleOperation::DownloadPackageBundleOperation(
    const std::shared_ptr<DefaultCacheFileSystem>& fileSystem, const PackageBundle& bundle, DownloadFileOptions options)
    : FSDownloadFileOperation(bundle),
      _fileSystem(fileSystem),
      _options(std::move(options)),
      _failedTryAgain(_options.FailedTryAgain) {}

DownloadPackageBundleOperation::~DownloadPackageBundleOperation() {
    // Dropped while downloading: the downloader must not wait for a holder that is gone.
    if (_steps != ESteps::Done) ReleaseDownloader();
}

// Call once per attempt, as each call moves the count: 0 gives main, 1 fallback, 2 main again. It
// moves even when the centre answers with a downloader already running on another URL. An absent
// URL becomes an empty string.
std::string DownloadPackageBundleOperation::GetRequestURL() {
    const auto& url = (_requestCount % 2 == 0) ? _options.MainURL : _options.FallbackURL;
    ++_requestCount;
    return url.value_or(std::string{});
}

// The flag guards two cases: before the first downloader is taken the pointer is null, and a
// second call must not give back the same reference twice. Downloaders that ended need no release,
// because the centre removes them whatever their count.
void DownloadPackageBundleOperation::ReleaseDownloader() {
    if (!_holdsReference) return;
    _holdsReference = false;
    _nativeDownloadFileOp->Release();
}

// Leaves _steps alone, so callers set Done themselves; otherwise the step machine would still
// stand at the failed step.
void DownloadPackageBundleOperation::Fail(std::string error) {
    SetStatus(EOperationStatus::Failed);
    SetError(std::move(error));
}

void DownloadPackageBundleOperation::InternalStart() { _steps = ESteps::CheckExists; }

void DownloadPackageBundleOperation::InternalUpdate() {
    switch (_steps) {
        case ESteps::None:
        case ESteps::Done: return;
        case ESteps::CheckExists: {
            const auto fileSystem = _fileSystem.lock();
            // Two separate cases: the object may be gone, or still held by someone after it was
            // destroyed as a file system.
            if (!fileSystem || fileSystem->IsDestroyed()) {
                _steps = ESteps::Done;
                Fail("The cache file system has been destroyed ! Can not download bundle : " + Bundle.BundleName);
                return;
            }
            if (fileSystem->Exists(Bundle)) {
                _steps = ESteps::Done;
                SetStatus(EOperationStatus::Succeeded);
                return;
            }
            _steps = ESteps::CreateRequest;
            [[fallthrough]];
        }
        case ESteps::CreateRequest: {
            if (!_options.IsValid()) {
                const std::string error = "Download file options is invalid !";
                engine::Log::Info(error);
                _steps = ESteps::Done;
                Fail(error);
                return;
            }
            // Has to stop here, because the centre merely compares the size with the resume
            // minimum, where -1 would pass for a small file.
            if (Bundle.FileSize < 0) {
                _steps = ESteps::Done;
                Fail("The bundle file size is negative : " + Bundle.BundleName + " " + std::to_string(Bundle.FileSize));
                return;
            }
            const auto fileSystem = _fileSystem.lock();
            const auto center = fileSystem && !fileSystem->IsDestroyed() ? fileSystem->DownloadCenter() : nullptr;
            // A centre that is done no longer runs its updates, so a downloader queued there would
            // not be started or removed by it.
            if (!center || center->IsDone()) {
                _steps = ESteps::Done;
                Fail("The cache file system has no download center ! Can not download bundle : " + Bundle.BundleName);
                return;
            }
            const std::string url = GetRequestURL();
            _nativeDownloadFileOp = center->GetOrCreateDownloader(Bundle, url);
            if (!_nativeDownloadFileOp) {
                _steps = ESteps::Done;
                Fail("The cache file system has been destroyed ! Can not download bundle : " + Bundle.BundleName);
                return;
            }
            // Set after the null check, so the flag implies a valid pointer for ReleaseDownloader.
            _holdsReference = true;
            _steps = ESteps::CheckRequest;
            [[fallthrough]];
        }
        case ESteps::CheckRequest: {
            auto& downloader = *_nativeDownloadFileOp;
            // Passed on before the None check below, which would otherwise return early for a
            // downloader that is still queued.
            if (IsWaitForAsyncComplete()) downloader.WaitForAsyncComplete();
            // Still queued: starting it is left to the centre, which counts it against the
            // concurrency limits.
            if (downloader.Status() == EOperationStatus::None) return;
            // The centre drives the same downloader too. Driving it here lets this request see the
            // end at once, possibly before the centre has removed it from the map.
            downloader.UpdateOperation();
            SetProgress(downloader.Progress());
            DownloadedBytes = downloader.DownloadedBytes();
            DownloadProgress = downloader.DownloadProgress();
            if (!downloader.IsDone()) return;
            if (downloader.Status() == EOperationStatus::Succeeded) {
                _steps = ESteps::Done;
                SetStatus(EOperationStatus::Succeeded);
                return;
            }
            std::string error = downloader.Error();
            // The increment runs just for failed verifications, once per attempt. Failures one and
            // two keep the downloader's own error; the third replaces it with the message that
            // carries the count.
            if (downloader.FileVerifyFailed() && ++_verifyFailures >= MaxVerifyFailures)
                error = StringUtility::Format("Failed to verify bundle {0} {1} times ! {2}", Bundle.BundleName,
                                              std::to_string(_verifyFailures), error);
            // An abort is the caller's or the file system's decision; a permanent
            // failure and a file that keeps failing its check do not mend by retrying.
            const bool final = IsWaitForAsyncComplete() || _failedTryAgain < 1 || downloader.VerifyFailed() ||
                               downloader.IsFinalFailure() || downloader.IsAborted() ||
                               _verifyFailures >= MaxVerifyFailures;
            if (final) {
                QelLogger::Error(error);
                _steps = ESteps::Done;
                Fail(std::move(error));
                return;
            }
            QelLogger::Warning("Failed download : " + downloader.URL() + " Try again !");
            _steps = ESteps::TryAgain;
            return;
        }
        case ESteps::TryAgain:
            _tryAgainTimer += engine::Time::UnscaledDeltaTime();
            if (_tryAgainTimer > 1.0f) {
                // Cleared because the next downloader may wait in the queue for some time, and
                // CheckRequest returns before copying its numbers while it does.
                SetProgress(0.0f);
                DownloadProgress = 0.0f;
                DownloadedBytes = 0;
                _tryAgainTimer = 0.0f;
                // A retry count of 2 allows three attempts: it drops to 1, then to 0, and the
                // failure after that is final.
                _failedTryAgain -= 1;
                // Another downloader may have cached the bundle meanwhile: that is success.
                _steps = ESteps::CheckExists;
            }
            return;
    }
}

// Setting Done at the end also makes the destructor and InternalAbort skip ReleaseDownloader.
void DownloadPackageBundleOperation::InternalWaitForAsyncComplete() {
    while (!ExecuteWhileDone()) {}
    // A wait that ran out of steps keeps its reference: the transfer goes on
    // and lands in the cache for a later request.
    _steps = ESteps::Done;
}

void DownloadPackageBundleOperation::InternalAbort() {
    // Only our reference goes: another holder's transfer keeps running, and
    // the centre aborts the downloader once nobody holds it.
    if (_steps != ESteps::Done) ReleaseDownloader();
    _steps = ESteps::Done;
}

}  // namespace qel
