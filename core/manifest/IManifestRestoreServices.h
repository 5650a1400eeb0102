#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace qel {

// Turns stored manifest bytes (already checked against the hash file) back
// into the manifest image, before anything of them is parsed; the inverse
// of IManifestProcessServices. Supplied by the game; held by the file
// system that received it and by the manifest readers it starts. An error
// it raises fails the manifest read with the error's message. Main thread.
class IManifestRestoreServices {
public:
    virtual ~IManifestRestoreServices() = default;
    // New bytes replace the stored ones; nothing leaves them to be read as they are.
    virtual std::optional<std::vector<uint8_t>> RestoreManifest(std::span<const uint8_t> fileData) = 0;
};

}  // namespace qel
