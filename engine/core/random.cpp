/*
 * One 64-bit state feeds both the integer and the float draws, so an extra draw of either kind
 * shifts all later results.
 */
#include "engine/core/random.h"

namespace engine::Random {

namespace {
uint64_t g_state = 0x853c49e6748fea9bULL;
constexpr uint64_t INCREMENT = 0xda3e39cb94b95bdbULL;
}  // namespace

void Seed(uint64_t seed) {
    g_state = 0;
    Next();
    g_state += seed;
    Next();
}

uint32_t Next() {
    uint64_t old = g_state;
    g_state = old * 6364136223846793005ULL + INCREMENT;
    uint32_t xorshifted = static_cast<uint32_t>(((old >> 18u) ^ old) >> 27u);
    uint32_t rot = static_cast<uint32_t>(old >> 59u);
    // The mask keeps the left shift below 32 when rot is 0.
    return (xorshifted >> rot) | (xorshifted << ((-rot) & 31));
}

int Range(int minInclusive, int maxExclusive) {
    if (maxExclusive <= minInclusive) return minInclusive;
    uint32_t span = static_cast<uint32_t>(maxExclusive - minInclusive);
    // Rejection keeps the result unbiased for spans that do not divide 2^32.
    uint32_t limit = UINT32_MAX - UINT32_MAX % span;
    uint32_t r;
    // With a span of 10 the limit is 4294967290, so the top six raw values are redrawn.
    do r = Next();
    while (r >= limit);
    return minInclusive + static_cast<int>(r % span);
}

// A float holds 24 bits exactly, so the largest result is just below 1.
float Value() { return static_cast<float>(Next() >> 8) / static_cast<float>(1u << 24); }

float Range(float minInclusive, float maxInclusive) {
    return minInclusive + (maxInclusive - minInclusive) * Value();
}

}  // namespace engine::Random
