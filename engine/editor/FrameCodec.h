#pragma once
// Internal to the engine editor channel (PlayerConnection, EditorConnection):
// the frame layout both ends speak, and an incremental reader for it.
//
// A frame is uint32 length (little-endian; 16 + payload size), the 16 id
// bytes, then the payload. The reader takes bytes as the socket hands them
// over, in pieces of any size, and checks each length as soon as its four
// bytes are in: a length above the bound or below the id's 16 bytes is
// refused before any of the frame's body is read or stored. It grows its
// buffer with the bytes that actually arrive, so a peer that announces a
// large frame and sends little costs little. One thread at a time.

#include "engine/editor/Guid.h"
#include "engine/editor/PlayerConnection.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace qel::engine {

struct Frame {
    Guid Id;
    std::vector<uint8_t> Payload;
};

inline constexpr size_t FrameHeaderBytes = 4 + 16;  // length, id

// The whole frame; the caller has checked the payload against its bound.
std::vector<uint8_t> EncodeFrame(const Guid& id, std::span<const uint8_t> payload);

class FrameReader {
public:
    enum class Status { Ok, Refused };

    explicit FrameReader(size_t maxPayloadBytes = PlayerConnection::MaxMessageBytes);

    // Consumes every byte given and appends completed frames to `frames`.
    // Refused: a frame length was out of bounds (see Error()); the rest of
    // the bytes are left unread and every later call is refused too.
    Status Feed(std::span<const uint8_t> bytes, std::vector<Frame>& frames);

    // --- State (for the warning when the peer leaves) ---
    bool InFrame() const { return _have > 0; }  // some bytes of a frame are in, not all
    size_t BytesRead() const { return _have; }  // of the frame in progress, length field included
    size_t FrameBytes() const;                  // of the frame in progress, once its length is known; else 0
    const std::string& Error() const { return _error; }
    void Reset();  // a new connection

private:
    size_t _maxPayload;
    uint8_t _lengthBytes[4]{};   // the length field as it arrives
    size_t _have = 0;            // bytes of the current frame read so far
    uint32_t _length = 0;        // the current frame's length field, once _have >= 4
    Guid _id;                    // the current frame's id, once _have >= 20
    std::vector<uint8_t> _body;  // the current frame's payload, as it arrives
    std::string _error;          // set when refused
};

}  // namespace qel::engine
