#pragma once
// Engine clock: real time since start-up, frame times, frame number.
//
// In the normal mode the real time comes from the monotonic clock. In manual
// mode (tests) it stands still until Advance() moves it, so time-dependent
// behaviour (time slices, retry delays) can be driven deterministically.
// Player::RunFrame() advances frames. Main thread only, except that the
// real-time reading may be taken from any thread.

#include <cstdint>

namespace qel::engine {

class Time {
public:
    // --- Reading ---
    static int64_t RealtimeNanoseconds();  // since start-up (or since the manual clock was reset)
    static double RealtimeSinceStartup();  // seconds
    static float DeltaTime();              // scaled time of the last frame, seconds
    static float UnscaledDeltaTime();      // unscaled time of the last frame, seconds
    static float TimeScale();
    static void SetTimeScale(float scale);
    static int32_t FrameCount();
    static bool IsPlaying();
    static void SetIsPlaying(bool playing);
    static int32_t RandomRange(int32_t minInclusive, int32_t maxExclusive);
    // Both bounds included; safe at the ends of the int range (no max + 1).
    static int32_t RandomRangeInclusive(int32_t minInclusive, int32_t maxInclusive);

    // --- Test mode ---
    static void SetManual(bool manual);  // manual clock starts at 0
    static bool IsManual();
    static void Advance(double seconds);          // manual mode only
    static void AdvanceMilliseconds(int64_t ms);  // manual mode only
    // Frame duration the manual clock moves by in each Player::RunFrame (0 = none).
    static void SetManualFrameSeconds(double seconds);

    // --- Player ---
    static void BeginFrame();  // called by Player::RunFrame
    static void Reset();       // back to automatic mode, frame 0, scale 1
};

}  // namespace qel::engine
