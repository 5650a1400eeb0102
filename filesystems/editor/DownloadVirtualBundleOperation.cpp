/*
 * Steps one simulated bundle download through a small state machine: a presence check, creating a
 * request, polling it and, after a failure, a timed wait that leads back to a new request.
 * InternalStart only arms the first step; InternalUpdate does the work and copies the child
 * request's progress into this operation. The request supplies the byte count and the outcome,
 * while the retry budget and the choice of URL are kept here.
 */
#include "filesystems/editor/DownloadVirtualBundleOperation.h"

#include "core/utility/QelLogger.h"
#include "core/web/NativeVirtualBundleRequestOperation.h"
#include "engine/runtime/Log.h"
#include "engine/runtime/Time.h"
#include "filesystems/editor/DefaultEditorFileSystem.h"

namespace qel {

// _failedTryAgain reads the member _options because the parameter has been moved from by then;
// this relies on _options being declared before _failedTryAgain in the class.
DownloadVirtualBundleOperation::DownloadVirtualBundleOperation(
    const std::shared_ptr<DefaultEditorFileSystem>& fileSystem, const PackageBundle& bundle,
    DownloadFileOptions options)
    : FSDownloadFileOperation(bundle),
      _fileSystem(fileSystem),
      _options(std::move(options)),
      _failedTryAgain(_options.FailedTryAgain) {}

DownloadVirtualBundleOperation::~DownloadVirtualBundleOperation() = default;

void DownloadVirtualBundleOperation::Fail(std::string error) {
    _steps = ESteps::Done;
    SetStatus(EOperationStatus::Failed);
    SetError(std::move(error));
}

void DownloadVirtualBundleOperation::InternalStart() { _steps = ESteps::CheckExists; }

void DownloadVirtualBundleOperation::InternalUpdate() {
    // A step that finishes goes on into the next one in the same update.
    for (;;) {
        // Tested before the lock, so a finished download keeps its result even if the file system
        // goes away later.
        if (_steps == ESteps::None || _steps == ESteps::Done) return;
        const auto fileSystem = _fileSystem.lock();
        if (!fileSystem) return Fail("The editor file system is destroyed !");
        switch (_steps) {
            case ESteps::None:
            case ESteps::Done: return;

            case ESteps::CheckExists:
                if (fileSystem->Exists(Bundle)) {
                    _steps = ESteps::Done;
                    SetStatus(EOperationStatus::Succeeded);
                    return;
                }
                _steps = ESteps::CreateRequest;
                break;

            case ESteps::CreateRequest: {
                if (!_options.IsValid()) {
                    const std::string error = "Download file options is invalid !";
                    engine::Log::Info(error);
                    return Fail(error);
                }
                // The count before the increment decides: 0 takes the main URL, 1 the fallback, 2
                // the main one again.
                const std::string& url = _requestCount % 2 == 0 ? *_options.MainURL : *_options.FallbackURL;
                ++_requestCount;
                // A failed attempt's request is done with; only the current one stays a child.
                if (_request) RemoveChildOperation(_request);
                _request = std::make_shared<NativeVirtualBundleRequestOperation>(
                    Bundle, fileSystem->VirtualDownloadSpeed(), url);
                _request->StartOperation();
                AddChildOperation(_request);
                _steps = ESteps::CheckRequest;
                break;
            }

            case ESteps::CheckRequest:
                if (IsWaitForAsyncComplete()) _request->WaitForAsyncComplete();
                _request->UpdateOperation();
                SetProgress(_request->Progress());
                DownloadedBytes = _request->DownloadedBytes();
                DownloadProgress = _request->DownloadProgress();
                if (!_request->IsDone()) return;
                if (_request->Status() == EOperationStatus::Succeeded) {
                    // Recorded before success is set, so whoever sees the success also finds the
                    // bundle recorded.
                    fileSystem->RecordDownloadFile(Bundle);
                    _steps = ESteps::Done;
                    SetStatus(EOperationStatus::Succeeded);
                    return;
                }
                // With FailedTryAgain at 2, the failures with 2 and 1 retries left go on and the
                // one with 0 left is final, which makes three attempts. A blocking wait takes the
                // first failure as final.
                if (IsWaitForAsyncComplete() || _failedTryAgain < 1) {
                    QelLogger::Error(_request->Error());
                    return Fail(_request->Error());
                }
                QelLogger::Warning("Failed download : " + _request->URL() + " Try again !");
                _steps = ESteps::TryAgain;
                return;

            case ESteps::TryAgain:
                _tryAgainTimer += engine::Time::UnscaledDeltaTime();
                // The sum must exceed one second: with updates 0.5 s apart it still waits at 0.5
                // and 1.0 and goes on at 1.5.
                if (_tryAgainTimer <= 1.0f) return;
                SetProgress(0.0f);
                DownloadProgress = 0.0f;
                DownloadedBytes = 0;
                _tryAgainTimer = 0.0f;
                --_failedTryAgain;
                _steps = ESteps::CreateRequest;
                break;
        }
    }
}

void DownloadVirtualBundleOperation::InternalWaitForAsyncComplete() {
    while (!ExecuteWhileDone()) {}
    // Closes the state machine, so an update after the wait returns at once.
    _steps = ESteps::Done;
}

}  // namespace qel
