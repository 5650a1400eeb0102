#pragma once
// Result of a package's version request: on success the newest version
// its main file system knows. Made unstarted by the play mode; the package
// starts it. Main thread only.

#include "core/operations/AsyncOperationBase.h"

#include <string>

namespace qel {

class RequestPackageVersionOperation : public AsyncOperationBase {
public:
    const std::string& PackageVersion() const { return _packageVersion; }

protected:
    void SetPackageVersion(std::string version) { _packageVersion = std::move(version); }

private:
    std::string _packageVersion;  // written by the kind on success
};

}  // namespace qel
