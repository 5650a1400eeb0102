/*
 * Downloads one bundle from a remote server in a single request that begins at byte zero, then
 * polls its verification. InternalUpdate falls through from one step to the next, so a step that
 * ends starts the following one in the same update. A failure ends the operation at once; a
 * further attempt is left to the holders, who read the outcome flags.
 */
#include "filesystems/cache/NativeDownloadNormalFileOperation.h"

#include "core/utility/QelLogger.h"

#include <cstdint>

namespace qel {

void NativeDownloadNormalFileOperation::InternalStart() { _steps = ESteps::CreateRequest; }

bool NativeDownloadNormalFileOperation::SendRequest() {
    // Bounded by the manifest's size: a longer or endless body fails at once.
    _fileHandler =
        std::make_shared<engine::DownloadHandlerFile>(_tempFilePath, false, static_cast<uint64_t>(_bundle.FileSize));
    _fileHandler->SetRemoveFileOnAbort(true);
    return SendGetRequest(_fileHandler, 0);
}

void NativeDownloadNormalFileOperation::InternalUpdate() {
    switch (_steps) {
        case ESteps::None:
        // This kind never enters CopyLocalFile; the case only completes the switch.
        case ESteps::CopyLocalFile:
        case ESteps::Done: return;
        case ESteps::CreateRequest:
            if (!PrepareTempFolder()) {
                _steps = ESteps::Done;
                return;
            }
            DeleteTempFile();
            if (!SendRequest()) {
                _steps = ESteps::Done;
                FailNoRequest();
                return;
            }
            _steps = ESteps::Download;
            [[fallthrough]];
        case ESteps::Download: {
            const bool done = PollRequest();
            SetProgress(_downloadProgress);
            // Runs before the done check, so a stalled transfer is looked at on each poll.
            UpdateWatchDog();
            if (!done) return;
            const bool passed = CheckDownloadResult();
            DisposeRequest();
            if (!passed) {
                _steps = ESteps::Done;
                // A 404 is noted as permanent, while a 408, 429 or 503 leaves room for another
                // attempt.
                NoteRequestFailed(IsPermanentStatus(_httpCode));
                SetStatus(EOperationStatus::Failed);
                return;
            }
            _steps = ESteps::VerifyFile;
            [[fallthrough]];
        }
        case ESteps::VerifyFile:
            if (!PollVerification()) return;
            _steps = ESteps::Done;
            FinishVerification(true, false);
            return;
    }
}

void NativeDownloadNormalFileOperation::InternalWaitForAsyncComplete() {
    // An ended download has nothing left to wait for, so it logs nothing.
    if (_steps == ESteps::Done) return;
    // A remote download cannot finish inside one frame; it goes on through later updates.
    QelLogger::Error("Try load bundle " + _bundle.BundleName + " from remote : " + URL() + " !");
}

}  // namespace qel
