#pragma once
// The list of bundle files a package's built-in folder carries, as read
// from or written to its catalog (CatalogTools). A plain record; whoever
// reads it owns it. Duplicates are kept as read: the file systems decide
// what a duplicate means.

#include <string>
#include <vector>

namespace qel {

class DefaultBuiltinFileCatalog {
public:
    struct CatalogFileEntry {
        std::string BundleGUID;  // the bundle's FileHash: the key file systems look it up by
        std::string FileName;    // the bundle's file name inside the built-in folder
    };

    std::string FileVersion;  // the format version read
    std::string PackageName;
    std::string PackageVersion;
    std::vector<CatalogFileEntry> Wrappers;  // in file order
};

}  // namespace qel
