#pragma once
// The steps shared by the in-memory GET kinds (data and text): send with a
// buffer handler, wait, then let the kind take the body. An empty body
// fails. The body is bounded by maxBytes: a larger response fails the
// request and stops its transfer (the bound of each caller is on the kinds). Owned by its caller (a parent operation's
// children or the scheduler). Main thread only.

#include "core/web/NativeWebRequestOperation.h"

#include <cstdint>
#include <string>

namespace qel {

namespace engine {
class DownloadHandlerBuffer;
}

class NativeWebBufferRequestOperation : public NativeWebRequestOperation {
public:
    enum class ESteps { None = 0, CreateRequest = 1, Download = 2, Done = 3 };

protected:
    NativeWebBufferRequestOperation(std::string url, int32_t timeout, uint64_t maxBytes, const char* resultName)
        : NativeWebRequestOperation(std::move(url)), _timeout(timeout), _maxBytes(maxBytes), _resultName(resultName) {}

    // Takes the body over (no copy); false when it is empty.
    virtual bool TakeResult(engine::DownloadHandlerBuffer& handler) = 0;

    void InternalStart() override;
    void InternalUpdate() override;

private:
    ESteps _steps = ESteps::None;
    int32_t _timeout;         // seconds; 0: none
    uint64_t _maxBytes;       // the largest body accepted
    const char* _resultName;  // "data" or "text", for the empty-body error
};

}  // namespace qel
