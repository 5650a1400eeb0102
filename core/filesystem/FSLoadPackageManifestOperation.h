#pragma once
// Result of loading a manifest: on success the verified, read manifest of
// the requested version.
// Made unstarted by a file system; the caller starts it (through the
// scheduler or as a child) and reads the members once it is done. Main
// thread only.

#include "core/operations/AsyncOperationBase.h"

#include <memory>

namespace qel {

class PackageManifest;

class FSLoadPackageManifestOperation : public AsyncOperationBase {
public:
    std::shared_ptr<const PackageManifest> Manifest;  // written by the file system on success
};

}  // namespace qel
