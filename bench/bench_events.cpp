// Raising an event: the cost of one raise with 1, 10 and 100 handlers, and the heap
// allocations it makes (a raise must make none: it only holds the current handler list).
#include <benchmark/benchmark.h>

#include <vector>

#include "alloc_counter.h"
#include "engine/events/event.h"

namespace {

struct Receiver {
    int64_t sum = 0;
    void OnValue(int v) { sum += v; }
};

void BM_EventRaise(benchmark::State& state) {
    const auto handlers = static_cast<size_t>(state.range(0));
    std::vector<Receiver> receivers(handlers);
    engine::Event<int> event;
    for (Receiver& r : receivers) event.Add<&Receiver::OnValue>(&r);

    const uint64_t before = bench::Allocations();
    for (auto _ : state) {
        event.Raise(1);
        benchmark::ClobberMemory();
    }
    const uint64_t made = bench::Allocations() - before;

    if (receivers.front().sum != static_cast<int64_t>(state.iterations()))
        state.SkipWithError("a handler was not called once per raise");
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * handlers));  // handler calls
    bench::ReportAllocations(state, "allocs/raise", made);
}
BENCHMARK(BM_EventRaise)->ArgName("handlers")->Arg(1)->Arg(10)->Arg(100);

}  // namespace
