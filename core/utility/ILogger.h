#pragma once

#include <exception>
#include <string>

namespace qel {

// The game's logger; the asset system's log channel forwards to it when installed.
class ILogger {
public:
    virtual ~ILogger() = default;
    virtual void Log(const std::string& message) = 0;
    virtual void Warning(const std::string& message) = 0;
    virtual void Error(const std::string& message) = 0;
    virtual void Exception(const std::exception& exception) = 0;
};

}  // namespace qel
