/*
 * Throws on each call without reading the request, so no builder runs here.
 */
#include "core/package/PackageInvokeBuilder.h"

#include <stdexcept>

namespace qel {

PackageInvokeBuildResult PackageInvokeBuilder::InvokeBuilder(const PackageInvokeBuildParam&) {
    throw std::logic_error("Only support in native editor platform !");
}

}  // namespace qel
