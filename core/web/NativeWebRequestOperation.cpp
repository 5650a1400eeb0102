/*
 * Carries one engine request through its life for the derived operations: SendGetRequest
 * configures and sends it, PollRequest mirrors its progress, CheckRequestResult records the
 * outcome, and DisposeRequest lets it go. Polling and checking use the request without a null
 * test, so they belong between a successful send and disposal. A shared list of weak references
 * lets AbortAllRequests reach requests that are still alive.
 */
#include "core/web/NativeWebRequestOperation.h"

#include "core/web/WebRequestUtility.h"

#include <vector>

namespace qel {

namespace {
// Weak: the operations own their requests; this only finds the live ones.
std::vector<std::weak_ptr<engine::WebRequest>>& SentRequests() {
    static std::vector<std::weak_ptr<engine::WebRequest>> requests;
    return requests;
}
}  // namespace

void NativeWebRequestOperation::AbortAllRequests() {
    // The list is moved out before the loop, so a change to the shared list during an abort cannot
    // disturb the iteration.
    auto requests = std::move(SentRequests());
    SentRequests().clear();
    for (const auto& weak : requests)
        if (auto request = weak.lock()) request->Abort();
}

NativeWebRequestOperation::~NativeWebRequestOperation() { DisposeRequest(); }

bool NativeWebRequestOperation::CheckRequestResult() {
    _httpCode = _webRequest->ResponseCode();
    _requestResult = _webRequest->Result();
    if (_webRequest->Result() != engine::WebRequestResult::Success) {
        SetError("URL : " + _requestURL + " Error : " + _webRequest->Error());
        return false;
    }
    return true;
}

void NativeWebRequestOperation::DisposeRequest() {
    // The null test lets the destructor call this again after an update has already disposed the
    // request.
    if (!_webRequest) return;
    _webRequest->Dispose();
    _webRequest.reset();
}

void NativeWebRequestOperation::InternalAbort() {
    // An abort before sending, after disposal or for a second time does nothing.
    if (_isAbort || !_webRequest) return;
    // Returns at once; the engine writes nothing more and lets go of the socket soon after.
    _webRequest->Abort();
    _isAbort = true;
}

void NativeWebRequestOperation::FailNoRequest() {
    SetStatus(EOperationStatus::Failed);
    SetError("URL : " + _requestURL + " Error : The web request creator returned no request !");
}

bool NativeWebRequestOperation::SendGetRequest(std::shared_ptr<engine::DownloadHandler> handler, int32_t timeout,
                                               const std::vector<std::pair<std::string, std::string>>& headers) {
    _webRequest = WebRequestUtility::CreateGetWebRequest(_requestURL);
    if (!_webRequest) return false;
    if (timeout >= 0) _webRequest->SetTimeout(timeout);
    for (const auto& [name, value] : headers) _webRequest->SetRequestHeader(name, value);
    _webRequest->SetDownloadHandler(std::move(handler));
    _webRequest->SetDisposeDownloadHandlerOnDispose(true);
    _requestOperation = _webRequest->SendWebRequest();
    auto& sent = SentRequests();
    // Pruning at every send keeps the list from growing with each request ever made.
    std::erase_if(sent, [](const std::weak_ptr<engine::WebRequest>& r) { return r.expired(); });
    sent.push_back(_webRequest);
    return true;
}

bool NativeWebRequestOperation::PollRequest() {
    _downloadProgress = _webRequest->DownloadProgress();
    _downloadedBytes = static_cast<int64_t>(_webRequest->DownloadedBytes());
    SetProgress(_requestOperation->Progress());
    return _requestOperation->IsDone();
}

}  // namespace qel
