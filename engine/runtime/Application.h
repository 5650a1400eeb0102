#pragma once
// Application folders and build identifier, set by the host at start-up.

#include <string>

namespace qel::engine {

class Application {
public:
    static const std::string& StreamingAssetsPath();  // built-in files shipped with the application
    static const std::string& PersistentDataPath();   // sandbox the application may write to
    static const std::string& DataPath();             // the application's own data files
    static const std::string& BuildGuid();            // changes with every build

    static void SetStreamingAssetsPath(std::string path);
    static void SetPersistentDataPath(std::string path);
    static void SetDataPath(std::string path);
    static void SetBuildGuid(std::string guid);
    static void Reset();  // tests: all empty
};

}  // namespace qel::engine
