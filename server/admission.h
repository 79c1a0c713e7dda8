// What a signed request must pass before any work: it is no replay of one seen within the
// stamp's window, and neither its device nor its address has asked too often this minute.
//
// Both are kept in the admission store, so that servers sharing a database share them, but a
// write for every request would cost more than the request: this server tallies in memory and
// writes what it saw to the store about once a second (and when it stops). Within one server
// the limits and the replays hold exactly, across restarts too; between servers, what the other
// one saw in its last second is not known yet, and a crash forgets the last second's.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>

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

    // Writes to the store every `flushEvery` from a thread of its own until destroyed.
    Admission(AdmissionStore& store, AdmissionLimits limits,
              std::chrono::milliseconds flushEvery = std::chrono::seconds(1));
    // Writes what is left.
    ~Admission();
    Admission(const Admission&) = delete;
    Admission& operator=(const Admission&) = delete;

    // Nothing when the request may go on; otherwise its refusal (401 for a replay, 429 past a
    // rate, 500 when the store failed). `device` may be "" (the social calls name none).
    std::optional<Outcome> admit(const std::string& address, const std::string& device,
                                 const std::string& nonce, int64_t now);

  private:
    // The requests of one device or address in the current window.
    struct Tally {
        int stored = 0;   // in the store at the last look, from every server
        int unsaved = 0;  // seen here since
    };

    // One more request of `who`: its count in the window so far, or nothing when the store
    // failed (`cause` says why).
    std::optional<int> count(const std::string& who, std::string& cause);
    // Writes what was seen since the last time; false when the store failed (it is kept for
    // the next time).
    bool flushLocked();

    AdmissionStore& store_;
    const AdmissionLimits limits_;
    std::mutex mutex_;  // guards what follows
    int64_t window_ = -1;
    int64_t now_ = 0;                                         // the time of the latest request
    std::unordered_map<std::string, Tally> tallies_;          // of window_
    std::unordered_map<std::string, int64_t> unsavedNonces_;  // nonce -> until when it is kept
    std::condition_variable_any wake_;  // the flusher waits on it for its time or its stop
    std::jthread flusher_;              // last: it stops and goes before the rest
};

}  // namespace server
