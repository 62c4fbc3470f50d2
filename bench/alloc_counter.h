// Counts the benchmark program's heap allocations, for benchmarks that promise a steady state
// makes none.
//
// alloc_counter.cpp replaces the global operator new and delete (every form) for the whole
// tovi_bench program; it is the one file that does, and every benchmark that counts reads
// the count here:
//
//   uint64_t before = bench::Allocations();
//   scene.Frame(FRAME);
//   uint64_t made = bench::Allocations() - before;
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>

namespace bench {

// Allocations made through operator new since the program began, on every thread.
uint64_t Allocations();

// Whether the replacement here is the operator new in use. Its definitions are weak, so a
// second replacement elsewhere in the program wins without a link error; then nothing is
// counted, and a benchmark must say so rather than report zero.
bool AllocationCounterActive();

// Reports `made` allocations as the counter `name`, averaged per iteration, or says that
// nothing could be counted. With `steady`, an allocation is also flagged in the label: the
// benchmark promised none.
inline void ReportAllocations(benchmark::State& state, const char* name, uint64_t made, bool steady = false) {
    if (!AllocationCounterActive()) {
        state.SetLabel("allocation counter inactive");
        return;
    }
    state.counters[name] = benchmark::Counter(static_cast<double>(made), benchmark::Counter::kAvgIterations);
    if (steady && made != 0) state.SetLabel("a steady frame allocates");
}

}  // namespace bench
