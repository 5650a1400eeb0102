#pragma once
// GET of one URL into memory, kept as bytes in Result() on success
// (version, hash and manifest files, file URLs of built-in files).
//
// The body is bounded by maxBytes. Callers pass what they expect: a binary
// or JSON manifest ManifestMaxBytes (the default: the manifest format's
// largest file), a version or hash text SmallTextMaxBytes.

#include "core/manifest/ManifestConstants.h"
#include "core/web/NativeWebBufferRequestOperation.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qel {

class NativeWebDataRequestOperation : public NativeWebBufferRequestOperation {
public:
    static constexpr uint64_t ManifestMaxBytes = ManifestConstants::FileMaxSize;
    static constexpr uint64_t SmallTextMaxBytes = 64 << 10;

    NativeWebDataRequestOperation(std::string url, int32_t timeout, uint64_t maxBytes = ManifestMaxBytes)
        : NativeWebBufferRequestOperation(std::move(url), timeout, maxBytes, "data") {}

    const std::vector<uint8_t>& Result() const { return _result; }  // empty unless succeeded

protected:
    bool TakeResult(engine::DownloadHandlerBuffer& handler) override;

private:
    std::vector<uint8_t> _result;
};

}  // namespace qel
