/*
 * Connects the game's run counting to an owned AdNetwork: init() registers cbListener and caches
 * both locations, later calls show them. Nothing about the settings is kept here, so a change to
 * them takes effect at the next call.
 */
#include "online/cb_lib.h"

#include <iostream>

#include "shell/context.h"

namespace online {

cbLib::cbLib(shell::ProcessSettings& settings, std::unique_ptr<AdNetwork> network)
    : settings_(settings), network_(std::move(network)) {}

cbLib::~cbLib() = default;

bool cbLib::enabled() const {
    return !settings_.adNetworkAppId.empty() && !settings_.adNetworkAppSignature.empty();
}

void cbLib::init() {
    if (!enabled()) return;
    network_->init(settings_.adNetworkAppId, settings_.adNetworkAppSignature,
                   [this](const AdEvent& event) { cbListener(event); });
    network_->cache(kInterstitial);
    network_->cache(kMoreApps);
}

void cbLib::showInterstitial() {
    if (!enabled()) return;
    network_->show(kInterstitial);
    settings_.playCounter = 1;
}

void cbLib::countRun(RunEnd end) {
    // The increment comes before the test and happens for abandoned runs too. While the settings
    // are empty, showInterstitial returns before its reset and the count goes on growing.
    if (++settings_.playCounter >= 3 && end == RunEnd::finished) showInterstitial();
}

void cbLib::showMoreApps() {
    if (!enabled()) return;
    network_->show(kMoreApps);
}

void cbLib::cbListener(const AdEvent& event) {
    for (const auto& [name, value] : event.members) std::cout << name << "=" << value << "\n";
    std::cout.flush();
}

void cbLib::onResume() {
    network_->restart(settings_.adNetworkAppId, settings_.adNetworkAppSignature);
}

}  // namespace online
