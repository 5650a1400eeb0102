/*
 * Runs a bundle download as a small state machine driven by InternalUpdate. The start only arms
 * it; the first update creates the handler and sends the request, and later updates poll until the
 * request is finished. The outcome is then judged in two stages, first the request, then the
 * bundle taken from the handler. Whatever the outcome, the request and the handler are released in
 * the same update.
 */
#include "core/web/NativeAssetBundleRequestOperation.h"

#include "engine/net/Hash128.h"

namespace qel {

NativeAssetBundleRequestOperation::NativeAssetBundleRequestOperation(const PackageBundle& packageBundle,
                                                                     bool disableNativeWebCache, std::string url)
    : NativeWebRequestOperation(std::move(url)),
      _packageBundle(packageBundle),
      _disableNativeWebCache(disableNativeWebCache) {}

void NativeAssetBundleRequestOperation::InternalStart() { _steps = ESteps::CreateRequest; }

std::shared_ptr<engine::DownloadHandlerAssetBundle> NativeAssetBundleRequestOperation::CreateWebDownloadHandler()
    const {
    // The manifest knows the size, so a larger response is refused rather than buffered.
    const uint64_t maxBytes = _packageBundle.FileSize > 0 ? static_cast<uint64_t>(_packageBundle.FileSize)
                                                          : engine::DownloadHandlerBuffer::MaxDefaultBytes;
    std::shared_ptr<engine::DownloadHandlerAssetBundle> handler;
    // Only the handler built with a hash has a key to cache under; the CRC and the size limit are
    // passed in both cases.
    if (_disableNativeWebCache) {
        handler = std::make_shared<engine::DownloadHandlerAssetBundle>(_requestURL, _packageBundle.NativeCRC, maxBytes);
    } else {
        handler = std::make_shared<engine::DownloadHandlerAssetBundle>(
            _requestURL, engine::Hash128::Parse(_packageBundle.FileHash), _packageBundle.NativeCRC, maxBytes);
    }
    return handler;
}

bool NativeAssetBundleRequestOperation::CreateWebRequest() {
    // Kept as a member as well as passed to the request, because the bundle is fetched from it
    // once the transfer is over.
    _downloadhandler = CreateWebDownloadHandler();
    return SendGetRequest(_downloadhandler, -1);
}

void NativeAssetBundleRequestOperation::InternalUpdate() {
    switch (_steps) {
        case ESteps::None:
        case ESteps::Done: return;
        case ESteps::CreateRequest:
            if (!CreateWebRequest()) {
                // Done is set before the failure is reported, so a later update returns at once
                // and sends no second request.
                _steps = ESteps::Done;
                FailNoRequest();
                return;
            }
            _steps = ESteps::Download;
            // Polling begins in the same update that sent the request, without waiting a frame.
            [[fallthrough]];
        case ESteps::Download:
            if (!PollRequest()) return;
            _steps = ESteps::Done;
            if (!CheckRequestResult()) {
                // Bundle() is asked only after the request passed its check. A successful transfer
                // can still yield no bundle, and that counts as a failure with its own message.
                SetStatus(EOperationStatus::Failed);
            } else if (auto bundle = _downloadhandler->Bundle(); !bundle) {
                SetStatus(EOperationStatus::Failed);
                SetError("URL : " + _requestURL + " Download handler asset bundle object is null !");
            } else {
                _result = std::move(bundle);
                SetStatus(EOperationStatus::Succeeded);
            }
            // Comes last because the checks above still need the request and handler. Both hold
            // the handler, so both references must go before its memory can be freed.
            DisposeRequest();
            _downloadhandler.reset();  // the received bytes are no longer needed
            return;
    }
}

}  // namespace qel
