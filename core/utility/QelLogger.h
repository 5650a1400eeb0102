#pragma once
// The asset system's log channel: to the game's logger when one is
// installed (QelAssets::Initialize), else to the engine log. Messages pass
// unchanged, without prefix. Main thread.

#include "core/utility/ILogger.h"

#include <exception>
#include <memory>
#include <string>

namespace qel {

class QelLogger {
public:
    static void Log(const std::string& info);
    static void Warning(const std::string& info);
    static void Error(const std::string& info);
    static void Exception(const std::exception& exception);

    static const std::shared_ptr<ILogger>& Logger();
    static void SetLogger(std::shared_ptr<ILogger> logger);  // written by QelAssets::Initialize
};

}  // namespace qel
