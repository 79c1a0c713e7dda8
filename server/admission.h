// What a signed request must pass before any work: it is no replay of one seen within the
// stamp's window, and neither its device nor its address has asked too often this minute. Both
// are kept in the store, so that servers sharing a database share them too.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "game_code.h"
#include "store.h"

namespace server {

struct AdmissionLimits {
    int perDevice = 120;  // requests a minute
    int perAddress = 1200;
    int64_t nonceKept = 0;  // seconds a nonce is remembered
};

class Admission {
  public:
    static constexpr int64_t kWindowSeconds = 60;

    Admission(Store& store, AdmissionLimits limits) : store_(store), limits_(limits) {}

    // Nothing when the request may go on; otherwise its refusal (401 for a replay, 429 past a
    // rate, 500 when the store failed). `device` may be "" (the social calls name none).
    std::optional<Outcome> admit(const std::string& address, const std::string& device,
                                 const std::string& nonce, int64_t now);

  private:
    Store& store_;
    AdmissionLimits limits_;
};

}  // namespace server
