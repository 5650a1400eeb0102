#pragma once
// Keeps the response body in memory. The body is bounded: by the expected
// size when the caller knows it, else by MaxDefaultBytes, so a hostile
// server cannot exhaust memory; a larger response fails the request.

#include "engine/net/DownloadHandler.h"

#include <cstdint>
#include <limits>
#include <vector>

namespace qel::engine {

class DownloadHandlerBuffer : public DownloadHandler {
public:
    static constexpr uint64_t MaxDefaultBytes = std::numeric_limits<int32_t>::max();
    explicit DownloadHandlerBuffer(uint64_t maxBytes = MaxDefaultBytes) : _maxBytes(maxBytes) {}

    const std::vector<uint8_t>& Data() const override { return _data; }

protected:
    bool OnResponse(const WebResponseInfo& info, std::string& error) override;
    bool OnData(std::span<const uint8_t> data, std::string& error) override;

private:
    uint64_t _maxBytes;
    std::vector<uint8_t> _data;  // written by the network thread until done
};

}  // namespace qel::engine
