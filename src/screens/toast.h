// A short message near the bottom of the screen: it fades in, and with a lifetime fades out and
// goes by itself. Toasts are independent of the screen that made them: several may show at once
// at the same place, the later one on top, and a toast outlives a menu that is torn down under it.
#pragma once

#include <optional>
#include <string>

#include "engine/display.h"
#include "engine/timers.h"

namespace engine {
class App;
}
namespace assets {
class Assets;
}

namespace screens {

class Toast : public engine::Group {
  public:
    static constexpr double kFadeMs = 250;
    static constexpr float kWrapWidth = 380;

    // Makes and shows a toast on the stage; with a lifetime (ms) it destroys itself that long
    // after it was made. The toast belongs to the stage: the pointer stays good until it is gone.
    static Toast* show(engine::App& app, assets::Assets& assets, std::string text,
                       std::optional<double> lifetimeMs = std::nullopt);

    Toast(engine::Stage& stage, engine::App& app);
    ~Toast() override;

    // Fades the toast out and removes it when the fade ends; later calls do nothing.
    void destroy();
    bool fadingOut() const { return fadingOut_; }
    engine::Text* text() const { return text_; }

  private:
    void build(assets::Assets& assets, std::string text);
    void fadeTo(float alpha, std::function<void(engine::DisplayObject&)> onComplete);

    engine::App& app_;
    engine::Text* text_ = nullptr;
    engine::Image* background_ = nullptr;
    int transition_ = 0;  // the fade running on the toast
    engine::TimerHandle lifetimeTimer_;
    bool fadingOut_ = false;
};

}  // namespace screens
