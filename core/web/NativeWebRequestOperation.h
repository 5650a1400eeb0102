#pragma once
// Base of every operation that wraps one engine HTTP request (the data,
// text, file and bundle kinds here, the cache's file downloaders later).
//
// The operation owns its engine request from creation until DisposeRequest
// or its own destruction. Aborting it aborts the engine request at once and
// cheaply: when Abort returns nothing writes the file any more, and the
// engine closes the socket and deletes a doomed file on its network thread
// just after, so an operation that the scheduler aborts and never updates
// again holds no transfer. Main thread only.

#include "core/operations/AsyncOperationBase.h"
#include "engine/net/WebRequest.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace qel {

class NativeWebRequestOperation : public AsyncOperationBase {
public:
    ~NativeWebRequestOperation() override;

    // Aborts every engine request that an operation of this layer sent and
    // that is still alive (QelAssets::Destroy: a destroyed system leaves no
    // transfer running, also for operations a caller still holds).
    static void AbortAllRequests();

    // --- Read by callers ---
    const std::string& URL() const { return _requestURL; }
    int64_t HttpCode() const { return _httpCode; }
    int64_t DownloadedBytes() const { return _downloadedBytes; }
    float DownloadProgress() const { return _downloadProgress; }
    // The engine's outcome kind, once CheckRequestResult ran (callers that
    // retry tell a refused body from a dropped connection by it).
    engine::WebRequestResult RequestResult() const { return _requestResult; }

protected:
    explicit NativeWebRequestOperation(std::string url) : _requestURL(std::move(url)) {}

    // Records HttpCode; on any engine result but success writes Error and returns false.
    bool CheckRequestResult();
    void DisposeRequest();
    void InternalAbort() override;
    // Fails with the error of a request creator that returned nothing.
    void FailNoRequest();
    // Creates the GET request through the replaceable creator and sends it with
    // the handler; false (nothing sent) when the creator returned no request.
    // A timeout below 0 leaves the engine's default; headers are (name, value) pairs.
    bool SendGetRequest(std::shared_ptr<engine::DownloadHandler> handler, int32_t timeout,
                        const std::vector<std::pair<std::string, std::string>>& headers = {});
    // Copies the engine request's progress; true once it is done.
    bool PollRequest();

    std::shared_ptr<engine::WebRequest> _webRequest;  // owned; null before creation and after disposal
    std::shared_ptr<engine::WebRequestAsyncOperation> _requestOperation;  // the in-flight send
    std::string _requestURL;
    bool _isAbort = false;  // set once the engine request was aborted
    int64_t _httpCode = 0;  // written by CheckRequestResult
    engine::WebRequestResult _requestResult = engine::WebRequestResult::InProgress;  // written by CheckRequestResult
    int64_t _downloadedBytes = 0;                                                    // written by the kinds' updates
    float _downloadProgress = 0.0f;
};

}  // namespace qel
