/*
 * Turns a message into its wire bytes, and a stream of bytes back into messages. Feed steers by
 * _have alone: below 4 it collects the length, below 20 the id, and from there on the payload. A
 * half-read frame stays in the members between calls, so Reset must run before the reader is given
 * a new stream.
 */
#include "engine/editor/FrameCodec.h"

#include <algorithm>
#include <cstring>

namespace qel::engine {

namespace {
constexpr size_t IdBytes = 16;
// A first reservation for a body; larger bodies grow with what arrives.
constexpr size_t InitialReserve = 64 * 1024;
}  // namespace

std::vector<uint8_t> EncodeFrame(const Guid& id, std::span<const uint8_t> payload) {
    const auto length = static_cast<uint32_t>(IdBytes + payload.size());
    std::vector<uint8_t> frame;
    frame.reserve(FrameHeaderBytes + payload.size());
    // Low byte first: a payload of 300 bytes gives length 316, written as 3C 01 00 00.
    for (int i = 0; i < 4; ++i) frame.push_back(static_cast<uint8_t>(length >> (8 * i)));
    frame.insert(frame.end(), id.Bytes.begin(), id.Bytes.end());
    frame.insert(frame.end(), payload.begin(), payload.end());
    return frame;
}

FrameReader::FrameReader(size_t maxPayloadBytes) : _maxPayload(maxPayloadBytes) {}

size_t FrameReader::FrameBytes() const { return _have >= 4 ? 4 + size_t{_length} : 0; }

void FrameReader::Reset() {
    _have = 0;
    _length = 0;
    _body = {};
    _error.clear();
}

FrameReader::Status FrameReader::Feed(std::span<const uint8_t> bytes, std::vector<Frame>& frames) {
    // A refusal lasts until Reset, because without a valid length the start of the next frame is
    // unknown.
    if (!_error.empty()) return Status::Refused;
    while (true) {
        // Tested before the check for empty input, so a frame without payload (length 16, complete
        // at 20 bytes) is delivered at once instead of waiting for more bytes.
        if (_have >= FrameHeaderBytes && _have == 4 + size_t{_length}) {
            // Complete; the body moves out, so a large payload is never copied here.
            frames.push_back(Frame{_id, std::move(_body)});
            _have = 0;
            _length = 0;
            _body = {};
        }
        if (bytes.empty()) return Status::Ok;
        if (_have < 4) {
            const size_t take = std::min(bytes.size(), 4 - _have);
            std::memcpy(_lengthBytes + _have, bytes.data(), take);
            _have += take;
            bytes = bytes.subspan(take);
            if (_have < 4) continue;
            _length = static_cast<uint32_t>(_lengthBytes[0]) | static_cast<uint32_t>(_lengthBytes[1]) << 8 |
                      static_cast<uint32_t>(_lengthBytes[2]) << 16 | static_cast<uint32_t>(_lengthBytes[3]) << 24;
            // Must come before the limit check: below 16 the subtraction there would wrap around
            // to a huge number.
            if (_length < IdBytes) {
                _error = "frame length " + std::to_string(_length) + " is shorter than its 16-byte message id";
                return Status::Refused;
            }
            if (_length - IdBytes > _maxPayload) {
                _error = "frame of " + std::to_string(_length - IdBytes) + " payload bytes exceeds the limit of " +
                         std::to_string(_maxPayload);
                return Status::Refused;
            }
        } else if (_have < FrameHeaderBytes) {
            const size_t take = std::min(bytes.size(), FrameHeaderBytes - _have);
            std::memcpy(_id.Bytes.data() + (_have - 4), bytes.data(), take);
            _have += take;
            bytes = bytes.subspan(take);
            if (_have == FrameHeaderBytes) _body.reserve(std::min<size_t>(_length - IdBytes, InitialReserve));
        } else {
            // Stops at the end of this frame. With length 116, _have at 20 and 150 bytes at hand,
            // it takes 100 and leaves 50 for the next frame.
            const size_t take = std::min(bytes.size(), 4 + size_t{_length} - _have);
            _body.insert(_body.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(take));
            _have += take;
            bytes = bytes.subspan(take);
        }
    }
}

}  // namespace qel::engine
