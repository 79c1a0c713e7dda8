// Where every outside event enters the game: the window's events (mouse, fingers, keys, a game
// controller, size, focus, minimising), the automation script's and what tests inject. It turns
// them into touches and keys for the alerts or the game, re-lays out the view when the window's
// size changes, and tells the lifecycle listeners when the window loses or regains the focus and
// when it is hidden or shown again.
#pragma once

#include <SDL.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/geometry.h"
#include "engine/input.h"
#include "engine/timers.h"

namespace engine {

class App;
class Automation;
struct ScriptEvent;

// The application going to the background and coming back. On a desktop: the window losing and
// regaining the focus (suspend, resume), and being minimised or hidden and shown again (hide,
// show). A minimised window has usually lost the focus too: both are told.
enum class Lifecycle { suspend, resume, hide, show };

class EventRouter {
  public:
    EventRouter(App& app, Automation& automation);
    EventRouter(const EventRouter&) = delete;
    EventRouter& operator=(const EventRouter&) = delete;

    // Drains the window's queue (frame step 2).
    void pollWindow();
    void play(const ScriptEvent& event);

    void touch(int id, TouchPhase phase, float x, float y);
    // By the key's SDL name, as the window and the script give it.
    void key(std::string_view sdlName, KeyPhase phase);
    // A game controller's button or stick by SDL's name of it ("a", "start", "dpup", "leftx",
    // "lefty"), from the controller that plays or from the script. Buttons stand for keys
    // (controllerKeyName); the left stick pushed past half way holds the arrow key of its way.
    void controllerButton(std::string_view button, KeyPhase phase);
    void controllerAxis(std::string_view axis, float value);  // -1 (left, up) to 1
    // Whether a controller is plugged in and plays.
    bool controllerConnected() const { return controller_ != nullptr; }

    // Told once per change: a second focus loss, or a show of a window that was not hidden, is
    // none.
    void lifecycle(Lifecycle event);
    Subscription addLifecycleListener(std::function<void(Lifecycle)> listener);

    bool focused() const { return focused_; }
    // False while the window is minimised or hidden: nothing is drawn and nothing is heard.
    bool shown() const { return shown_; }

  private:
    struct Finger {
        int64_t sdlId = 0;
        int touchId = 0;
        float x = 0, y = 0;  // content units
    };
    void windowEvent(const SDL_WindowEvent& event);
    void mouseEvent(const SDL_Event& event);
    void fingerEvent(const SDL_Event& event);
    // Hot-plugging: the first controller plugged in plays; others are left alone until it goes.
    void openController();
    void controllerGone(SDL_JoystickID id);
    // A controller's plugging, buttons and stick; false for any other event.
    bool controllerEvent(const SDL_Event& event);
    // Every key held through the controller is let go (it went, or the window lost the focus).
    void releaseControllerKeys();
    void controllerKey(std::string_view key, KeyPhase phase);
    void deliverKey(std::string_view name, KeyPhase phase);
    // The window's own keys (full screen); true when this one was one of them.
    bool takeWindowKey(std::string_view name, KeyPhase phase);
    void focusLost();
    // Every touch in progress ends as cancelled: the window will not see its release.
    void cancelTouches();
    Finger* finger(int64_t sdlId, bool allocate);
    void record(const ScriptEvent& event);
    Vec2 fromWindow(float x, float y) const;

    App& app_;
    Automation& automation_;
    CallbackList<Lifecycle> lifecycleListeners_;
    bool focused_ = true, shown_ = true;
    std::vector<int> alertTouches_;  // touches that began on an alert: theirs to the end
    std::vector<Finger> fingers_;
    HeldModifiers modifiers_;
    std::vector<std::string> takenKeys_;  // held keys the window took: their release is its too
    struct CloseController {
        void operator()(SDL_GameController* controller) const;
    };
    std::unique_ptr<SDL_GameController, CloseController> controller_;
    SDL_JoystickID controllerId_ = -1;
    std::vector<std::string_view> controllerKeys_;  // held through the controller
    std::array<std::string_view, 2> stickKeys_;     // held by the stick: x, y
    bool mouseDown_ = false;
    float mouseX_ = 0, mouseY_ = 0;  // content units, while the button is down
};

}  // namespace engine
