/*
 * Counts requests per address and per device in one-minute windows, spots repeated nonces, and
 * saves both to the store in batches. admit() runs on the caller's thread and touches only memory
 * plus the reads it cannot avoid, while the flusher thread writes the backlog through
 * flushLocked(). Both hold mutex_, which guards the tallies, the unsaved nonces and the window
 * they belong to. What is known about a request is therefore the store's last answer plus what
 * still waits in memory, and a flush moves the second into the first.
 */
#include "admission.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "log.h"

namespace server {

namespace {

// While the store refuses the writes (a full disk), the nonces wait in memory, up to so many.
constexpr size_t kMostUnsavedNonces = 100'000;

Outcome storeFailed(const std::string& cause) {
    return GameCode::rejected(500, "the store failed: " + (cause.empty() ? "no cause" : cause));
}

}  // namespace

// The predicate is always false, so each wait ends only by its time or by a stop request. The lock
// is released while waiting, which is when admit() gets in, and held again for the flush.
Admission::Admission(AdmissionStore& store, AdmissionLimits limits,
                     std::chrono::milliseconds flushEvery)
    : store_(store), limits_(limits), flusher_([this, flushEvery](std::stop_token stop) {
          std::unique_lock lock(mutex_);
          while (!stop.stop_requested()) {
              wake_.wait_for(lock, stop, flushEvery, [] { return false; });
              if (!stop.stop_requested()) flushLocked();
          }
      }) {}

// The thread is joined before the lock is taken: it needs mutex_ to leave its wait, so joining
// with the lock held would never end.
Admission::~Admission() {
    flusher_.request_stop();
    flusher_.join();
    std::lock_guard lock(mutex_);
    flushLocked();
}

std::optional<Outcome> Admission::admit(const std::string& address, const std::string& device,
                                        const std::string& nonce, int64_t now) {
    std::lock_guard lock(mutex_);
    now_ = std::max(now_, now);
    // Rounds down to the start of the minute: 125 gives 125 - 5 = 120.
    const int64_t window = now - now % kWindowSeconds;
    if (window != window_) {
        // What was counted in the window that ended goes to the store with it.
        flushLocked();
        // Must follow the flush, which writes the tallies under the old window_.
        tallies_.clear();
        window_ = window;
    }
    // A refused request's nonce stays spent, and its count kept.
    std::string cause;
    // Nonces not yet flushed are unknown to the store, so memory is asked first.
    if (unsavedNonces_.contains(nonce)) return GameCode::rejected(401, "a replayed request");
    std::optional<bool> known;
    if (!store_.read([&] { return (known = store_.nonceKnown(nonce, now)).has_value(); }, &cause)) {
        return storeFailed(cause);
    }
    if (*known) return GameCode::rejected(401, "a replayed request");
    if (unsavedNonces_.size() >= kMostUnsavedNonces) {
        return storeFailed("the nonces of the last requests could not be written");
    }
    unsavedNonces_.emplace(nonce, now + limits_.nonceKept);

    const auto fromAddress = count("address:" + address, cause);
    if (!fromAddress) return storeFailed(cause);
    if (*fromAddress > limits_.perAddress) {
        return GameCode::rejected(429, "too many requests from this address");
    }
    if (device.empty()) return std::nullopt;
    const auto fromDevice = count("device:" + device, cause);
    if (!fromDevice) return storeFailed(cause);
    if (*fromDevice > limits_.perDevice) {
        return GameCode::rejected(429, "too many requests from this device");
    }
    return std::nullopt;
}

// The store is read once per name and window; later requests count in memory. With 30 stored, the
// first request here returns 31 and the next 32.
std::optional<int> Admission::count(const std::string& who, std::string& cause) {
    auto tally = tallies_.find(who);
    if (tally == tallies_.end()) {
        // First seen here in this window: what every server counted so far.
        std::optional<int> stored;
        if (!store_.read([&] { return (stored = store_.requests(who, window_)).has_value(); },
                         &cause)) {
            return std::nullopt;
        }
        tally = tallies_.emplace(who, Tally{*stored, 0}).first;
    }
    ++tally->second.unsaved;
    return tally->second.stored + tally->second.unsaved;
}

bool Admission::flushLocked() {
    const bool counted = std::any_of(tallies_.begin(), tallies_.end(),
                                     [](const auto& tally) { return tally.second.unsaved > 0; });
    if (unsavedNonces_.empty() && !counted) return true;
    std::vector<std::pair<Tally*, int>> totals;  // the store's count after the additions
    int servedElsewhere = 0;
    std::string cause;
    const bool saved = store_.transaction(
        [&] {
            for (const auto& [nonce, expires] : unsavedNonces_) {
                // False means the store already held the nonce, so another server wrote it after
                // admit() had looked.
                const auto fresh = store_.noteNonce(nonce, expires, now_);
                if (!fresh) return false;
                if (!*fresh) ++servedElsewhere;
            }
            for (auto& [who, tally] : tallies_) {
                if (tally.unsaved == 0) continue;
                const auto total = store_.addRequests(who, window_, tally.unsaved);
                if (!total) return false;
                totals.emplace_back(&tally, *total);
            }
            return true;
        },
        &cause);
    if (!saved) {
        log("the admission store failed: ", cause.empty() ? "no cause" : cause);
        return false;
    }
    // Memory is changed only after the transaction succeeded, so a failed flush leaves everything
    // for the next one.
    unsavedNonces_.clear();
    for (auto [tally, total] : totals) *tally = {total, 0};
    if (servedElsewhere > 0) {
        log(servedElsewhere, " replayed requests were served: another server saw them first");
    }
    return true;
}

}  // namespace server
