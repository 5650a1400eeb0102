/*
 * Measures elapsed time by banking finished spans and adding the open one when read.
 */
#include "engine/runtime/Stopwatch.h"

#include "engine/runtime/Time.h"

namespace qel::engine {

Stopwatch Stopwatch::StartNew() {
    Stopwatch watch;
    watch.Start();
    return watch;
}

void Stopwatch::Start() {
    if (_running) return;
    _startNanos = Time::RealtimeNanoseconds();
    _running = true;
}

void Stopwatch::Stop() {
    if (!_running) return;
    _elapsedNanos += Time::RealtimeNanoseconds() - _startNanos;
    _running = false;
}

void Stopwatch::Reset() {
    _elapsedNanos = 0;
    _running = false;
}

void Stopwatch::Restart() {
    Reset();
    Start();
}

int64_t Stopwatch::ElapsedNanoseconds() const {
    if (!_running) return _elapsedNanos;
    // With 5 ms banked and a span opened 2 ms ago this gives 7 ms, and the watch keeps running.
    return _elapsedNanos + (Time::RealtimeNanoseconds() - _startNanos);
}

}  // namespace qel::engine
