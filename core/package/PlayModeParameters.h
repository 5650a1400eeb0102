#pragma once
// The parameter kinds of package initialisation, one per play mode. The
// package tells them apart by type (dynamic_cast), so a class derived from
// one counts as that kind. A file-system field left empty contributes no
// file system. Plain records made by the caller.

#include "core/filesystem/FileSystemParameters.h"
#include "core/resource/InitializeParameters.h"

#include <optional>
#include <vector>

namespace qel {

class EditorSimulateModeParameters : public InitializeParameters {
public:
    std::optional<FileSystemParameters> EditorFileSystemParameters;
};

class OfflinePlayModeParameters : public InitializeParameters {
public:
    std::optional<FileSystemParameters> BuiltinFileSystemParameters;
};

class HostPlayModeParameters : public InitializeParameters {
public:
    std::optional<FileSystemParameters> BuiltinFileSystemParameters;
    std::optional<FileSystemParameters> CacheFileSystemParameters;
};

class WebPlayModeParameters : public InitializeParameters {
public:
    std::optional<FileSystemParameters> WebServerFileSystemParameters;
    std::optional<FileSystemParameters> WebRemoteFileSystemParameters;
};

class CustomPlayModeParameters : public InitializeParameters {
public:
    // In list order; the last is the main file system. An empty entry fails
    // the initialisation ("An empty object exists in the list!").
    std::vector<std::optional<FileSystemParameters>> FileSystemParameterList;
};

}  // namespace qel
