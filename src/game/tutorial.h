// The first-run tutorial in a run. One card blocks: "tap and aim", before the first launch, high
// on the screen so that the rock settling on the launcher and the stem stay in view below it,
// over a cover that takes every touch (the stem waits for it); OK closes it, Skip closes it and
// ends the tutorial. Everything else is a hint that holds
// nothing: "release to launch" over the play while the stem is dragged, and the flight's cards,
// small near the top of the screen for a few seconds each, one at a time, while the run goes on.
// A card is decoded only when its moment comes, and let go of once it has gone.
#pragma once

#include <array>
#include <memory>

#include "engine/display.h"
#include "engine/focus_ring.h"
#include "engine/timers.h"
#include "shell/tutorial_progress.h"

namespace engine {
class App;
}
namespace assets {
class Assets;
}

namespace game {

enum class TutorialCard {
    tapAndAim,        // aiming begins (blocking)
    thePowerOf,       // the upgrade screen's, never reached in a run
    releaseToLaunch,  // the stem is dragged
    tapTheScreen,     // just after the launch: the booster
    mushroom,         // the first time each comes into view
    mud,
    leafPoint,
    meteor,
    energyWillBe,  // the first boost
};
inline constexpr int kTutorialCards = 9;

// The card's display name, the name of its animation in the catalogue.
const char* tutorialCardName(TutorialCard card);

// One for the whole game, kept in the records: a card seen in one run is not shown in the next.
using TutorialProgress = shell::TutorialProgress;

class Tutorial {
  public:
    // How long a flight hint stays, fades included.
    static constexpr double kHintMs = 3000, kFadeMs = 250;
    // A hint comes up this long after its moment: its picture decodes meanwhile on the worker,
    // and the moment is the same in every replay of the run.
    static constexpr double kHintDelayMs = 200;
    // The card comes up a moment after aiming begins, so that its pictures reach the screen in
    // another frame than the run's own; aiming waits for it meanwhile.
    static constexpr double kCardDelayMs = 100;

    // The cards go in a group of their own at the front of `screen`.
    Tutorial(engine::App& app, assets::Assets& assets, TutorialProgress& progress,
             engine::Group& screen);
    ~Tutorial();
    Tutorial(const Tutorial&) = delete;
    Tutorial& operator=(const Tutorial&) = delete;

    // Whether the card's moment still matters: the tutorial is on and the card not seen yet.
    bool wants(TutorialCard card) const;
    // The card's moment has come: the blocking card shows now; a hint a moment later, once no
    // other hint is up.
    void reach(TutorialCard card);
    // The stem was let go: "release to launch" goes.
    void endHint();
    // The run paused (its dialog up) or over: nothing comes up, goes or ages meanwhile, and a hint
    // up is hidden under the dialog; resume() carries on where it stopped.
    void pause();
    void resume();
    bool blocking() const { return card_ != nullptr || cardDueAt_ >= 0; }
    // The blocking card up, or nullptr.
    const char* showing() const;
    // The hint up (and shown: not while paused), or nullptr.
    const char* hinting() const;

  private:
    struct Hint {
        engine::Group* group = nullptr;
        TutorialCard card = TutorialCard::tapAndAim;
        double shownAt = 0;
        bool timed = false;  // a flight hint, which goes by itself
    };
    void showCard();
    void closeCard();
    void onOk();
    void onSkip();
    void frame();
    void showHint(TutorialCard card);
    void removeHint();
    void listen();
    // The card's animation and its caption under it; gives the caption.
    engine::Image* picture(engine::Group& group, TutorialCard card, float x, float y,
                           float captionY, float scale);
    engine::DisplayObject* button(engine::Group& card, const char* frame, const char* name, float x,
                                  float y, void (Tutorial::*onTap)());

    engine::App& app_;
    assets::Assets& assets_;
    TutorialProgress& progress_;
    engine::Group* layer_ = nullptr;
    engine::Group* card_ = nullptr;            // the blocking card up
    std::unique_ptr<engine::FocusRing> ring_;  // the card's OK and Skip, for the keys
    double cardDueAt_ = -1;                    // when the card is to come up, while it waits
    engine::Subscription relayout_;            // of the card's cover
    Hint hint_;
    // Hints whose moment came, in order, with the time each may come up.
    struct Waiting {
        TutorialCard card = TutorialCard::tapAndAim;
        double dueAt = 0;
    };
    std::array<Waiting, kTutorialCards> waiting_{};
    int waitingCount_ = 0;
    double pausedAt_ = -1;  // while the run is paused
    engine::Subscription frames_;
};

}  // namespace game
