#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qel {

// A bundle file a build tool asks to encrypt.
struct EncryptFileInfo {
    std::string BundleName;
    std::string FileLoadPath;
};

struct EncryptResult {
    bool Encrypted = false;
    std::vector<uint8_t> EncryptedData;
};

// Encrypts bundle files when they are built; build side only, nothing in
// the running client calls it.
class IEncryptionServices {
public:
    virtual ~IEncryptionServices() = default;
    virtual EncryptResult Encrypt(const EncryptFileInfo& fileInfo) = 0;
};

}  // namespace qel
