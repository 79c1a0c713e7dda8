// How far the player is through the tutorial. The preferences say whether it is on (their
// `tutorial` goes to the cloud with them); which cards were shown is a local record of its own
// ("seen"), stored each time a card is added, so a player who quits early is not shown a card
// twice. Seeing the last card, or skipping, turns the tutorial off; replaying turns it on with
// every card unseen.
#pragma once

#include <array>
#include <string_view>

#include "shell/records.h"

namespace shell {

class Preferences;
class Storage;

inline constexpr const char* kSeenCardsFile = "seen";

// Every card of the tutorial, by the name of its animation.
inline constexpr std::array<std::string_view, 9> kTutorialCards = {
    "tutorialTapAndAim",    "tutorialThePowerOf", "tutorialReleaseToLaunch",
    "tutorialTapTheScreen", "tutorialMushroom",   "tutorialMud",
    "tutorialLeafpoint",    "tutorialMeteor",     "tutorialEnergyWillBe",
};

class TutorialProgress {
  public:
    TutorialProgress(Storage& storage, Preferences& preferences);

    bool on() const;
    bool seen(std::string_view card) const;
    // The card's moment matters: the tutorial is on and the card was not shown yet.
    bool wants(std::string_view card) const { return on() && !seen(card); }
    // Marks the card shown and stores the record; the last one ends the tutorial.
    void see(std::string_view card);
    // The tutorial is over for good, whatever was seen.
    void skip();
    // The tutorial on again, every card unseen; both stored at once.
    void replay();

  private:
    void setOn(bool on);

    Storage& storage_;
    Preferences& preferences_;
    Record cards_;
};

}  // namespace shell
