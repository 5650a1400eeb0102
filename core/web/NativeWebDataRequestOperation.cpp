#include "core/web/NativeWebDataRequestOperation.h"

#include "engine/DownloadHandlerBuffer.h"

namespace qel {

NativeWebDataRequestOperation::NativeWebDataRequestOperation(std::string url, int32_t timeout)
    : NativeWebRequestOperation(std::move(url)), _timeout(timeout) {}

void NativeWebDataRequestOperation::InternalStart() { _steps = ESteps::CreateRequest; }

bool NativeWebDataRequestOperation::CreateWebRequest() {
    return SendGetRequest(std::make_shared<engine::DownloadHandlerBuffer>(), _timeout);
}

void NativeWebDataRequestOperation::InternalUpdate() {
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
            } else if (const auto& handler = _webRequest->GetDownloadHandler(); !handler || handler->Data().empty()) {
                SetStatus(EOperationStatus::Failed);
                SetError("URL : " + _requestURL + " Download handler data is null or empty !");
            } else {
                _result = handler->Data();
                SetStatus(EOperationStatus::Succeeded);
            }
            DisposeRequest();
            return;
        }
    }
}

}  // namespace qel
