#include "admission.h"

namespace server {

std::optional<Outcome> Admission::admit(const std::string& address, const std::string& device,
                                        const std::string& nonce, int64_t now) {
    const int64_t window = now - now % kWindowSeconds;
    // A refusal commits too: the nonce of a refused request stays spent, and its count kept.
    std::optional<Outcome> refusal;
    auto work = [&]() -> bool {
        const auto fresh = store_.noteNonce(nonce, now + limits_.nonceKept, now);
        if (!fresh) return false;
        if (!*fresh) return refusal = GameCode::rejected(401, "a replayed request"), true;
        const auto fromAddress = store_.countRequest("address:" + address, window);
        if (!fromAddress) return false;
        if (*fromAddress > limits_.perAddress) {
            return refusal = GameCode::rejected(429, "too many requests from this address"), true;
        }
        if (device.empty()) return true;
        const auto fromDevice = store_.countRequest("device:" + device, window);
        if (!fromDevice) return false;
        if (*fromDevice > limits_.perDevice) {
            return refusal = GameCode::rejected(429, "too many requests from this device"), true;
        }
        return true;
    };
    std::string cause;
    if (store_.transaction(work, &cause)) return refusal;
    return GameCode::rejected(500, "the store failed: " + (cause.empty() ? "no cause" : cause));
}

}  // namespace server
