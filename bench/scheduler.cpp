// One scheduler pass over 10,000 live trivial operations, beside a bare
// loop that makes one virtual call on each of 10,000 objects.

#include "core/operations/AsyncOperationBase.h"
#include "core/operations/OperationSystem.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

constexpr int kCount = 10000;

int g_steps = 0;

// Never finishes, so every pass updates all of them.
class TrivialOperation : public qel::AsyncOperationBase {
protected:
    void InternalStart() override {}
    void InternalUpdate() override {
        ++g_steps;
        benchmark::ClobberMemory();
    }
};

void BM_Scheduler_Update(benchmark::State& state) {
    qel::OperationSystem::DestroyAll();
    qel::OperationSystem::Initialize();
    std::vector<std::shared_ptr<TrivialOperation>> ops;
    ops.reserve(kCount);
    for (int i = 0; i < kCount; ++i) {
        ops.push_back(std::make_shared<TrivialOperation>());
        qel::OperationSystem::StartOperation("bench", ops.back());
    }
    qel::OperationSystem::Update();  // admission
    for (auto _ : state) {
        qel::OperationSystem::Update();
    }
    benchmark::DoNotOptimize(g_steps);
    state.SetItemsProcessed(state.iterations() * kCount);
    qel::OperationSystem::DestroyAll();
}
BENCHMARK(BM_Scheduler_Update);

class Base {
public:
    virtual ~Base() = default;
    virtual void Step() = 0;
};

// Out of line, so the loop makes a real indirect call as the scheduler does
// (the scheduler reaches each operation's step through its vtable).
class Derived : public Base {
public:
    [[gnu::noinline]] void Step() override {
        ++g_steps;
        benchmark::ClobberMemory();
    }
};

void BM_Baseline_VirtualLoop(benchmark::State& state) {
    std::vector<std::shared_ptr<Base>> objects;
    objects.reserve(kCount);
    for (int i = 0; i < kCount; ++i) objects.push_back(std::make_shared<Derived>());
    for (auto _ : state) {
        for (const auto& object : objects) object->Step();
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_Baseline_VirtualLoop);

}  // namespace

BENCHMARK_MAIN();
