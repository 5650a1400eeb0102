#pragma once
// The bundle container file: our own format for engine bundles.
//
// Layout, little-endian:
//   header (20 bytes): magic "QELB", u16 version, u16 flags (0),
//                      u32 CRC-32 of the body, u64 body size
//   body: u32 object count, then per object
//           name, type (u16 length + UTF-8 each), u64 payload size, payload,
//           u32 sub-object count, sub-objects (name, type, u64 size, payload)
//         u32 scene count, scene paths (u16 length + UTF-8 each)
// The CRC covers the body; a load with an expected CRC compares it too.
// Bytes after the body are ignored (a container may sit inside a larger
// file at an offset).
//
// BundleContainer::Parse reads untrusted bytes: every length and count is
// bounded by what remains, and a bad container is refused with an error
// text. Parsed entries refer into the owned byte buffer. Any thread.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

namespace qel::engine {

struct BundleContainerEntry {
    std::string Name;
    std::string Type;
    uint64_t PayloadOffset = 0;  // into the container's bytes
    uint64_t PayloadSize = 0;
    std::vector<BundleContainerEntry> SubObjects;  // empty for sub-objects themselves
};

class BundleContainer {
public:
    static constexpr uint8_t Magic[4] = {'Q', 'E', 'L', 'B'};
    static constexpr uint16_t Version = 1;
    static constexpr size_t HeaderSize = 20;

    // --- Reading ---
    // Takes the bytes of a whole container (header first). Returns nothing
    // and sets error when they are not a sound container, or when
    // expectedCrc is not 0 and differs from the body's CRC.
    static std::optional<BundleContainer> Parse(std::vector<uint8_t> bytes, uint32_t expectedCrc, std::string& error);
    // The body size a header announces (0 when the header is not ours);
    // lets a file or stream reader fetch exactly one container.
    static uint64_t ReadBodySize(std::span<const uint8_t> header);

    // --- Contents ---
    const std::vector<BundleContainerEntry>& Objects() const { return _objects; }
    const std::vector<std::string>& ScenePaths() const { return _scenes; }
    uint32_t Crc() const { return _crc; }
    std::span<const uint8_t> Payload(const BundleContainerEntry& entry) const;
    // Index into Objects(), or -1.
    int32_t Find(const std::string& name) const;

    static uint32_t ComputeCrc(std::span<const uint8_t> data);

private:
    std::vector<uint8_t> _bytes;                      // the whole container; payloads point into it
    std::vector<BundleContainerEntry> _objects;       // in file order
    std::unordered_map<std::string, int32_t> _index;  // object name -> index into _objects
    std::vector<std::string> _scenes;
    uint32_t _crc = 0;
};

}  // namespace qel::engine
