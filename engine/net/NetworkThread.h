#pragma once
// Internal to the engine HTTP layer. The engine's one network thread: runs every web request on libcurl's
// multi interface, so transfers advance between frames and while the main
// thread waits synchronously. File URLs and cached bundles are read from
// disk on the same thread, a chunk per round.
//
// WebRequest submits its WebTransfer and polls its atomics; the lock here
// guards only the hand-over queues. The thread starts on the first
// submission and stops in Shutdown (called by WebRequest::ShutdownNetwork,
// and at process exit): every live transfer is aborted, the thread joined,
// and later submissions fail at once until RestartForTests.
//
// Aborting never waits for the thread: it takes the transfer's own lock
// (held by this thread for one short handler call at a time), ends the
// transfer there, and leaves the closing of sockets and the deletion of
// files to this thread.

#include "engine/net/WebTransfer.h"

#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace qel::engine {

class NetworkThread {
public:
    static NetworkThread& Instance();  // never destroyed: requests may outlive every other static
    NetworkThread(const NetworkThread&) = delete;
    NetworkThread& operator=(const NetworkThread&) = delete;

    // --- Main thread ---
    // After Shutdown the transfer fails at once.
    void Submit(const std::shared_ptr<WebTransfer>& transfer);
    // Ends the transfer as aborted unless it is done already. On return no
    // handler call is running or will run; sockets and files are released
    // on the network thread soon after.
    void Abort(const std::shared_ptr<WebTransfer>& transfer);
    void Shutdown();
    void RestartForTests();

    struct Active;  // one running transfer; network thread only

private:
    NetworkThread() = default;
    void StartThread();  // under _mutex
    void Run();
    void Start(std::unique_ptr<Active>& active);
    bool Restart(Active& active, const std::string& url, bool keepHeaders, bool freshConnection);
    void PumpLocal(Active& active);
    // False when the transfer goes on (a redirect or a retry), which only a
    // transfer that libcurl itself ended may do.
    bool Finish(Active& active, int curlCode, bool mayContinue = true);
    void Release(Active& active);
    void FailAll(std::vector<std::unique_ptr<Active>>& active, const std::string& error);
    void Wake();

    void* _multi = nullptr;  // CURLM; created with the thread, touched by it only (and wakeup)
    std::mutex _mutex;
    std::vector<std::shared_ptr<WebTransfer>> _pending;  // submitted, not yet taken; under _mutex
    std::vector<std::function<void()>> _cleanups;        // left by aborts; under _mutex
    std::vector<std::weak_ptr<WebTransfer>> _live;       // submitted, for Shutdown; under _mutex
    bool _stop = false;                                  // under _mutex
    bool _shutdown = false;                              // under _mutex: submissions fail
    std::thread _thread;
};

}  // namespace qel::engine
