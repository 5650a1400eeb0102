#pragma once
// The editor-side build hook: a build request naming the builder to
// invoke, its result, and the invoker. Only the native editor can run a
// builder, so on a device InvokeBuilder always throws std::logic_error
// "Only support in native editor platform !". Main thread.

#include <any>
#include <string>

namespace qel {

struct PackageInvokeBuildParam {
    explicit PackageInvokeBuildParam(std::string packageName) : PackageName(std::move(packageName)) {}

    std::string PackageName;
    std::string BuildPipelineName;
    std::any BuildUserData;  // handed to the builder as it is
    std::string InvokeAssemblyName;
    std::string InvokeClassFullName;
    std::string InvokeMethodName;
};

struct PackageInvokeBuildResult {
    std::string PackageRootDirectory;  // where the builder wrote the package
};

class PackageInvokeBuilder {
public:
    PackageInvokeBuilder() = delete;

    static PackageInvokeBuildResult InvokeBuilder(const PackageInvokeBuildParam& buildParam);
};

}  // namespace qel
