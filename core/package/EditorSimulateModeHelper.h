#pragma once
// Builds a package for the editor-simulation play mode by invoking the
// editor's simulate builder. Needs the native editor: on a device it
// throws as PackageInvokeBuilder::InvokeBuilder does and never returns a
// result. Main thread.

#include "core/package/PackageInvokeBuilder.h"

#include <string>

namespace qel {

class EditorSimulateModeHelper {
public:
    EditorSimulateModeHelper() = delete;

    static PackageInvokeBuildResult SimulateBuild(const std::string& packageName);
};

}  // namespace qel
