#pragma once
// GET of one URL into a file at fileSavePath. The engine writes through a
// temporary file, so the path gets the body only when the response is
// good; on abort the file is removed. The file is not checked afterwards.
// The body is bounded by expectedBytes (a bundle's size from its manifest;
// 0 or less: the engine's hard cap for files of unknown size); a larger response
// fails and stops the transfer.
// Owned by its caller. Main thread only.

#include "core/web/NativeWebRequestOperation.h"

#include <cstdint>
#include <memory>
#include <string>

namespace qel {

class NativeWebFileRequestOperation : public NativeWebRequestOperation {
public:
    enum class ESteps { None = 0, CreateRequest = 1, Download = 2, Done = 3 };

    NativeWebFileRequestOperation(std::string url, std::string fileSavePath, int32_t timeout,
                                  int64_t expectedBytes = -1);

protected:
    void InternalStart() override;
    void InternalUpdate() override;

private:
    bool CreateWebRequest();

    std::string _fileSavePath;
    ESteps _steps = ESteps::None;
    int32_t _timeout;        // seconds; 0: none
    int64_t _expectedBytes;  // 0 or less: unknown, as for bundles
};

}  // namespace qel
