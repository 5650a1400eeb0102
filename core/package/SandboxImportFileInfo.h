#pragma once
// One local file to import into the sandbox cache, and the bundle it is:
// found by BundleName, else by BundleGUID, else by the file name of
// FilePath (an empty text counts as not given). A plain value.

#include <string>

namespace qel {

struct SandboxImportFileInfo {
    std::string FilePath;
    std::string BundleName;
    std::string BundleGUID;
};

}  // namespace qel
