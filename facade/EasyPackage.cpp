#include "facade/EasyPackage.h"

#include "core/entry/QelAssets.h"
#include "core/entry/QelLifecycle.h"
#include "core/package/ResourcePackage.h"

#include <stdexcept>
#include <unordered_map>

namespace qel {

namespace {
std::string WithoutTrailingSlashes(std::string url) {
    while (!url.empty() && url.back() == '/') url.pop_back();
    return url;
}

// Keys compare exactly; entries are only added until the library forgets them.
std::unordered_map<std::string, std::shared_ptr<EasyPackage>>& Registry() {
    static std::unordered_map<std::string, std::shared_ptr<EasyPackage>> registry;
    return registry;
}
}  // namespace

EasyPackage::CdnRemoteServices::CdnRemoteServices(const std::string& url) : _url(WithoutTrailingSlashes(url)) {}

std::string EasyPackage::CdnRemoteServices::GetRemoteMainURL(const std::string& fileName) {
    return _url + "/" + fileName;
}

std::string EasyPackage::CdnRemoteServices::GetRemoteFallbackURL(const std::string& fileName) {
    return GetRemoteMainURL(fileName);
}

std::shared_ptr<EasyPackage> EasyPackage::TryGet(const std::string& packageName) {
    const auto it = Registry().find(packageName);
    return it == Registry().end() ? nullptr : it->second;
}

void EasyPackage::ForgetAll() { Registry().clear(); }

}  // namespace qel
