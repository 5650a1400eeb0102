/*
 * Takes the downloaded bytes from the handler and treats an empty body as failure.
 */
#include "core/web/NativeWebDataRequestOperation.h"

#include "engine/net/DownloadHandlerBuffer.h"

namespace qel {

bool NativeWebDataRequestOperation::TakeResult(engine::DownloadHandlerBuffer& handler) {
    _result = handler.TakeData();
    return !_result.empty();
}

}  // namespace qel
