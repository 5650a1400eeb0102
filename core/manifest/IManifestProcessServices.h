#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace qel {

// Transforms the whole manifest image before it is stored (for example
// encrypts it); handed to the manifest writer by build tools. Its output
// must be what IManifestRestoreServices turns back into the image.
class IManifestProcessServices {
public:
    virtual ~IManifestProcessServices() = default;
    // The bytes to store, written as they are.
    virtual std::vector<uint8_t> ProcessManifest(std::span<const uint8_t> fileData) = 0;
};

}  // namespace qel
