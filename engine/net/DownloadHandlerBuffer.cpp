#include "engine/net/DownloadHandlerBuffer.h"

#include <algorithm>

namespace qel::engine {

namespace {
std::string TooLarge(uint64_t max) { return "Response is larger than the expected " + std::to_string(max) + " bytes"; }
}  // namespace

std::string DownloadHandlerBuffer::TakeText() {
    std::string text(reinterpret_cast<const char*>(_data.data()), _data.size());
    _data = {};
    return text;
}

bool DownloadHandlerBuffer::OnResponse(const WebResponseInfo& info, std::string& error) {
    if (info.ContentLength > 0 && static_cast<uint64_t>(info.ContentLength) > _maxBytes) {
        error = TooLarge(_maxBytes);
        return false;
    }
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

bool DownloadHandlerBuffer::OnComplete(bool success, std::string& /*error*/) {
    // A partial or refused body is not data, and its memory goes now.
    if (!success) _data = {};
    return true;
}

std::function<void()> DownloadHandlerBuffer::OnAbortRequested() {
    // The partial body is not a result; a large one is freed off the main thread.
    return [body = std::move(_data)] {};
}

}  // namespace qel::engine
