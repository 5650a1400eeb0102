#include "core/manifest/PackageBundle.h"

#include "core/manifest/ManifestTools.h"
#include "core/manifest/PackageManifest.h"

#include <algorithm>
#include <stdexcept>

namespace qel {

void PackageBundle::InitBundle(const PackageManifest& manifest) {
    _manifest = &manifest;
    _bundleType = manifest.BuildBundleType;
    _fileExtension = ManifestTools::GetBundleFileExtension(BundleName);
    _fileName = ManifestTools::GetRemoteBundleFileName(manifest.OutputNameStyle, BundleName, _fileExtension, FileHash);
}

const std::string& PackageBundle::FileName() const {
    if (_fileName.empty()) throw std::logic_error("Should never get here !");
    return _fileName;
}

const std::string& PackageBundle::FileExtension() const {
    if (_fileExtension.empty()) throw std::logic_error("Should never get here !");
    return _fileExtension;
}

void PackageBundle::AddReferenceBundleID(int32_t bundleID) {
    // The manifest adds IDs in increasing order; while that holds, the list
    // is sorted and a binary search is the repeat test. One call out of
    // order ends that, and every later test searches the whole list.
    const auto begin = _referenceBundleIDs.begin();
    const auto end = _referenceBundleIDs.end();
    if (_referenceBundleIDsSorted) {
        if (!_referenceBundleIDs.empty() && bundleID <= _referenceBundleIDs.back()) {
            if (bundleID == _referenceBundleIDs.back()) return;  // the common repeat, no search
            if (std::binary_search(begin, end, bundleID)) return;
            _referenceBundleIDsSorted = false;
        }
    } else if (std::find(begin, end, bundleID) != end) {
        return;
    }
    _referenceBundleIDs.push_back(bundleID);
}

const std::vector<std::string>& PackageBundle::GetDebugReferenceBundles() const {
    if (!_debugReferenceBundles) {
        // References are only added through an owning manifest.
        if (!_manifest && !_referenceBundleIDs.empty()) throw std::logic_error("Should never get here !");
        std::vector<std::string> names;
        names.reserve(_referenceBundleIDs.size());
        for (const int32_t id : _referenceBundleIDs) names.push_back(_manifest->GetMainPackageBundle(id).BundleName);
        _debugReferenceBundles = std::move(names);
    }
    return *_debugReferenceBundles;
}

bool PackageBundle::HasAnyTag(std::span<const std::string> tags) const {
    if (tags.empty() || Tags.empty()) return false;
    return std::any_of(tags.begin(), tags.end(), [this](const std::string& tag) {
        return std::find(Tags.begin(), Tags.end(), tag) != Tags.end();
    });
}

}  // namespace qel
