/*
 * Gives the cache code one set of compile-time names, each a bare file or folder name without any
 * separator, so code that uses them has to join them to a root path itself.
 */
#pragma once
// File and folder names of the cache layout, constants only.

namespace qel {

class DefaultCacheFileSystemDefine {
public:
    static constexpr const char* BundleDataFileName = "__data";
    static constexpr const char* BundleInfoFileName = "__info";
    static constexpr const char* BundleFilesFolderName = "BundleFiles";
    static constexpr const char* TempFilesFolderName = "TempFiles";
    static constexpr const char* ManifestFilesFolderName = "ManifestFiles";
    static constexpr const char* AppFootprintFileName = "ApplicationFootPrint.bytes";
    static constexpr const char* LastValidPackageVersionFileName = "LastValidPackageVersion.bytes";
};

}  // namespace qel
