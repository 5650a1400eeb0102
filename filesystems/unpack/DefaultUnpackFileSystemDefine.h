#pragma once
// The folder names of the unpack file system, beside the cache's own in
// the same package folder.

namespace qel {

class DefaultUnpackFileSystemDefine {
public:
    static constexpr const char* SaveBundleFilesFolderName = "UnpackBundleFiles";
    static constexpr const char* SaveManifestFilesFolderName = "UnpackManifestFiles";
    static constexpr const char* TempFilesFolderName = "UnpackTempFiles";
};

}  // namespace qel
