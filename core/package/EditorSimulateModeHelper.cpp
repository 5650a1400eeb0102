/*
 * Fills a build request with the fixed names of the editor's simulate builder and hands it to the
 * invoker.
 */
#include "core/package/EditorSimulateModeHelper.h"

namespace qel {

PackageInvokeBuildResult EditorSimulateModeHelper::SimulateBuild(const std::string& packageName) {
    PackageInvokeBuildParam buildParam(packageName);
    // Only the package name varies between calls; BuildUserData stays an empty std::any.
    buildParam.BuildPipelineName = "EditorSimulateBuildPipeline";
    buildParam.InvokeAssemblyName = "QelAsset.Editor";
    buildParam.InvokeClassFullName = "QelAsset.Editor.AssetBundleSimulateBuilder";
    buildParam.InvokeMethodName = "SimulateBuild";
    return PackageInvokeBuilder::InvokeBuilder(buildParam);
}

}  // namespace qel
