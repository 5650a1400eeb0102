#pragma once
// GET of one URL into memory, kept as text in Result() on success
// (version, hash and manifest files, file URLs of built-in files).

#include "core/web/NativeWebBufferRequestOperation.h"

#include <cstdint>
#include <string>

namespace qel {

class NativeWebTextRequestOperation : public NativeWebBufferRequestOperation {
public:
    NativeWebTextRequestOperation(std::string url, int32_t timeout)
        : NativeWebBufferRequestOperation(std::move(url), timeout, "text") {}

    const std::string& Result() const { return _result; }  // empty unless succeeded

protected:
    bool TakeResult(const engine::DownloadHandler& handler) override;

private:
    std::string _result;
};

}  // namespace qel
