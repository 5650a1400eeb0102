/*
 * Gives tests two operations on top of AsyncOperationBase: one ends after a set number of updates
 * and logs its calls, the other has empty hooks and so sets no status of its own.
 */
#pragma once
// Small operation kinds for scheduler tests.

#include "core/operations/AsyncOperationBase.h"

#include <functional>
#include <string>
#include <vector>

namespace qel::test {

// Finishes after a given number of updates; records what happened to it.
class CountdownOperation : public AsyncOperationBase {
public:
    // An updatesToFinish of 1, 0 or less ends in the first update, since the count is lowered
    // before it is compared. The trace is borrowed and must outlive the operation.
    explicit CountdownOperation(int updatesToFinish, bool succeed = true, std::vector<std::string>* trace = nullptr,
                                std::string tag = {})
        : _left(updatesToFinish), _succeed(succeed), _trace(trace), _tag(std::move(tag)) {}

    int Starts = 0;
    int Updates = 0;
    int Aborts = 0;
    std::function<void()> OnStep;  // runs inside each update (to throw, start others, ...)
    bool SupportsWait = true;

    std::string ClassName() const override { return "CountdownOperation"; }

protected:
    void InternalStart() override {
        ++Starts;
        if (_trace) _trace->push_back("start " + _tag);
    }
    void InternalUpdate() override {
        ++Updates;
        if (_trace) _trace->push_back("update " + _tag);
        // Runs before the count is lowered, so a step that throws leaves the count unchanged.
        if (OnStep) OnStep();
        if (--_left <= 0) {
            SetStatus(_succeed ? EOperationStatus::Succeeded : EOperationStatus::Failed);
            if (!_succeed) SetError("countdown failed");
        }
    }
    void InternalAbort() override { ++Aborts; }
    void InternalWaitForAsyncComplete() override {
        // Switched off, the wait goes to the base class, as in a kind that does not override it.
        if (!SupportsWait) {
            AsyncOperationBase::InternalWaitForAsyncComplete();
            return;
        }
        while (!ExecuteWhileDone()) {}
    }

private:
    int _left;
    bool _succeed;
    std::vector<std::string>* _trace;
    std::string _tag;
};

// A kind without synchronous completion.
class NoWaitOperation : public AsyncOperationBase {
protected:
    void InternalStart() override {}
    void InternalUpdate() override {}
};

}  // namespace qel::test
