#pragma once
// The copies of built-in files that cannot be used inside the application
// package (encrypted bundles, raw files): a cache file system in every
// respect, with its own three folders, so its files, footprint and
// install-clear never touch the downloaded cache's.
//
// Layout under the package root (by default the cache's package folder):
//   UnpackBundleFiles/P/H/__data[ext], __info   an unpacked bundle and its record
//   UnpackTempFiles/H                           a copy in progress
//   UnpackManifestFiles/ApplicationFootPrint.bytes
// Created and owned by the built-in file system, which destroys it with
// itself. Main thread only.

#include "filesystems/cache/DefaultCacheFileSystem.h"

#include <string>

namespace qel {

class DefaultUnpackFileSystem : public DefaultCacheFileSystem {
public:
    static constexpr const char* ClassName = "qel::DefaultUnpackFileSystem";

    void OnCreate(const std::string& packageName, const std::string& rootDirectory) override;
};

}  // namespace qel
