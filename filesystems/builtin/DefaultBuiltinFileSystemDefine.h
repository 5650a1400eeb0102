#pragma once
// The catalog file names in a package's built-in folder.

namespace qel {

class DefaultBuiltinFileSystemDefine {
public:
    static constexpr const char* BuiltinCatalogBinaryFileName = "BuildinCatalog.bytes";
    static constexpr const char* BuiltinCatalogJsonFileName = "BuildinCatalog.json";
};

}  // namespace qel
