#include "engine/runtime/Application.h"

namespace qel::engine {

namespace {
struct State {
    std::string streamingAssetsPath;
    std::string persistentDataPath;
    std::string dataPath;
    std::string buildGuid;
};
State& S() {
    static State state;
    return state;
}
}  // namespace

const std::string& Application::StreamingAssetsPath() { return S().streamingAssetsPath; }
const std::string& Application::PersistentDataPath() { return S().persistentDataPath; }
const std::string& Application::DataPath() { return S().dataPath; }
const std::string& Application::BuildGuid() { return S().buildGuid; }
void Application::SetStreamingAssetsPath(std::string path) { S().streamingAssetsPath = std::move(path); }
void Application::SetPersistentDataPath(std::string path) { S().persistentDataPath = std::move(path); }
void Application::SetDataPath(std::string path) { S().dataPath = std::move(path); }
void Application::SetBuildGuid(std::string guid) { S().buildGuid = std::move(guid); }
void Application::Reset() { S() = State{}; }

}  // namespace qel::engine
