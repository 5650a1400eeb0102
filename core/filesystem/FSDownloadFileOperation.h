#pragma once
// Result of downloading one bundle file into a file system: success means
// the file is in place. The counters follow the download. Made unstarted
// by the file system; the caller starts it and watches it. Main thread only.

#include "core/manifest/PackageBundle.h"
#include "core/operations/AsyncOperationBase.h"

#include <cstdint>

namespace qel {

class FSDownloadFileOperation : public AsyncOperationBase {
public:
    explicit FSDownloadFileOperation(const PackageBundle& bundle) : Bundle(bundle) {}

    PackageBundle Bundle;           // a copy: the download may outlive the manifest
    int64_t DownloadedBytes = 0;    // written by the file system
    float DownloadProgress = 0.0f;  // 0 to 1, written by the file system
};

}  // namespace qel
