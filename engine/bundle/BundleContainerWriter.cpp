/*
 * Collects objects, sub-objects and scenes in memory, then serialises them in the order they were
 * added. The limits of the format are enforced as items are added, so Build can write lengths
 * without checking them. Build leaves room for the CRC and body size in the header and fills them
 * in once the body is complete; WriteToFile puts the result on disk.
 */
#include "engine/bundle/BundleContainerWriter.h"

#include "engine/bundle/BundleContainer.h"

#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace qel::engine {

namespace {

// Lengths are stored in 2 bytes: a text of 65536 bytes would be written with length 0 and every
// field after it would be misread.
void CheckText(const std::string& text, const char* what) {
    if (text.size() > 0xFFFF) throw std::invalid_argument(std::string("bundle container ") + what + " is too long");
}

// Lowest byte first, to match the reader: 0x1234 with size 2 gives 34 12. Bytes of value above
// size are dropped, and size may be at most 8.
void PutFixed(std::vector<uint8_t>& out, uint64_t value, size_t size) {
    for (size_t i = 0; i < size; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

void PutText(std::vector<uint8_t>& out, const std::string& text) {
    PutFixed(out, text.size(), 2);
    out.insert(out.end(), text.begin(), text.end());
}

// The view borrows the text; the Add methods copy it into an Item before they return.
std::span<const uint8_t> Bytes(const std::string& text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

}  // namespace

// All checks come before the push, so a refused object leaves the writer unchanged. Objects are
// only ever appended, which keeps returned indices valid. The duplicate check scans every earlier
// object.
size_t BundleContainerWriter::AddObject(const std::string& name, const std::string& type,
                                        std::span<const uint8_t> payload) {
    if (name.empty()) throw std::invalid_argument("bundle container object name is empty");
    CheckText(name, "object name");
    CheckText(type, "object type");
    for (const auto& object : _objects)
        if (object.Name == name) throw std::invalid_argument("bundle container object name is used twice: " + name);
    _objects.push_back(Item{name, type, {payload.begin(), payload.end()}, {}});
    return _objects.size() - 1;
}

size_t BundleContainerWriter::AddObject(const std::string& name, const std::string& type, const std::string& payload) {
    return AddObject(name, type, Bytes(payload));
}

// Only the lengths are checked: names may be empty or repeat within an object, as the reader
// accepts both.
void BundleContainerWriter::AddSubObject(size_t objectIndex, const std::string& name, const std::string& type,
                                         std::span<const uint8_t> payload) {
    if (objectIndex >= _objects.size()) throw std::invalid_argument("bundle container object index out of range");
    CheckText(name, "sub-object name");
    CheckText(type, "sub-object type");
    _objects[objectIndex].SubObjects.push_back(Item{name, type, {payload.begin(), payload.end()}, {}});
}

void BundleContainerWriter::AddSubObject(size_t objectIndex, const std::string& name, const std::string& type,
                                         const std::string& payload) {
    AddSubObject(objectIndex, name, type, Bytes(payload));
}

void BundleContainerWriter::AddScene(const std::string& scenePath) {
    if (scenePath.empty()) throw std::invalid_argument("bundle container scene path is empty");
    CheckText(scenePath, "scene path");
    _scenes.push_back(scenePath);
}

std::vector<uint8_t> BundleContainerWriter::Build() const {
    std::vector<uint8_t> out(BundleContainer::Magic, BundleContainer::Magic + 4);
    PutFixed(out, BundleContainer::Version, 2);
    PutFixed(out, 0, 2);  // flags
    PutFixed(out, 0, 4);  // CRC, filled in below
    PutFixed(out, 0, 8);  // body size, filled in below
    PutFixed(out, _objects.size(), 4);
    // Serves objects and sub-objects alike, so the sub-object count is written outside it, for
    // objects only; a count after a sub-object would shift everything the reader takes next.
    auto putItem = [&out](const Item& item) {
        PutText(out, item.Name);
        PutText(out, item.Type);
        PutFixed(out, item.Payload.size(), 8);
        out.insert(out.end(), item.Payload.begin(), item.Payload.end());
    };
    for (const auto& object : _objects) {
        putItem(object);
        PutFixed(out, object.SubObjects.size(), 4);
        for (const auto& sub : object.SubObjects) putItem(sub);
    }
    PutFixed(out, _scenes.size(), 4);
    for (const auto& scene : _scenes) PutText(out, scene);

    const size_t bodySize = out.size() - BundleContainer::HeaderSize;
    // Computed only now because it covers the finished body. The header lies outside it, so
    // filling in the fields below does not change the CRC.
    const uint32_t crc =
        BundleContainer::ComputeCrc(std::span<const uint8_t>(out).subspan(BundleContainer::HeaderSize));
    for (size_t i = 0; i < 4; ++i) out[8 + i] = static_cast<uint8_t>(crc >> (8 * i));
    for (size_t i = 0; i < 8; ++i) out[12 + i] = static_cast<uint8_t>(static_cast<uint64_t>(bodySize) >> (8 * i));
    return out;
}

// Returns the stored field without recomputing it. A body from Build holds at least its two 4-byte
// counts, so a size of 0 means these bytes are not such a container.
uint32_t BundleContainerWriter::ContainerCrc(std::span<const uint8_t> container) {
    if (container.size() < BundleContainer::HeaderSize || BundleContainer::ReadBodySize(container) == 0) return 0;
    uint32_t crc = 0;
    for (size_t i = 0; i < 4; ++i) crc |= static_cast<uint32_t>(container[8 + i]) << (8 * i);
    return crc;
}

uint32_t BundleContainerWriter::WriteToFile(const std::string& path) const {
    const auto bytes = Build();
    // Next to the destination, so the rename normally stays within one file system. The name is
    // fixed, so two writers of the same path would share this file.
    const std::string temp = path + ".writing";
    std::FILE* file = std::fopen(temp.c_str(), "wb");
    if (!file) throw std::runtime_error("cannot create " + temp);
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // Buffered bytes may reach the disk only on close, so a full disk can first show up here.
    const bool closed = std::fclose(file) == 0;
    std::error_code ec;
    if (written && closed) std::filesystem::rename(temp, path, ec);
    if (!written || !closed || ec) {
        // Reuses ec, so a failed removal is ignored and the write failure is what gets reported.
        std::filesystem::remove(temp, ec);
        throw std::runtime_error("cannot write bundle container " + path);
    }
    return ContainerCrc(bytes);
}

}  // namespace qel::engine
