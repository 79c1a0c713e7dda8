// The pause dialog, which becomes the results dialog when the run ends: Resume (in a pause) or
// Share (in the results), Restart and Quit, over the run's score. Each button has its own
// listener; what a button does is the owner's.
#pragma once

#include <functional>
#include <string_view>

#include "engine/display.h"
#include "engine/timers.h"

namespace engine {
class FocusRing;
}

namespace assets {
class BitmapText;
}

namespace game {

class RunArt;

class PauseDialog {
  public:
    struct Hooks {
        // Without onShare the results have no Share button.
        std::function<void()> onResume, onRestart, onQuit, onShare;
    };
    // Built hidden, at the back of `layer`.
    PauseDialog(RunArt& art, engine::Group& layer, float visibleWidth, float visibleHeight,
                Hooks hooks);
    ~PauseDialog();
    PauseDialog(const PauseDialog&) = delete;
    PauseDialog& operator=(const PauseDialog&) = delete;

    bool visible() const { return group_->visible(); }
    void showPause();
    void showResults();
    void hide();
    void showScore(std::string_view text);
    // Resume, Restart, Quit and Share, in that order: the keys start on Resume in a pause and on
    // Restart in the results.
    void addControlsTo(engine::FocusRing& ring);

  private:
    engine::Image* button(const char* frame, const char* name, float x, float y,
                          std::function<void()> onTap);

    RunArt& art_;
    engine::Group* group_ = nullptr;
    engine::Image* resume_ = nullptr;
    engine::Image* share_ = nullptr;
    engine::Image* restart_ = nullptr;
    engine::Image* quit_ = nullptr;
    bool shareOffered_ = false;
    assets::BitmapText* scoreText_ = nullptr;
    engine::Subscription relayout_;
};

}  // namespace game
