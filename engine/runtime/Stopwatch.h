#pragma once
// High-resolution stopwatch on the engine clock (follows the manual clock in tests).

#include <cstdint>

namespace qel::engine {

class Stopwatch {
public:
    static Stopwatch StartNew();

    void Start();    // resumes; no effect while running
    void Stop();     // pauses; elapsed time is kept
    void Reset();    // stops and clears
    void Restart();  // clears and starts
    bool IsRunning() const { return _running; }
    int64_t ElapsedNanoseconds() const;
    int64_t ElapsedMilliseconds() const { return ElapsedNanoseconds() / 1000000; }

private:
    int64_t _startNanos = 0;    // clock reading at the last Start
    int64_t _elapsedNanos = 0;  // time banked by earlier Start/Stop spans
    bool _running = false;
};

}  // namespace qel::engine
