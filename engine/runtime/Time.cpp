/*
 * Keeps the engine clock, frame timing, play flag and random generator in one static state. The
 * clock follows steady_clock, or a counter advanced by hand in manual mode, and
 * RealtimeNanoseconds is where that choice is made. BeginFrame turns successive readings into the
 * delta times that the getters return.
 */
#include "engine/runtime/Time.h"

#include <atomic>
#include <chrono>
#include <random>

namespace qel::engine {

namespace {
using Clock = std::chrono::steady_clock;

const Clock::time_point kStart = Clock::now();

struct State {
    // The two values RealtimeNanoseconds reads are atomic, so other threads can take clock
    // readings; the plain fields below belong to one thread.
    std::atomic<bool> manual{false};
    std::atomic<int64_t> manualNanos{0};
    double manualFrameSeconds = 0.0;
    int64_t lastFrameNanos = 0;
    float deltaTime = 0.0f;
    float unscaledDeltaTime = 0.0f;
    float timeScale = 1.0f;
    int32_t frameCount = 0;
    bool isPlaying = true;
    std::mt19937 random{12345u};
};

State& S() {
    static State state;
    return state;
}
}  // namespace

int64_t Time::RealtimeNanoseconds() {
    auto& s = S();
    if (s.manual.load(std::memory_order_relaxed)) return s.manualNanos.load(std::memory_order_relaxed);
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - kStart).count();
}

double Time::RealtimeSinceStartup() { return static_cast<double>(RealtimeNanoseconds()) / 1e9; }
float Time::DeltaTime() { return S().deltaTime; }
float Time::UnscaledDeltaTime() { return S().unscaledDeltaTime; }
float Time::TimeScale() { return S().timeScale; }
void Time::SetTimeScale(float scale) { S().timeScale = scale < 0.0f ? 0.0f : scale; }
int32_t Time::FrameCount() { return S().frameCount; }
bool Time::IsPlaying() { return S().isPlaying; }
void Time::SetIsPlaying(bool playing) { S().isPlaying = playing; }

int32_t Time::RandomRange(int32_t minInclusive, int32_t maxExclusive) {
    // Keeps the distribution's bounds in order, as the standard requires, and maxExclusive - 1
    // from overflowing. (0, 3) yields 0, 1 or 2; (3, 3) yields 3.
    if (maxExclusive <= minInclusive) return minInclusive;
    std::uniform_int_distribution<int32_t> dist(minInclusive, maxExclusive - 1);
    return dist(S().random);
}

int32_t Time::RandomRangeInclusive(int32_t minInclusive, int32_t maxInclusive) {
    if (maxInclusive <= minInclusive) return minInclusive;
    std::uniform_int_distribution<int32_t> dist(minInclusive, maxInclusive);
    return dist(S().random);
}

void Time::SetManual(bool manual) {
    auto& s = S();
    s.manualNanos = 0;
    s.lastFrameNanos = 0;
    s.manual = manual;
    // Read after manual is cleared, so this is a real clock value; left at zero, the next frame's
    // delta would span all the time since start-up.
    if (!manual) s.lastFrameNanos = RealtimeNanoseconds();
}

bool Time::IsManual() { return S().manual; }

void Time::Advance(double seconds) { S().manualNanos += static_cast<int64_t>(seconds * 1e9); }

void Time::AdvanceMilliseconds(int64_t ms) { S().manualNanos += ms * 1000000; }

void Time::SetManualFrameSeconds(double seconds) { S().manualFrameSeconds = seconds; }

void Time::BeginFrame() {
    auto& s = S();
    if (s.manual && s.manualFrameSeconds > 0.0) Advance(s.manualFrameSeconds);
    const int64_t now = RealtimeNanoseconds();
    // The first frame has no predecessor and reports zero. After that, a 0.02 s step at time scale
    // 0.5 gives an unscaled delta of 0.02 and a delta of 0.01.
    s.unscaledDeltaTime = s.frameCount == 0 ? 0.0f : static_cast<float>(now - s.lastFrameNanos) / 1e9f;
    s.deltaTime = s.unscaledDeltaTime * s.timeScale;
    s.lastFrameNanos = now;
    ++s.frameCount;
}

void Time::Reset() {
    auto& s = S();
    s.manual = false;
    s.manualNanos = 0;
    s.manualFrameSeconds = 0.0;
    s.lastFrameNanos = RealtimeNanoseconds();
    s.deltaTime = 0.0f;
    s.unscaledDeltaTime = 0.0f;
    s.timeScale = 1.0f;
    s.frameCount = 0;
    s.isPlaying = true;
    // The same seed as at process start, so the random sequence repeats after a reset.
    s.random.seed(12345u);
}

}  // namespace qel::engine
