/*
 * Pins the engine's random generator to known output and checks the bounds and spread of the
 * values derived from it. Raw 64-bit draws come first, then the integer ranges and unit doubles.
 * Generators are built from constant seeds, so the statistical checks see the same draws on each
 * run.
 */
#include "engine/random.h"

#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cstdint>

namespace engine {
namespace {

TEST(Random, KnownSequencesPerSeed) {
    // xoshiro256** over a splitmix64-filled state, computed independently.
    struct Case {
        uint64_t seed;
        std::array<uint64_t, 3> first;
    };
    const Case cases[] = {
        {0, {0x99ec5f36cb75f2b4ULL, 0xbf6e1f784956452aULL, 0x1a5f849d4933e6e0ULL}},
        {1, {0xb3f2af6d0fc710c5ULL, 0x853b559647364ceaULL, 0x92f89756082a4514ULL}},
        {42, {0x15780b2e0c2ec716ULL, 0x6104d9866d113a7eULL, 0xae17533239e499a1ULL}},
    };
    for (const Case& c : cases) {
        Random random(c.seed);
        for (uint64_t expected : c.first) EXPECT_EQ(random.next(), expected) << c.seed;
    }
    Random random(0);  // unit() takes the top 53 bits
    // Dropping the low 11 of 64 bits leaves 53, which a double holds exactly, and the divisor is
    // 2^53, so exact equality is fair here.
    EXPECT_EQ(random.unit(), static_cast<double>(0x99ec5f36cb75f2b4ULL >> 11) / 9007199254740992.0);
}

TEST(Random, ReseedStartsTheSameSequenceAgain) {
    Random random(7);
    const uint64_t first = random.next();
    // Moves the state further on, so that only a full reset by reseed() can bring the first value
    // back.
    random.next();
    random.reseed(7);
    EXPECT_EQ(random.next(), first);
}

TEST(Random, RangeIncludesBothEndsAndStaysInside) {
    struct Case {
        int low, high;
    };
    const Case cases[] = {{1, 6}, {-3, 3}, {0, 1}, {5, 5}, {-10, -8}};
    Random random(3);
    for (const Case& c : cases) {
        bool sawLow = false, sawHigh = false;
        for (int i = 0; i < 2000; ++i) {
            const int v = random.range(c.low, c.high);
            ASSERT_GE(v, c.low);
            ASSERT_LE(v, c.high);
            sawLow |= v == c.low;
            sawHigh |= v == c.high;
        }
        EXPECT_TRUE(sawLow && sawHigh) << c.low << ".." << c.high;
    }
}

TEST(Random, RangeOverTheWholeIntSpanAndReversedBounds) {
    Random random(11);
    for (int i = 0; i < 1000; ++i) {
        // Any int is a valid result, so there is no bound to assert.
        const int v = random.range(INT_MIN, INT_MAX);  // span 2^32: must not overflow
        (void)v;
        // Bounds given high first must mean the same range as 1 to 10.
        const int r = random.range(10, 1);
        ASSERT_GE(r, 1);
        ASSERT_LE(r, 10);
    }
}

TEST(Random, RangeIsEvenlySpread) {
    Random random(5);
    std::array<int, 6> counts{};
    const int draws = 60000;
    for (int i = 0; i < draws; ++i) ++counts[random.range(1, 6) - 1];
    // 10000 draws are expected per face with a tolerance of 500; the standard deviation is only
    // about 91.
    for (int n : counts) EXPECT_NEAR(n, draws / 6, draws / 6 / 20);  // within 5%
}

TEST(Random, UnitIsInHalfOpenRangeWithAnEvenMean) {
    Random random(9);
    double sum = 0;
    const int draws = 100000;
    for (int i = 0; i < draws; ++i) {
        const double u = random.unit();
        ASSERT_GE(u, 0.0);
        ASSERT_LT(u, 1.0);
        sum += u;
    }
    EXPECT_NEAR(sum / draws, 0.5, 0.01);
}

}  // namespace
}  // namespace engine
