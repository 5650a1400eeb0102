#pragma once
// Asynchronous load of a bundle container (AssetBundle::Load*Async).
// Done in a later frame once its work is ready; reading Bundle() before
// then finishes it at once. Null when the container was refused (the
// reason is in the engine log). Main thread only.
//
// A file load reads and checks the container on the thread pool (the job);
// the loader then makes and registers the bundle on the main thread, once.
// A request that finishes after the engine shut down (or a test reset) gives
// null and registers nothing: its bundle would belong to the next run.

#include "engine/runtime/AsyncOperation.h"
#include "engine/runtime/Lifecycle.h"
#include "engine/runtime/Log.h"
#include "engine/threads/ThreadPoolJob.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace qel::engine {

class AssetBundle;

class AssetBundleCreateRequest : public AsyncOperation {
public:
    using Loader = std::function<std::shared_ptr<AssetBundle>()>;
    // The loader runs on the main thread when the request finishes, after
    // the job (if any) has run.
    explicit AssetBundleCreateRequest(Loader loader, std::shared_ptr<ThreadPoolJob> job = nullptr)
        : _loader(std::move(loader)), _job(std::move(job)), _run(Lifecycle::Run()) {}

    const std::shared_ptr<AssetBundle>& Bundle() {
        Finish();
        return _bundle;
    }

private:
    bool IsReady() override { return !_job || _run != Lifecycle::Run() || _job->Poll(); }
    void OnFinish() override {
        if (_run != Lifecycle::Run()) {
            Log::Warning("Bundle load dropped: it was made before the engine shut down");
        } else {
            if (_job) _job->Complete();  // waits for a worker, or does the read here
            _bundle = _loader();
        }
        _loader = nullptr;  // drops what the loader captured (bytes, stream, the read container)
        _job.reset();
    }

    Loader _loader;
    std::shared_ptr<ThreadPoolJob> _job;   // the off-thread read, null for loads done at finish
    std::shared_ptr<AssetBundle> _bundle;  // written by OnFinish
    uint32_t _run;                         // the engine run the request was made in
};

}  // namespace qel::engine
