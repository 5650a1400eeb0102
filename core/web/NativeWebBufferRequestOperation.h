#pragma once
// The steps shared by the in-memory GET kinds (data and text): send with a
// buffer handler, wait, then let the kind take the body. An empty body
// fails. Owned by its caller (a parent operation's children or the
// scheduler). Main thread only.

#include "core/web/NativeWebRequestOperation.h"

#include <cstdint>
#include <string>

namespace qel {

namespace engine {
class DownloadHandler;
}

class NativeWebBufferRequestOperation : public NativeWebRequestOperation {
public:
    enum class ESteps { None = 0, CreateRequest = 1, Download = 2, Done = 3 };

protected:
    NativeWebBufferRequestOperation(std::string url, int32_t timeout, const char* resultName)
        : NativeWebRequestOperation(std::move(url)), _timeout(timeout), _resultName(resultName) {}

    // Takes the body; false when it is empty.
    virtual bool TakeResult(const engine::DownloadHandler& handler) = 0;

    void InternalStart() override;
    void InternalUpdate() override;

private:
    ESteps _steps = ESteps::None;
    int32_t _timeout;         // seconds; 0: none
    const char* _resultName;  // "data" or "text", for the empty-body error
};

}  // namespace qel
