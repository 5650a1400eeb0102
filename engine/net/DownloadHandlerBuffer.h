#pragma once
// Keeps the response body in memory. The body is bounded: by the expected
// size when the caller knows it, else by MaxDefaultBytes, so a hostile
// server cannot exhaust memory; a larger response fails the request and
// stops the transfer. The body of a request that did not succeed is
// dropped: Data() is empty then.

#include "engine/net/DownloadHandler.h"

#include <cstdint>
#include <limits>
#include <vector>

namespace qel::engine {

class DownloadHandlerBuffer : public DownloadHandler {
public:
    // The ceiling for callers that know nothing better; every caller of the
    // asset system passes its own, much smaller bound.
    static constexpr uint64_t MaxDefaultBytes = std::numeric_limits<int32_t>::max();
    explicit DownloadHandlerBuffer(uint64_t maxBytes = MaxDefaultBytes) : _maxBytes(maxBytes) {}

    uint64_t MaxBytes() const { return _maxBytes; }
    const std::vector<uint8_t>& Data() const override { return _data; }
    // Main thread, after done: hands the body over without a copy; Data() is empty afterwards.
    std::vector<uint8_t> TakeData() { return std::move(_data); }
    // The same as text, in one conversion; Data() is empty afterwards.
    std::string TakeText();

protected:
    bool OnResponse(const WebResponseInfo& info, std::string& error) override;
    bool OnData(std::span<const uint8_t> data, std::string& error) override;
    bool OnComplete(bool success, std::string& error) override;
    std::function<void()> OnAbortRequested() override;

private:
    uint64_t _maxBytes;
    std::vector<uint8_t> _data;  // written by the network thread until done
};

}  // namespace qel::engine
