/*
 * Reads a container in one forward pass: the header is checked first, then the body's CRC, and
 * only then are the object and scene tables walked. A bounds-checked cursor does the reading, so
 * each field either fits in what is left or the parse stops with an error text. Payloads stay in
 * the owned byte buffer; entries record only offset and size, which Payload later turns into a
 * view.
 */
#include "engine/bundle/BundleContainer.h"

#include <isa-l/crc.h>

#include <cstring>

namespace qel::engine {

namespace {

// Smallest encodings, used to bound counts before anything is allocated.
constexpr uint64_t MinObjectSize = 2 + 2 + 8 + 4;
// Two empty texts (a 2-byte length each) and the 8-byte payload size make 12 bytes; unlike an
// object, a sub-object carries no count of its own.
constexpr uint64_t MinSubObjectSize = 2 + 2 + 8;
constexpr uint64_t MinSceneSize = 2;

// Keeps _position at or below the data size, so Remaining cannot wrap. The constructor does not
// check this: the starting position must already lie within the data.
class Cursor {
public:
    Cursor(std::span<const uint8_t> data, size_t position) : _data(data), _position(position) {}

    size_t Position() const { return _position; }
    uint64_t Remaining() const { return _data.size() - _position; }

    bool U16(uint16_t& value) { return Fixed(value); }
    bool U32(uint32_t& value) { return Fixed(value); }
    bool U64(uint64_t& value) { return Fixed(value); }
    bool Text(std::string& value) {
        uint16_t length = 0;
        // When the text does not fit, the cursor stays just past the length field, so a caller
        // must give up after a failure rather than read on.
        if (!U16(length) || length > Remaining()) return false;
        value.assign(reinterpret_cast<const char*>(_data.data() + _position), length);
        _position += length;
        return true;
    }
    bool Skip(uint64_t length) {
        // Compares with what remains instead of adding to the position: a 64-bit length from the
        // file could wrap the sum and appear to fit.
        if (length > Remaining()) return false;
        _position += static_cast<size_t>(length);
        return true;
    }

private:
    template <typename T>
    bool Fixed(T& value) {
        if (sizeof(T) > Remaining()) return false;
        value = 0;
        // Lowest byte first whatever the host's byte order: bytes 34 12 give 0x1234. The inner
        // cast widens the byte before the shift, since a 64-bit value needs shifts up to 56, too
        // many for an int.
        for (size_t i = 0; i < sizeof(T); ++i) value |= static_cast<T>(static_cast<T>(_data[_position + i]) << (8 * i));
        _position += sizeof(T);
        return true;
    }

    std::span<const uint8_t> _data;
    size_t _position;
};

// Leaves SubObjects alone, because only top-level objects are followed by a sub-object count;
// Parse reads that itself.
bool ReadEntry(Cursor& cursor, BundleContainerEntry& entry) {
    if (!cursor.Text(entry.Name) || !cursor.Text(entry.Type) || !cursor.U64(entry.PayloadSize)) return false;
    // The cursor spans the container from its first byte, so this offset counts the header too and
    // can be used on the whole buffer.
    entry.PayloadOffset = cursor.Position();
    return cursor.Skip(entry.PayloadSize);
}

}  // namespace

uint32_t BundleContainer::ComputeCrc(std::span<const uint8_t> data) {
    // ISA-L takes a length of 64 bits, so large bodies need no chunking.
    return crc32_gzip_refl(0, data.data(), data.size());
}

// Checks neither the version nor whether that many bytes follow; the result is only what the
// header claims. A header announcing an empty body also gives 0.
uint64_t BundleContainer::ReadBodySize(std::span<const uint8_t> header) {
    if (header.size() < HeaderSize || std::memcmp(header.data(), Magic, sizeof(Magic)) != 0) return 0;
    // The size field starts at 12: magic 4, version 2, flags 2, CRC 4.
    Cursor cursor(header, 12);
    uint64_t size = 0;
    cursor.U64(size);
    return size;
}

std::optional<BundleContainer> BundleContainer::Parse(std::vector<uint8_t> bytes, uint32_t expectedCrc,
                                                      std::string& error) {
    BundleContainer container;
    container._bytes = std::move(bytes);
    // Taken after the move, so that it views the buffer the container now owns.
    const std::span<const uint8_t> data(container._bytes);
    if (data.size() < HeaderSize || std::memcmp(data.data(), Magic, sizeof(Magic)) != 0) {
        error = "not a bundle container";
        return std::nullopt;
    }
    Cursor header(data, sizeof(Magic));
    uint16_t version = 0, flags = 0;
    uint32_t crc = 0;
    uint64_t bodySize = 0;
    // These results can be ignored: the size check above guarantees 20 bytes, and magic plus these
    // four fields take exactly that.
    header.U16(version);
    header.U16(flags);
    header.U32(crc);
    header.U64(bodySize);
    if (version != Version || flags != 0) {
        error = "unsupported bundle container version " + std::to_string(version);
        return std::nullopt;
    }
    const size_t bodyStart = HeaderSize;
    // The subtraction cannot wrap after the header check, whereas adding bodyStart to a huge
    // bodySize could.
    if (bodySize > data.size() - bodyStart) {
        error = "bundle container is truncated";
        return std::nullopt;
    }
    const std::span<const uint8_t> body = data.subspan(bodyStart, static_cast<size_t>(bodySize));
    container._crc = ComputeCrc(body);
    if (container._crc != crc) {
        error = "bundle container is corrupted (CRC mismatch)";
        return std::nullopt;
    }
    if (expectedCrc != 0 && expectedCrc != crc) {
        error = "bundle container CRC " + std::to_string(crc) + " does not match the expected " +
                std::to_string(expectedCrc);
        return std::nullopt;
    }

    // From here on the CRC matched, but the body is still untrusted: the
    // CRC proves integrity, not that the writer was ours.
    Cursor cursor(data.first(bodyStart + body.size()), bodyStart);
    uint32_t objectCount = 0;
    // Bounds the count before the resize below allocates for it. With 40 bytes left, at most 40 /
    // 16 = 2 objects can follow, so a count of 3 is refused here.
    if (!cursor.U32(objectCount) || objectCount > cursor.Remaining() / MinObjectSize) {
        error = "bundle container object count is out of range";
        return std::nullopt;
    }
    container._objects.resize(objectCount);
    for (uint32_t i = 0; i < objectCount; ++i) {
        auto& entry = container._objects[i];
        uint32_t subCount = 0;
        if (!ReadEntry(cursor, entry) || !cursor.U32(subCount) || subCount > cursor.Remaining() / MinSubObjectSize) {
            error = "bundle container object table is malformed";
            return std::nullopt;
        }
        // emplace reports false for a name already indexed, which keeps Find unambiguous.
        // Sub-object names are not indexed and may be empty or repeated.
        if (entry.Name.empty() || !container._index.emplace(entry.Name, static_cast<int32_t>(i)).second) {
            error = "bundle container has an empty or duplicate object name";
            return std::nullopt;
        }
        entry.SubObjects.resize(subCount);
        for (auto& sub : entry.SubObjects) {
            if (!ReadEntry(cursor, sub)) {
                error = "bundle container sub-object table is malformed";
                return std::nullopt;
            }
        }
    }
    uint32_t sceneCount = 0;
    if (!cursor.U32(sceneCount) || sceneCount > cursor.Remaining() / MinSceneSize) {
        error = "bundle container scene table is malformed";
        return std::nullopt;
    }
    container._scenes.resize(sceneCount);
    for (auto& scene : container._scenes) {
        if (!cursor.Text(scene) || scene.empty()) {
            error = "bundle container scene table is malformed";
            return std::nullopt;
        }
    }
    // The cursor ends where the body ends, so this concerns only bytes inside the announced body,
    // not data that follows it in a larger file.
    if (cursor.Remaining() != 0) {
        error = "bundle container body has trailing bytes";
        return std::nullopt;
    }
    return container;
}

// The entry must come from this container, since its range is not compared with anything recorded
// here. The view is valid only as long as the container's bytes are.
std::span<const uint8_t> BundleContainer::Payload(const BundleContainerEntry& entry) const {
    return std::span<const uint8_t>(_bytes).subspan(static_cast<size_t>(entry.PayloadOffset),
                                                    static_cast<size_t>(entry.PayloadSize));
}

int32_t BundleContainer::Find(const std::string& name) const {
    const auto it = _index.find(name);
    return it == _index.end() ? -1 : it->second;
}

}  // namespace qel::engine
