#pragma once
// Task<T>: the coroutine type of the system's asynchronous methods.
//
// A task starts at once (eager) and runs on the main thread until its first
// co_await of an unfinished operation; it resumes after a scheduler pass.
// Other coroutines may `co_await` a task, several at once; the caller may
// poll IsDone() and read Result(). An exception escaping the coroutine
// faults the task: Result() and co_await rethrow it.
//
// Lifetime: the coroutine frame is shared between the Task object and the
// running coroutine. Dropping the Task while the coroutine is suspended
// does not destroy the frame (an operation still holds its continuation);
// the frame frees itself when it finishes.

#include <coroutine>
#include <exception>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <vector>

namespace qel {

namespace detail {

struct TaskPromiseBase {
    // Coroutines awaiting this task, in the order they began to wait; all
    // of them resume when it ends.
    std::coroutine_handle<> continuation;
    std::vector<std::coroutine_handle<>> moreContinuations;
    std::exception_ptr exception;
    bool done = false;
    bool detached = false;  // the Task object is gone; the frame frees itself

    std::suspend_never initial_suspend() noexcept { return {}; }
    void unhandled_exception() noexcept { exception = std::current_exception(); }

    struct FinalAwaiter {
        bool await_ready() noexcept { return false; }
        template <typename Promise>
        std::coroutine_handle<> await_suspend(std::coroutine_handle<Promise> handle) noexcept {
            auto& promise = handle.promise();
            promise.done = true;
            auto continuation = promise.continuation;
            auto more = std::move(promise.moreContinuations);
            if (promise.detached) handle.destroy();
            if (more.empty()) return continuation ? continuation : std::noop_coroutine();
            // The frame is not touched again: an awaiter may free it when it resumes.
            continuation.resume();
            for (size_t i = 0; i + 1 < more.size(); ++i) more[i].resume();
            return more.back();
        }
        void await_resume() noexcept {}
    };
    FinalAwaiter final_suspend() noexcept { return {}; }
};

template <typename T>
struct TaskPromise : TaskPromiseBase {
    std::optional<T> value;
    template <typename U>
    void return_value(U&& v) {
        value.emplace(std::forward<U>(v));
    }
};

template <>
struct TaskPromise<void> : TaskPromiseBase {
    void return_void() {}
};

}  // namespace detail

template <typename T = void>
class [[nodiscard]] Task {
public:
    struct promise_type : detail::TaskPromise<T> {
        Task get_return_object() { return Task(std::coroutine_handle<promise_type>::from_promise(*this)); }
    };
    using Handle = std::coroutine_handle<promise_type>;

    Task() = default;
    Task(Task&& other) noexcept : _handle(std::exchange(other._handle, {})) {}
    Task& operator=(Task&& other) noexcept {
        if (this != &other) {
            Release();
            _handle = std::exchange(other._handle, {});
        }
        return *this;
    }
    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;
    ~Task() { Release(); }

    // --- State ---
    bool Valid() const { return static_cast<bool>(_handle); }
    bool IsDone() const { return _handle && _handle.promise().done; }
    bool IsFaulted() const { return IsDone() && _handle.promise().exception != nullptr; }

    // The result of a finished task; rethrows the exception of a faulted one.
    decltype(auto) Result() const {
        if (!IsDone()) throw std::logic_error("Task is not completed !");
        if (_handle.promise().exception) std::rethrow_exception(_handle.promise().exception);
        if constexpr (!std::is_void_v<T>) return static_cast<const T&>(*_handle.promise().value);
    }

    // --- Awaiting from another coroutine ---
    // Through a small awaiter over the shared frame, so a task can be awaited
    // where only a reference to it is at hand (a call returning `const Task&`);
    // the compiler copies the awaiter, never the task.
    class Awaiter {
    public:
        explicit Awaiter(Handle handle) : _handle(handle) {}
        bool await_ready() const noexcept { return _handle.promise().done; }
        void await_suspend(std::coroutine_handle<> continuation) const {
            auto& promise = _handle.promise();
            if (!promise.continuation) promise.continuation = continuation;
            else promise.moreContinuations.push_back(continuation);
        }
        // A copy: `const auto& x = co_await Make();` must not refer into a task
        // that dies at the end of the statement.
        T await_resume() const {
            auto& promise = _handle.promise();
            if (promise.exception) std::rethrow_exception(promise.exception);
            if constexpr (!std::is_void_v<T>) return static_cast<const T&>(*promise.value);
        }

    private:
        Handle _handle;
    };
    Awaiter operator co_await() const noexcept { return Awaiter(_handle); }

private:
    explicit Task(Handle handle) : _handle(handle) {}
    void Release() {
        if (!_handle) return;
        if (_handle.promise().done) _handle.destroy();
        else _handle.promise().detached = true;
        _handle = {};
    }

    Handle _handle;  // shared with the running coroutine (see above)
};

}  // namespace qel
