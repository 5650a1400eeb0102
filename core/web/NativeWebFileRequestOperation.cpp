/*
 * Downloads one URL to disk through a file handler: starting arms the operation, the first update
 * sends, and updates then poll until the request is done. Success rests on the engine's result
 * alone, since there is no body in memory to take over.
 */
#include "core/web/NativeWebFileRequestOperation.h"

#include "engine/net/DownloadHandlerFile.h"

namespace qel {

NativeWebFileRequestOperation::NativeWebFileRequestOperation(std::string url, std::string fileSavePath, int32_t timeout,
                                                             int64_t expectedBytes)
    : NativeWebRequestOperation(std::move(url)),
      _fileSavePath(std::move(fileSavePath)),
      _timeout(timeout),
      _expectedBytes(expectedBytes) {}

void NativeWebFileRequestOperation::InternalStart() { _steps = ESteps::CreateRequest; }

bool NativeWebFileRequestOperation::CreateWebRequest() {
    // With 5000 expected bytes the limit is 5000; with 0 or -1 it is MaxDefaultBytes. The sign is
    // tested before the cast because -1 would otherwise become a huge unsigned limit.
    const uint64_t maxBytes =
        _expectedBytes > 0 ? static_cast<uint64_t>(_expectedBytes) : engine::DownloadHandlerFile::MaxDefaultBytes;
    auto handler = std::make_shared<engine::DownloadHandlerFile>(_fileSavePath, false, maxBytes);
    handler->SetRemoveFileOnAbort(true);
    return SendGetRequest(std::move(handler), _timeout);
}

void NativeWebFileRequestOperation::InternalUpdate() {
    switch (_steps) {
        case ESteps::None:
        case ESteps::Done: return;
        case ESteps::CreateRequest:
            if (!CreateWebRequest()) {
                _steps = ESteps::Done;
                FailNoRequest();
                return;
            }
            _steps = ESteps::Download;
            [[fallthrough]];
        case ESteps::Download:
            if (!PollRequest()) return;
            _steps = ESteps::Done;
            SetStatus(CheckRequestResult() ? EOperationStatus::Succeeded : EOperationStatus::Failed);
            DisposeRequest();
            return;
    }
}

}  // namespace qel
