#include "core/web/NativeWebTextRequestOperation.h"

#include "engine/DownloadHandlerBuffer.h"

namespace qel {

NativeWebTextRequestOperation::NativeWebTextRequestOperation(std::string url, int32_t timeout)
    : NativeWebRequestOperation(std::move(url)), _timeout(timeout) {}

void NativeWebTextRequestOperation::InternalStart() { _steps = ESteps::CreateRequest; }

bool NativeWebTextRequestOperation::CreateWebRequest() {
    return SendGetRequest(std::make_shared<engine::DownloadHandlerBuffer>(), _timeout);
}

void NativeWebTextRequestOperation::InternalUpdate() {
    switch (_steps) {
        case ESteps::None:
        case ESteps::Done:
            return;
        case ESteps::CreateRequest:
            if (!CreateWebRequest()) {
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
            } else if (const auto& handler = _webRequest->GetDownloadHandler(); !handler || handler->Text().empty()) {
                SetStatus(EOperationStatus::Failed);
                SetError("URL : " + _requestURL + " Download handler text is null or empty !");
            } else {
                _result = handler->Text();
                SetStatus(EOperationStatus::Succeeded);
            }
            DisposeRequest();
            return;
        }
    }
}

}  // namespace qel
