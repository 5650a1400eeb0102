#include "core/web/NativeWebTextRequestOperation.h"

#include "engine/net/DownloadHandler.h"

namespace qel {

bool NativeWebTextRequestOperation::TakeResult(const engine::DownloadHandler& handler) {
    _result = handler.Text();
    return !_result.empty();
}

}  // namespace qel
