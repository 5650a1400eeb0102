/*
 * Takes the downloaded text from the handler and treats an empty body as failure.
 */
#include "core/web/NativeWebTextRequestOperation.h"

#include "engine/net/DownloadHandlerBuffer.h"

namespace qel {

bool NativeWebTextRequestOperation::TakeResult(engine::DownloadHandlerBuffer& handler) {
    _result = handler.TakeText();
    return !_result.empty();
}

}  // namespace qel
