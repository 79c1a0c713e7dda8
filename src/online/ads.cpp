/*
 * Decides when advertisements appear and passes the work to the AdNetwork it owns. init() starts
 * the network and caches both locations, the show calls ask for one, and the events that come back
 * are printed. The run counter lives in the shared settings, not here.
 */
#include "online/ads.h"

#include <iostream>

#include "shell/context.h"

namespace online {

Ads::Ads(shell::ProcessSettings& settings, std::unique_ptr<AdNetwork> network)
    : settings_(settings), network_(std::move(network)) {}

Ads::~Ads() = default;

bool Ads::enabled() const {
    return !settings_.adNetworkAppId.empty() && !settings_.adNetworkAppSignature.empty();
}

void Ads::init() {
    if (!enabled()) return;
    network_->init(settings_.adNetworkAppId, settings_.adNetworkAppSignature,
                   [this](const AdEvent& event) { onNetworkEvent(event); });
    network_->cache(kInterstitial);
    network_->cache(kMoreApps);
}

void Ads::showInterstitial() {
    if (!enabled()) return;
    network_->show(kInterstitial);
    settings_.playCounter = 1;
}

void Ads::countRun(RunEnd end) {
    // Each run counts, however it ended. From 1 after a show, two runs bring it to 3; if that run
    // was abandoned, the next finished one shows.
    if (++settings_.playCounter >= 3 && end == RunEnd::finished) showInterstitial();
}

void Ads::showMoreApps() {
    if (!enabled()) return;
    network_->show(kMoreApps);
}

void Ads::onNetworkEvent(const AdEvent& event) {
    for (const auto& [name, value] : event.members) std::cout << name << "=" << value << "\n";
    std::cout.flush();
}

void Ads::onResume() {
    network_->restart(settings_.adNetworkAppId, settings_.adNetworkAppSignature);
}

}  // namespace online
