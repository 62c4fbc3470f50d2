// The global random generator: seedable, the same sequence on every machine.
//
// A small PCG32 rather than std::mt19937 + distributions, whose results differ between
// standard libraries; a seeded run must replay the same everywhere.
#pragma once

#include <cstdint>

namespace engine::Random {

void Seed(uint64_t seed);
// Integer in [minInclusive, maxExclusive); minInclusive when the range is empty.
int Range(int minInclusive, int maxExclusive);
// Float in [minInclusive, maxInclusive].
float Range(float minInclusive, float maxInclusive);
// Float in [0, 1].
float Value();
uint32_t Next();

}  // namespace engine::Random
