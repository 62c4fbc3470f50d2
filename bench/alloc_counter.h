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

#include <cstdint>

namespace bench {

// Allocations made through operator new since the program began, on every thread.
uint64_t Allocations();

// Whether the replacement here is the operator new in use. Its definitions are weak, so a
// second replacement elsewhere in the program wins without a link error; then nothing is
// counted, and a benchmark must say so rather than report zero.
bool AllocationCounterActive();

}  // namespace bench
