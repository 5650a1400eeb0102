/*
 * Forwards each message to exactly one target, chosen anew on every call: the installed logger, or
 * the engine log while none is set.
 */
#include "core/utility/QelLogger.h"

#include "engine/runtime/Log.h"

namespace qel {

namespace {
// Created on first use, so logging works before a logger is installed.
std::shared_ptr<ILogger>& Installed() {
    static std::shared_ptr<ILogger> logger;
    return logger;
}
}  // namespace

void QelLogger::Log(const std::string& info) {
    if (auto& logger = Installed()) logger->Log(info);
    else engine::Log::Info(info);
}

void QelLogger::Warning(const std::string& info) {
    if (auto& logger = Installed()) logger->Warning(info);
    else engine::Log::Warning(info);
}

void QelLogger::Error(const std::string& info) {
    if (auto& logger = Installed()) logger->Error(info);
    else engine::Log::Error(info);
}

void QelLogger::Exception(const std::exception& exception) {
    if (auto& logger = Installed()) logger->Exception(exception);
    else engine::Log::Exception(exception);
}

const std::shared_ptr<ILogger>& QelLogger::Logger() { return Installed(); }

// Replaces the previous logger and drops this class's share in it; null switches back to the
// engine log.
void QelLogger::SetLogger(std::shared_ptr<ILogger> logger) { Installed() = std::move(logger); }

}  // namespace qel
