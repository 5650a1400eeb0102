#include "core/package/DownloaderOperation.h"

#include "core/manifest/PackageBundle.h"
#include "core/operations/OperationSystem.h"

#include <algorithm>
#include <limits>

namespace qel {

namespace {

constexpr int64_t MaxBytes = std::numeric_limits<int64_t>::max();

// Sizes come from a manifest: a negative one counts as nothing.
int64_t SizeOf(const PackageBundle& bundle) { return std::max<int64_t>(bundle.FileSize, 0); }

// Both are at least 0; a hostile manifest must not wrap the sum negative.
int64_t AddBytes(int64_t a, int64_t b) { return a > MaxBytes - b ? MaxBytes : a + b; }

float ProgressOf(int64_t bytes, int64_t totalBytes, int32_t count, int32_t totalCount) {
    // Every count is capped by its file's size, so bytes <= totalBytes.
    if (totalBytes > 0) return std::min(1.0f, static_cast<float>(bytes) / static_cast<float>(totalBytes));
    // Only empty files: the finished share of the list is all there is to show.
    if (totalCount > 0) return static_cast<float>(count) / static_cast<float>(totalCount);
    return 0.0f;
}

std::string OwnerGoneError(const std::string& packageName) {
    return "The package " + packageName + " was destroyed or initialized again.";
}

}  // namespace

DownloaderOperation::DownloaderOperation(std::string packageName, std::vector<BundleInfo> downloadList,
                                         int32_t downloadingMaxNumber, int32_t failedTryAgain)
    : _packageName(std::move(packageName)),
      _downloadingMaxNumber(std::clamp(downloadingMaxNumber, 1, MaxLoaderCount)),
      _failedTryAgain(failedTryAgain),
      _bundleInfoList(std::move(downloadList)) {
    _downloaders.reserve(MaxLoaderCount);
    _failedList.reserve(MaxLoaderCount);
    SetPackageName(_packageName);
    _totalDownloadCount =
        static_cast<int32_t>(std::min<size_t>(_bundleInfoList.size(), std::numeric_limits<int32_t>::max()));
    for (const auto& info : _bundleInfoList) _totalDownloadBytes = AddBytes(_totalDownloadBytes, SizeOf(info.Bundle()));
}

void DownloaderOperation::SetOwner(std::weak_ptr<const void> owner) {
    _owner = std::move(owner);
    _hasOwner = true;
}

void DownloaderOperation::SetBeginError(std::string error) { _beginError = std::move(error); }

void DownloaderOperation::BeginDownload() {
    if (_steps != ESteps::None) return;
    OperationSystem::StartOperation(_packageName, shared_from_this());
}

void DownloaderOperation::CancelDownload() {
    // Done also covers a downloader the scheduler dropped or aborted.
    if (_steps == ESteps::Done || IsDone()) return;
    const bool begun = _steps != ESteps::None;
    _steps = ESteps::Done;
    SetStatus(EOperationStatus::Failed);
    SetError("User cancel.");
    AbortDownloads();
    // No scheduler pass will ever see a downloader that was never begun:
    // finalise it here, or its completion callbacks and awaiters wait forever.
    if (!begun) UpdateOperation();
}

void DownloaderOperation::InternalStart() { _steps = ESteps::Check; }

void DownloaderOperation::InternalUpdate() {
    switch (_steps) {
        case ESteps::None:
        case ESteps::Done: return;

        case ESteps::Check:
            if (!_beginError.empty()) {
                _steps = ESteps::Done;
                SetStatus(EOperationStatus::Failed);
                SetError(_beginError);
                RaiseFinish(false);
                return;
            }
            // A package already gone fails in the Loading step below, before anything starts.
            _steps = ESteps::Loading;
            [[fallthrough]];

        case ESteps::Loading: {
            if (IsOwnerGone()) {
                // Its file systems have been destroyed: nothing of ours may write into them any more.
                _steps = ESteps::Done;
                SetStatus(EOperationStatus::Failed);
                SetError(OwnerGoneError(_packageName));
                AbortDownloads();
                RaiseFinish(false);
                return;
            }

            const int64_t bytes = UpdateDownloads();
            // A completion callback of a file download may have cancelled us.
            if (_steps == ESteps::Done) return;

            if (bytes != _lastDownloadBytes || _cachedDownloadCount != _lastDownloadCount) {
                _lastDownloadCount = _cachedDownloadCount;
                _lastDownloadBytes = bytes;
                SetProgress(ProgressOf(bytes, _totalDownloadBytes, _lastDownloadCount, _totalDownloadCount));
                // On a copy: the handler may replace itself.
                if (const auto callback = DownloadUpdateCallback) {
                    callback(DownloadUpdateData{_packageName, Progress(), _totalDownloadCount, _lastDownloadCount,
                                                _totalDownloadBytes, _lastDownloadBytes});
                    if (_steps == ESteps::Done) return;
                }
            }

            if (!_bundleInfoList.empty() && _failedList.empty()) {
                if (_isPause) return;
                // The update callback may have destroyed the package; the next update fails us.
                if (IsOwnerGone()) return;
                if (std::ssize(_downloaders) < _downloadingMaxNumber) {
                    StartNextDownload();
                    if (_steps == ESteps::Done) return;
                }
            }

            if (!_downloaders.empty()) return;

            if (!_failedList.empty()) {
                const FailedDownload failed = _failedList.front();
                _steps = ESteps::Done;
                SetStatus(EOperationStatus::Failed);
                SetError("Failed to download file : " + failed.BundleName);
                if (const auto callback = DownloadErrorCallback)
                    callback(DownloadErrorData{_packageName, failed.BundleName, failed.Error});
                RaiseFinish(false);
                return;
            }
            _steps = ESteps::Done;
            SetStatus(EOperationStatus::Succeeded);
            RaiseFinish(true);
            return;
        }
    }
}

void DownloaderOperation::InternalAbort() {
    // The base has aborted the children (our downloads) and failed us.
    _steps = ESteps::Done;
}

void DownloaderOperation::InternalFailed() {
    // A step threw: nobody updates the downloads any more, so they must not
    // keep their share of the file downloader.
    _steps = ESteps::Done;
    AbortDownloads();
}

bool DownloaderOperation::IsOwnerGone() const { return _hasOwner && _owner.expired(); }

int64_t DownloaderOperation::UpdateDownloads() {
    int64_t bytes = _cachedDownloadBytes;
    // By index, re-reading the length: a completion callback runs inside an
    // update and may cancel us (which aborts, but never edits, the list).
    for (size_t i = 0; i < _downloaders.size(); ++i) {
        const RunningDownload running = _downloaders[i];  // a copy keeps the download alive
        running.Operation->UpdateOperation();
        if (_steps == ESteps::Done) return bytes;
        // A file system may report more than the manifest's size: counting it would push progress past 1.
        const int64_t received = std::clamp<int64_t>(running.Operation->DownloadedBytes, 0, running.FileSize);
        bytes = AddBytes(bytes, received);
        if (!running.Operation->IsDone()) continue;
        if (running.Operation->Status() == EOperationStatus::Succeeded) {
            ++_cachedDownloadCount;
            _cachedDownloadBytes = AddBytes(_cachedDownloadBytes, received);
        } else {
            _failedList.push_back(FailedDownload{running.BundleName, running.Operation->Error()});
        }
    }
    std::erase_if(_downloaders, [](const RunningDownload& running) { return running.Operation->IsDone(); });
    return bytes;
}

void DownloaderOperation::StartNextDownload() {
    const BundleInfo& info = _bundleInfoList.back();
    const PackageBundle& bundle = info.Bundle();
    auto operation = info.CreateDownloader(_failedTryAgain);
    if (!operation) {
        // Not started: it stays in the list, and the downloader fails through it.
        _failedList.push_back(FailedDownload{bundle.BundleName, "The file system gave no download operation."});
        return;
    }
    RunningDownload running{operation, bundle.BundleName, SizeOf(bundle)};
    // Started here and updated only by us, never by the scheduler.
    operation->StartOperation();
    AddChildOperation(operation);
    _downloaders.push_back(running);
    _bundleInfoList.pop_back();  // `info` and `bundle` are gone from here on
    if (const auto callback = DownloadFileBeginCallback)
        callback(DownloadFileData{_packageName, running.BundleName, running.FileSize});
}

void DownloaderOperation::AbortDownloads() {
    // On a copy: an abort may run callbacks that reach back into us.
    const auto downloaders = _downloaders;
    for (const auto& running : downloaders) running.Operation->AbortOperation();
}

void DownloaderOperation::RaiseFinish(bool succeeded) {
    if (const auto callback = DownloadFinishCallback) callback(DownloadFinishData{_packageName, succeeded});
}

}  // namespace qel
