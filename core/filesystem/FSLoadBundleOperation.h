#pragma once
// Result of loading one bundle file. While an on-demand download runs, the
// two progress values follow it; the caller sets AbortDownloadFile to ask
// that download to stop.
// Made unstarted by a file system; the caller starts it (through the
// scheduler or as a child) and reads the members once it is done. Main
// thread only.

#include "core/operations/AsyncOperationBase.h"

#include <cstdint>
#include <memory>

namespace qel {

class BundleResult;

class FSLoadBundleOperation : public AsyncOperationBase {
public:
    std::shared_ptr<BundleResult> Result;  // written on success; the bundle loader takes it over
    float DownloadProgress = 0.0f;         // 0 to 1, written by the file system
    int64_t DownloadedBytes = 0;           // written by the file system
    bool AbortDownloadFile = false;        // written by the caller
};

}  // namespace qel
