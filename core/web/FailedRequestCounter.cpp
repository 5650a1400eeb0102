/*
 * Keeps one process-wide map from a joined package and event name to a failure count, which
 * reading and recording both fill on demand.
 */
#include "core/web/FailedRequestCounter.h"

#include <unordered_map>

namespace qel {

namespace {

std::unordered_map<std::string, int>& Recorder() {
    static std::unordered_map<std::string, int> recorder = [] {
        std::unordered_map<std::string, int> map;
        map.reserve(1000);
        return map;
    }();
    return recorder;
}

std::string Key(const std::string& packageName, const std::string& eventName) { return packageName + "_" + eventName; }

}  // namespace

int FailedRequestCounter::GetRequestFailedCount(const std::string& packageName, const std::string& eventName) {
    // try_emplace leaves an existing count alone, so 0 is stored only for a new key.
    return Recorder().try_emplace(Key(packageName, eventName), 0).first->second;
}

void FailedRequestCounter::RecordRequestFailed(const std::string& packageName, const std::string& eventName) {
    // The reference points into the map: a first failure inserts 0 and the increment makes it 1.
    auto& count = Recorder().try_emplace(Key(packageName, eventName), 0).first->second;
    ++count;
}

void FailedRequestCounter::Reset() { Recorder().clear(); }

}  // namespace qel
