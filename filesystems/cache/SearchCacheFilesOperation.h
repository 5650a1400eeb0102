#pragma once
// Start-up scan of the bundle folder: one VerifyFileElement per bundle
// folder BundleFiles/P/H not recorded yet, in Result. Walks one prefix
// folder at a time and yields to the frame budget after each. Entries that
// can never be a cached bundle are removed here, on the main thread: a link
// or a plain file where a folder belongs (only the link goes, never what it
// points to), and a bundle folder whose name is not a lowercase-hex file
// hash or does not start with its prefix folder's name. Fails only when the
// bundle folder itself cannot be read. A child of CacheFSInitializeOperation;
// main thread only.

#include "core/operations/AsyncOperationBase.h"
#include "filesystems/cache/VerifyFileElement.h"

#include <dirent.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qel {

class DefaultCacheFileSystem;

class SearchCacheFilesOperation : public AsyncOperationBase {
public:
    explicit SearchCacheFilesOperation(std::shared_ptr<DefaultCacheFileSystem> fileSystem);

    std::vector<std::shared_ptr<VerifyFileElement>> Result;  // written while searching; taken over by the verification

    // The extension (with its dot) of the first "__data*" file in the
    // folder, in listing order; "" when none or without extension.
    static std::string FindDataFileExtension(const std::string& folder);

protected:
    void InternalStart() override;
    void InternalUpdate() override;

private:
    enum class ESteps { None, Prepare, SearchFiles, Done };
    // One or more prefix folders; true while more remain. Fills _searchError on a read failure.
    bool SearchFiles(DefaultCacheFileSystem& fileSystem);
    void SearchPrefixFolder(DefaultCacheFileSystem& fileSystem, const std::string& prefix);

    struct DirectoryCloser {
        void operator()(DIR* directory) const { ::closedir(directory); }
    };

    std::weak_ptr<DefaultCacheFileSystem> _fileSystem;       // not owned: the package owns it
    std::unique_ptr<DIR, DirectoryCloser> _filesEnumerator;  // over the prefix folders; null when there are none
    double _verifyStartTime = 0.0;                           // informative only
    ESteps _steps = ESteps::None;
    std::string _searchError;  // written by SearchFiles when the bundle folder cannot be read
};

}  // namespace qel
