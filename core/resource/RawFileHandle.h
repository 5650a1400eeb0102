#pragma once
// Handle of a raw file load: reads the file through the bundle result of
// its provider. See HandleBase for ownership and validity. A handle whose
// load failed has no file to read and answers as an invalid one does.
// Main thread only.

#include "core/resource/HandleBase.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qel {

class RawFileHandle : public HandleBase {
public:
    using HandleBase::HandleBase;

    HandleCompletedEvent<RawFileHandle> Completed() { return {*this, _callback, "RawFileHandle is invalid"}; }
    void WaitForAsyncComplete();
    void InvokeCallback() override;

    std::vector<uint8_t> GetRawFileData() const;  // empty when invalid or not loaded
    std::string GetRawFileText() const;           // "" when invalid or not loaded
    std::string GetRawFilePath() const;           // "" when invalid or not loaded

private:
    Event<RawFileHandle&> _callback;  // until the provider completes
};

}  // namespace qel
