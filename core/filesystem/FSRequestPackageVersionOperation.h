#pragma once
// Result of a version request: on success the newest package version the
// file system knows.
// Made unstarted by a file system; the caller starts it (through the
// scheduler or as a child) and reads the members once it is done. Main
// thread only.

#include "core/operations/AsyncOperationBase.h"

#include <string>

namespace qel {

class FSRequestPackageVersionOperation : public AsyncOperationBase {
public:
    std::string PackageVersion;  // written by the file system on success
};

}  // namespace qel
