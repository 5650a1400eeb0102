#pragma once
// GET of one URL into memory, kept as text in Result() on success
// (version, hash and manifest files, file URLs of built-in files).
//
// The body is bounded by maxBytes. Callers pass what they expect: a version
// or hash text SmallTextMaxBytes (the default), a JSON manifest
// ManifestMaxBytes (the manifest format's largest file).

#include "core/manifest/ManifestConstants.h"
#include "core/web/NativeWebBufferRequestOperation.h"

#include <cstdint>
#include <string>

namespace qel {

class NativeWebTextRequestOperation : public NativeWebBufferRequestOperation {
public:
    static constexpr uint64_t ManifestMaxBytes = ManifestConstants::FileMaxSize;
    static constexpr uint64_t SmallTextMaxBytes = 64 << 10;

    NativeWebTextRequestOperation(std::string url, int32_t timeout, uint64_t maxBytes = SmallTextMaxBytes)
        : NativeWebBufferRequestOperation(std::move(url), timeout, maxBytes, "text") {}

    const std::string& Result() const { return _result; }  // empty unless succeeded

protected:
    bool TakeResult(engine::DownloadHandlerBuffer& handler) override;

private:
    std::string _result;
};

}  // namespace qel
