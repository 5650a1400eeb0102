// Feeds arbitrary bytes to the editor channel's frame reader, whole and in
// pieces whose sizes the input picks: both must yield the same frames and
// the same verdict, no frame may exceed the bound, and every byte taken must
// be accounted for by the frames and the one in progress.

#include "engine/editor/FrameCodec.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

namespace {
using qel::engine::Frame;
using qel::engine::FrameReader;

// Small, so the fuzzer reaches both sides of the bound quickly.
constexpr size_t Bound = 4096;

void Check(bool ok) {
    if (!ok) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const uint8_t pieceSeed = data[0];
    const std::vector<uint8_t> stream(data + 1, data + size);  // exactly sized, so ASan sees an overread

    FrameReader whole(Bound);
    std::vector<Frame> wholeFrames;
    const auto wholeStatus = whole.Feed(stream, wholeFrames);

    FrameReader pieces(Bound);
    std::vector<Frame> pieceFrames;
    auto pieceStatus = FrameReader::Status::Ok;
    size_t at = 0;
    for (size_t turn = 0; at < stream.size(); ++turn) {
        const size_t piece = 1 + (pieceSeed + turn * 7) % 23;
        const size_t n = std::min(piece, stream.size() - at);
        pieceStatus = pieces.Feed(std::span<const uint8_t>(stream).subspan(at, n), pieceFrames);
        at += n;
        if (pieceStatus == FrameReader::Status::Refused) break;
    }

    Check(wholeStatus == pieceStatus);
    Check(wholeFrames.size() == pieceFrames.size());
    size_t accounted = 0;
    for (size_t i = 0; i < wholeFrames.size(); ++i) {
        Check(wholeFrames[i].Id == pieceFrames[i].Id && wholeFrames[i].Payload == pieceFrames[i].Payload);
        Check(wholeFrames[i].Payload.size() <= Bound);
        accounted += qel::engine::FrameHeaderBytes + wholeFrames[i].Payload.size();
    }
    if (wholeStatus == FrameReader::Status::Ok) {
        Check(whole.Error().empty());
        Check(accounted + whole.BytesRead() == stream.size());
        Check(whole.FrameBytes() == 0 || whole.BytesRead() < whole.FrameBytes());
        // Re-encoding what was read gives back the bytes it came from.
        std::vector<uint8_t> again;
        for (const auto& frame : wholeFrames) {
            const auto bytes = qel::engine::EncodeFrame(frame.Id, frame.Payload);
            again.insert(again.end(), bytes.begin(), bytes.end());
        }
        Check(std::equal(again.begin(), again.end(), stream.begin()));
    } else {
        Check(!whole.Error().empty() && whole.Error() == pieces.Error());
        std::vector<Frame> more;
        Check(whole.Feed(stream, more) == FrameReader::Status::Refused && more.empty());
    }
    return 0;
}
