#include "core/web/NativeWebDataRequestOperation.h"

#include "engine/net/DownloadHandler.h"

namespace qel {

bool NativeWebDataRequestOperation::TakeResult(const engine::DownloadHandler& handler) {
    if (handler.Data().empty()) return false;
    _result = handler.Data();
    return true;
}

}  // namespace qel
