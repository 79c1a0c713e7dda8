// The first-run tutorial: nine cards, each shown once at its first moment in any run, for as long
// as the preferences say the player has not been through it. A blocking card is its animation,
// its caption and two buttons over a cover that takes every touch: OK closes it, Skip closes it
// and ends the tutorial. "release to launch" is only a hint over the play, since lifting the
// finger is the launch. The tutorial ends, and is stored as ended, once all nine have been seen.
#pragma once

#include <array>
#include <bitset>
#include <functional>
#include <memory>

#include "engine/display.h"
#include "engine/focus_ring.h"
#include "engine/timers.h"

namespace engine {
class App;
}
namespace assets {
class Assets;
}
namespace shell {
class Preferences;
}

namespace game {

enum class TutorialCard {
    tapAndAim,        // aiming begins
    thePowerOf,       // aiming begins, after the first
    releaseToLaunch,  // the stem is dragged (a hint)
    tapTheScreen,     // just after the launch: the booster
    mushroom,         // the first time each comes into view
    mud,
    leafPoint,
    meteor,
    energyWillBe,  // the gauge runs empty
};
inline constexpr int kTutorialCards = 9;

// The card's display name, the name of its animation in the catalogue.
const char* tutorialCardName(TutorialCard card);

// The cards the player has been shown since the game started; one for the whole game, handed to
// every run, so that a card seen in one run is not shown in the next.
class TutorialProgress {
  public:
    bool seen(TutorialCard card) const { return seen_.test(static_cast<size_t>(card)); }
    void see(TutorialCard card) { seen_.set(static_cast<size_t>(card)); }
    bool allSeen() const { return seen_.all(); }

  private:
    std::bitset<kTutorialCards> seen_;
};

class Tutorial {
  public:
    struct Hooks {
        std::function<void()> onHold;     // a blocking card came up over the play
        std::function<void()> onRelease;  // the last blocking card went
    };
    // The cards go in a group of their own at the front of `screen`.
    Tutorial(engine::App& app, assets::Assets& assets, shell::Preferences& preferences,
             TutorialProgress& progress, engine::Group& screen, Hooks hooks);
    ~Tutorial();
    Tutorial(const Tutorial&) = delete;
    Tutorial& operator=(const Tutorial&) = delete;

    // Whether the card's moment still matters: the tutorial is on and the card not seen yet.
    bool wants(TutorialCard card) const;
    // The card's moment has come: it shows now, or once the blocking cards before it are closed.
    void reach(TutorialCard card);
    // The stem was let go: the hint goes.
    void endHint();
    bool blocking() const { return card_ != nullptr; }
    // The blocking card up, or nullptr.
    const char* showing() const;

  private:
    void show(TutorialCard card);
    void closeCard();
    void onOk();
    void onSkip();
    void finish();
    // The card's animation and its caption under it.
    void picture(engine::Group& group, TutorialCard card, float y, float captionY, float scale = 1);
    engine::DisplayObject* button(engine::Group& card, const char* frame, const char* name, float x,
                                  float y, void (Tutorial::*onTap)());
    bool on() const;

    engine::App& app_;
    assets::Assets& assets_;
    shell::Preferences& preferences_;
    TutorialProgress& progress_;
    Hooks hooks_;
    engine::Group* layer_ = nullptr;
    engine::Group* card_ = nullptr;            // the blocking card up
    std::unique_ptr<engine::FocusRing> ring_;  // the card's OK and Skip, for the keys
    engine::Subscription relayout_;            // of the card's cover
    TutorialCard cardShown_ = TutorialCard::tapAndAim;
    engine::Group* hint_ = nullptr;
    // Blocking cards whose moment came while another was up, first come first.
    std::array<TutorialCard, kTutorialCards> waiting_{};
    int waitingCount_ = 0;
};

}  // namespace game
