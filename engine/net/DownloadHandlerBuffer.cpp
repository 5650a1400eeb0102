#include "engine/net/DownloadHandlerBuffer.h"

#include <algorithm>

namespace qel::engine {

namespace {
std::string TooLarge(uint64_t max) { return "Response is larger than the expected " + std::to_string(max) + " bytes"; }
}  // namespace

bool DownloadHandlerBuffer::OnResponse(const WebResponseInfo& info, std::string& error) {
    if (info.ContentLength > 0 && static_cast<uint64_t>(info.ContentLength) > _maxBytes) {
        error = TooLarge(_maxBytes);
        return false;
    }
    // A 200 after redirects or retries starts the body afresh.
    _data.clear();
    // Reserve from the announced length, but not beyond a modest size: the
    // header is the server's claim, the bytes have not arrived yet.
    constexpr int64_t MaxReserve = 64 << 20;
    if (info.ContentLength > 0) _data.reserve(static_cast<size_t>(std::min(info.ContentLength, MaxReserve)));
    return true;
}

bool DownloadHandlerBuffer::OnData(std::span<const uint8_t> data, std::string& error) {
    if (data.size() > _maxBytes - _data.size()) {
        error = TooLarge(_maxBytes);
        return false;
    }
    _data.insert(_data.end(), data.begin(), data.end());
    return true;
}

}  // namespace qel::engine
