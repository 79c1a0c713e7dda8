// The one seeded generator of the game; the same seed gives the same run on every machine.
#pragma once

#include <cstdint>

namespace engine {

class Random {
  public:
    explicit Random(uint64_t seed = 1) { reseed(seed); }
    void reseed(uint64_t seed);
    uint64_t next();               // 64 random bits
    int range(int low, int high);  // a whole number from low to high, both included
    double unit();                 // in [0, 1)

  private:
    uint64_t state_[4] = {};
};

}  // namespace engine
