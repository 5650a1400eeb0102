#pragma once
// GET of one URL into memory, kept as bytes in Result() on success
// (version, hash and manifest files, file URLs of built-in files).

#include "core/web/NativeWebBufferRequestOperation.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qel {

class NativeWebDataRequestOperation : public NativeWebBufferRequestOperation {
public:
    NativeWebDataRequestOperation(std::string url, int32_t timeout)
        : NativeWebBufferRequestOperation(std::move(url), timeout, "data") {}

    const std::vector<uint8_t>& Result() const { return _result; }  // empty unless succeeded

protected:
    bool TakeResult(const engine::DownloadHandler& handler) override;

private:
    std::vector<uint8_t> _result;
};

}  // namespace qel
