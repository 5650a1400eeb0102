/*
 * Runs one GET into memory as a small state machine: starting only arms it, the first update sends
 * the request, and updates then poll until the engine reports it done. The finished body goes to
 * the derived kind through TakeResult, which decides whether the operation succeeds.
 */
#include "core/web/NativeWebBufferRequestOperation.h"

#include "engine/net/DownloadHandlerBuffer.h"

namespace qel {

void NativeWebBufferRequestOperation::InternalStart() { _steps = ESteps::CreateRequest; }

void NativeWebBufferRequestOperation::InternalUpdate() {
    switch (_steps) {
        case ESteps::None:
        case ESteps::Done: return;
        case ESteps::CreateRequest:
            if (!SendGetRequest(std::make_shared<engine::DownloadHandlerBuffer>(_maxBytes), _timeout)) {
                _steps = ESteps::Done;
                FailNoRequest();
                return;
            }
            _steps = ESteps::Download;
            [[fallthrough]];
        case ESteps::Download: {
            if (!PollRequest()) return;
            _steps = ESteps::Done;
            if (!CheckRequestResult()) {
                SetStatus(EOperationStatus::Failed);
            } else if (auto handler =
                           std::dynamic_pointer_cast<engine::DownloadHandlerBuffer>(_webRequest->GetDownloadHandler());
                       !handler || !TakeResult(*handler)) {
                SetStatus(EOperationStatus::Failed);
                SetError("URL : " + _requestURL + " Download handler " + _resultName + " is null or empty !");
            } else {
                SetStatus(EOperationStatus::Succeeded);
            }
            // Disposal comes last because it also disposes the download handler, which TakeResult
            // has to read first.
            DisposeRequest();
            return;
        }
    }
}

}  // namespace qel
