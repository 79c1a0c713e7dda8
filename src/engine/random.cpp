// xoshiro256** (Blackman and Vigna), seeded through splitmix64 so that any seed, 0 included,
// gives a well-mixed state.
#include "engine/random.h"

#include <bit>
#include <utility>

namespace engine {

namespace {

uint64_t splitmix64(uint64_t& x) {
    uint64_t z = (x += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

}  // namespace

void Random::reseed(uint64_t seed) {
    for (uint64_t& word : state_) word = splitmix64(seed);
}

uint64_t Random::next() {
    uint64_t* s = state_;
    const uint64_t result = std::rotl(s[1] * 5, 7) * 9;
    const uint64_t t = s[1] << 17;
    s[2] ^= s[0];
    s[3] ^= s[1];
    s[1] ^= s[2];
    s[0] ^= s[3];
    s[2] ^= t;
    s[3] = std::rotl(s[3], 45);
    return result;
}

int Random::range(int low, int high) {
    if (high < low) std::swap(low, high);
    const uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(high) - low) + 1;
    // Drop the few values at the bottom that would make some results one draw more likely.
    const uint64_t reject = (0 - span) % span;  // 2^64 mod span
    uint64_t r = next();
    while (r < reject) r = next();
    return static_cast<int>(static_cast<int64_t>(low) + static_cast<int64_t>(r % span));
}

double Random::unit() {
    return static_cast<double>(next() >> 11) * 0x1.0p-53;
}

}  // namespace engine
