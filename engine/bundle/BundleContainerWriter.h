#pragma once
// Builds bundle container files (the format is in BundleContainer.h).
//
// Used by tests, benchmarks and the content builder. Add objects and
// scenes, then Build() the bytes or WriteToFile(); the CRC it returns is
// the value a manifest keeps as the bundle's engine checksum. Object names
// must be unique and not empty; texts are at most 65535 bytes. Misuse
// throws std::invalid_argument. One thread at a time.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace qel::engine {

class BundleContainerWriter {
public:
    // --- Contents ---
    // Returns the object's index, for AddSubObject.
    size_t AddObject(const std::string& name, const std::string& type, std::span<const uint8_t> payload);
    size_t AddObject(const std::string& name, const std::string& type, const std::string& payload);
    void AddSubObject(size_t objectIndex, const std::string& name, const std::string& type,
                      std::span<const uint8_t> payload);
    void AddSubObject(size_t objectIndex, const std::string& name, const std::string& type, const std::string& payload);
    void AddScene(const std::string& scenePath);

    // --- Output ---
    std::vector<uint8_t> Build() const;
    // Writes through a temporary file that replaces the destination only
    // when complete. Returns the CRC; throws std::runtime_error on I/O failure.
    uint32_t WriteToFile(const std::string& path) const;
    // The CRC of a built container's body (0 for bytes that are not one).
    static uint32_t ContainerCrc(std::span<const uint8_t> container);

private:
    struct Item {
        std::string Name;
        std::string Type;
        std::vector<uint8_t> Payload;
        std::vector<Item> SubObjects;
    };

    std::vector<Item> _objects;        // in the order added
    std::vector<std::string> _scenes;  // in the order added
};

}  // namespace qel::engine
