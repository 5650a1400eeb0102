#pragma once
// What the four bundle clears share: the deletion loop over a list of
// bundle GUIDs fixed when the deleting step begins (walked from its end,
// at least one deletion per update, then as many as the frame's time slice
// allows), the active-manifest check, and the reading of the locations or
// tags parameter. Deletion goes through the file system's records, so a
// deleted bundle is at once no longer cached. Refers to the file system
// weakly. Main thread only.

#include "core/filesystem/FSClearCacheFilesOperation.h"

#include <any>
#include <cstdint>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

namespace qel {

class DefaultCacheFileSystem;
class PackageManifest;

class ClearCacheBundleFilesOperationBase : public FSClearCacheFilesOperation {
public:
    // The parameter of the by-locations and by-tags modes as texts: an empty
    // value or a nullptr_t is null; std::string, const char* and
    // std::string_view are one text; std::vector<std::string> (a list) and
    // std::vector<const char*> or std::vector<std::string_view> (arrays of
    // texts) give their contents. False with the error text for anything else.
    static bool ReadClearParam(const std::any& clearParam, std::vector<std::string>& texts, std::string& error);
    // The stable, readable name of a type in "Invalid clear param : " texts.
    // Rule: the type as the compiler's demangler spells it, namespaces
    // included, with the standard library's inline ABI namespaces
    // ("__cxx11::", "__1::") left out: int -> "int", double -> "double",
    // std::vector<int> -> "std::vector<int, std::allocator<int> >",
    // qel::Foo -> "qel::Foo". Never a mangled name.
    static std::string ReadableTypeName(const std::type_info& type);

protected:
    explicit ClearCacheBundleFilesOperationBase(std::shared_ptr<DefaultCacheFileSystem> fileSystem)
        : _fileSystem(std::move(fileSystem)) {}

    // The list the deleting step walks, and its total for the progress.
    void SetClearList(std::vector<std::string> bundleGUIDs);
    // One update of the deleting step; true once the list is empty.
    bool ClearSomeFiles(DefaultCacheFileSystem& fileSystem);
    void Fail(std::string error);  // status and error only

    std::weak_ptr<DefaultCacheFileSystem> _fileSystem;

private:
    std::vector<std::string> _clearBundleGUIDs;  // written by SetClearList, emptied from the end
    int32_t _clearFileTotalCount = 0;
};

}  // namespace qel
