// Interstitial advertisements between runs, at the locations "interstitial" and "moreApps".
// Off while either ad setting (`adNetworkAppId`, `adNetworkAppSignature`) is empty.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace shell {
struct ProcessSettings;
}

namespace online {

// An event of the ad network: named members in the order the network gives them.
struct AdEvent {
    std::vector<std::pair<std::string, std::string>> members;
};
using AdListener = std::function<void(const AdEvent&)>;

// What an ad network client offers; events arrive later on the event thread.
class AdNetwork {
  public:
    virtual ~AdNetwork() = default;
    virtual void init(std::string_view appId, std::string_view signature, AdListener listener) = 0;
    virtual void cache(std::string_view location) = 0;  // load ahead
    virtual void show(std::string_view location) = 0;   // shows nothing when not ready
    virtual void restart(std::string_view appId, std::string_view signature) = 0;  // on resume
};

// How a run ended, for the advertisement cadence.
enum class RunEnd {
    finished,   // the rock came to rest
    abandoned,  // restarted from the pause dialog
};

class cbLib {
  public:
    static constexpr std::string_view kInterstitial = "interstitial";
    static constexpr std::string_view kMoreApps = "moreApps";

    // The settings are read at each call; showInterstitial sets `playCounter`.
    cbLib(shell::ProcessSettings& settings, std::unique_ptr<AdNetwork> network);
    ~cbLib();

    bool enabled() const;  // both ad settings set
    // With both settings set: starts the network with `cbListener` and caches both locations.
    void init();
    // With both settings set: shows "interstitial" and sets `playCounter` to 1.
    void showInterstitial();
    // The cadence: every run counts towards the next advertisement (`playCounter`); a finished
    // run that brings the count to 3 or more shows one, an abandoned run never does.
    void countRun(RunEnd end);
    void showMoreApps();
    // Prints each member of the event as one line "name=value".
    void cbListener(const AdEvent& event);
    // The application came back to the foreground: the network starts again with the settings
    // (also when they are empty). Call it on every resume from construction on.
    void onResume();

    AdNetwork& network() { return *network_; }

  private:
    shell::ProcessSettings& settings_;
    std::unique_ptr<AdNetwork> network_;
};

}  // namespace online
