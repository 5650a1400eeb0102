#pragma once
// The hash check of ManifestTools::VerifyManifestData taken a piece at a
// time, so a reader running under the scheduler can spread a large
// manifest's hash over several updates: the same rules (empty data or hash
// never match; a 32-character hash is the MD5 text, any other the CRC-32
// text; exact comparison) and the same outcome as the one-call check.
// Holds a view of the bytes: the owner keeps them alive and unchanged until
// the check is done. One owner, one thread.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace qel {

class ManifestDataVerifier {
public:
    ManifestDataVerifier(std::span<const uint8_t> fileData, std::string hashValue);
    ~ManifestDataVerifier();
    ManifestDataVerifier(const ManifestDataVerifier&) = delete;
    ManifestDataVerifier& operator=(const ManifestDataVerifier&) = delete;

    // Hashes up to maxBytes more (at least one byte while any remain); true
    // once every byte is hashed and the outcome is known.
    bool Step(size_t maxBytes);
    bool IsDone() const { return _done; }
    // The outcome; false until IsDone.
    bool Matches() const { return _done && _matches; }

private:
    struct Md5State;

    std::span<const uint8_t> _data;
    std::string _hashValue;
    size_t _offset = 0;              // bytes hashed so far, written by Step
    std::unique_ptr<Md5State> _md5;  // the MD5 context while a 32-character hash is checked
    uint32_t _crc = 0;               // the running CRC-32 otherwise
    bool _done = false;
    bool _matches = false;
};

}  // namespace qel
