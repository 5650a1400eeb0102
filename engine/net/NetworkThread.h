#pragma once
// Internal to the engine HTTP layer. The engine's one network thread: runs every web request on libcurl's
// multi interface, so transfers advance between frames and while the main
// thread waits synchronously. File URLs and cached bundles are read from
// disk on the same thread, a chunk per round.
//
// Internal to the HTTP layer: WebRequest submits its WebTransfer and polls
// its atomics; the lock here guards only the hand-over queue and the abort
// hand-shake. Started on first use, stopped and joined at process exit.

#include "engine/net/WebTransfer.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace qel::engine {

class NetworkThread {
public:
    static NetworkThread& Instance();
    ~NetworkThread();
    NetworkThread(const NetworkThread&) = delete;
    NetworkThread& operator=(const NetworkThread&) = delete;

    // --- Main thread ---
    void Submit(std::shared_ptr<WebTransfer> transfer);
    // Raises the abort flag and blocks until the thread has let go of the
    // transfer: its socket is closed and its handler has run OnAbort (or
    // the transfer had already finished).
    void AbortAndWait(const std::shared_ptr<WebTransfer>& transfer);

    struct Active;  // one running transfer; network thread only

private:
    NetworkThread();
    void Run();
    void Start(std::unique_ptr<Active>& active);
    void PumpLocal(Active& active);
    void Finish(Active& active, int curlCode);
    void FinishAborted(Active& active);
    void Publish(WebTransfer& transfer);
    void Wake();

    void* _multi = nullptr;  // CURLM; touched by the network thread only (and wakeup)
    std::mutex _mutex;
    std::condition_variable _doneSignal;                 // a transfer finished; AbortAndWait listens
    std::vector<std::shared_ptr<WebTransfer>> _pending;  // submitted, not yet taken; under _mutex
    bool _stop = false;                                  // under _mutex
    std::thread _thread;
};

}  // namespace qel::engine
