/*
 * Turns SDL window events and scripted events into touches, keys and lifecycle changes for the
 * game. pollWindow() drains the SDL queue and play() takes a ScriptEvent; both end in the same
 * methods, so a played event takes the path of a live one. Those methods first hand the event to
 * record(), then choose who gets it: an open alert or the game's input, with full-screen keys kept
 * from both. Between events the router remembers what is held (mouse, fingers, controller keys,
 * modifiers, touches owned by an alert), and losing the focus ends those holds.
 */
#include "engine/events.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "engine/alerts.h"
#include "engine/app.h"
#include "engine/automation.h"
#include "engine/log.h"
#include "engine/renderer.h"
#include "engine/stage.h"

namespace engine {

EventRouter::EventRouter(App& app, Automation& automation) : app_(app), automation_(automation) {}

void EventRouter::record(const ScriptEvent& event) {
    if (automation_.recording()) automation_.record(event);
}

// The way in for the mouse (id 0), fingers (ids from 1) and scripts. The touch is recorded before
// it is routed, so the recording holds what came in and not who got it; playing it back decides
// that again.
void EventRouter::touch(int id, TouchPhase phase, float x, float y) {
    ScriptEvent e;
    e.frame = app_.clock().frame();
    e.kind = ScriptEvent::Kind::touch;
    e.touchPhase = phase;
    e.x = x, e.y = y;
    e.touchId = id;
    record(e);

    Alerts& alerts = app_.alerts();
    Input& input = app_.input();
    const bool ends = phase == TouchPhase::ended || phase == TouchPhase::cancelled;
    auto owned = std::find(alertTouches_.begin(), alertTouches_.end(), id);
    // An id that begins again while still listed never had its end seen here. The old entry is
    // dropped so that the new touch is judged only by whether an alert is open now; `owned` is
    // reset because the erase invalidates it and it is compared again below.
    if (phase == TouchPhase::began && owned != alertTouches_.end()) {
        alertTouches_.erase(owned);
        owned = alertTouches_.end();
    }

    if (alerts.isOpen()) {
        if (phase == TouchPhase::began) {
            // The game's touch with this id, if any, is over: the alert has it now.
            if (input.isTouching(id)) input.touch(id, TouchPhase::cancelled, x, y);
            alertTouches_.push_back(id);
        } else if (owned == alertTouches_.end() && input.isTouching(id)) {
            // Began under the game before the alert opened: the game sees it cancelled.
            input.touch(id, TouchPhase::cancelled, x, y);
            // Whatever the phase was, even ended, the game has been told cancelled and the alert
            // hears nothing of this event.
            return;
        }
        alerts.handleTouch(id, phase, x, y);
        // Erased by value and not through `owned`: a touch that neither the alert nor the game
        // holds also gets here, and then `owned` is end(), which must not be erased.
        if (ends) std::erase(alertTouches_, id);
        return;
    }
    if (owned != alertTouches_.end()) {
        // Began on an alert that has closed since: the rest of it is the alert's too.
        if (ends) alertTouches_.erase(owned);
        return;
    }
    input.touch(id, phase, x, y);
}

// Modifiers are updated first because takeWindowKey() and deliverKey() both read their flags.
// Recording comes before the full-screen check, so a recorded F11 or Alt+Enter switches the screen
// again when played.
void EventRouter::key(std::string_view sdlName, KeyPhase phase) {
    const std::string_view name = gameKeyName(sdlName);
    modifiers_.key(name, phase);
    if (automation_.recording()) {
        ScriptEvent e;
        e.frame = app_.clock().frame();
        e.kind = ScriptEvent::Kind::key;
        e.keyPhase = phase;
        e.key = name;
        record(e);
    }
    // Before the alerts: Enter answers one, and Alt+Enter on the exit alert must not quit.
    if (takeWindowKey(name, phase)) return;
    deliverKey(name, phase);
}

// Controller keys come straight here from controllerKey(). They therefore skip takeWindowKey(),
// and no key event is recorded for them, since the button or axis behind them already was.
void EventRouter::deliverKey(std::string_view name, KeyPhase phase) {
    // An open alert takes the keys; the volume keys stay the platform's own.
    const bool volume = name == "volumeUp" || name == "volumeDown";
    if (app_.alerts().isOpen() && !volume) {
        app_.alerts().handleKey(name, phase, modifiers_.flags());
    } else {
        app_.input().key(name, phase, modifiers_.flags());
    }
}

// Records the button's own name and not the key it stands for, so the mapping is applied afresh on
// playback. A button mapped to an empty name is still recorded, then dropped by controllerKey().
void EventRouter::controllerButton(std::string_view button, KeyPhase phase) {
    ScriptEvent e;
    e.frame = app_.clock().frame();
    e.kind = ScriptEvent::Kind::button;
    e.keyPhase = phase;
    e.key = button;
    record(e);
    controllerKey(controllerKeyName(button), phase);
}

// Turns the left stick into arrow keys, each axis holding at most one at a time. Other axes are
// dropped before recording; for these two the raw value is recorded at each call, so playback runs
// through the same thresholds.
void EventRouter::controllerAxis(std::string_view axis, float value) {
    const bool x = axis == "leftx";
    if (!x && axis != "lefty") return;
    ScriptEvent e;
    e.frame = app_.clock().frame();
    e.kind = ScriptEvent::Kind::axis;
    e.key = axis;
    e.x = value;
    record(e);
    // Pushed past half way it presses; back under a quarter it lets go, so that a stick resting
    // near the edge does not chatter.
    std::string_view& held = stickKeys_[x ? 0 : 1];
    // For leftx, 0.6 presses Right; falling to 0.3 gives no direction here, but the next line
    // keeps Right since 0.3 is at least 0.25; at 0.2 it is let go. The views point at string
    // literals, so they may stay in stickKeys_.
    std::string_view way = value <= -0.5f  ? (x ? "Left" : "Up")
                           : value >= 0.5f ? (x ? "Right" : "Down")
                                           : std::string_view{};
    if (way.empty() && !held.empty() && std::abs(value) >= 0.25f) way = held;
    if (way == held) return;
    // A jump from 0.6 to -0.7 in one event releases Right before it presses Left. The slot is
    // emptied before the release goes out and filled before the press does, so it is up to date
    // while the key is delivered.
    if (!held.empty()) controllerKey(std::exchange(held, {}), KeyPhase::up);
    if (!way.empty()) controllerKey(held = way, KeyPhase::down);
}

// Held keys are counted, so that the d-pad and the stick holding the same arrow let it go once.
void EventRouter::controllerKey(std::string_view key, KeyPhase phase) {
    if (key.empty()) return;
    if (phase == KeyPhase::down) {
        controllerKeys_.push_back(key);
        // Counted after the push, so 1 means nobody held the key before. With d-pad Left and then
        // stick Left, the second press makes the count 2 and is not delivered.
        if (std::count(controllerKeys_.begin(), controllerKeys_.end(), key) == 1)
            deliverKey(key, phase);
        return;
    }
    auto held = std::find(controllerKeys_.begin(), controllerKeys_.end(), key);
    // A release without a known press is ignored, such as that of a button still held down when
    // releaseControllerKeys() emptied the list.
    if (held == controllerKeys_.end()) return;
    controllerKeys_.erase(held);
    // The key goes up only when no other holder is left in the list.
    if (std::find(controllerKeys_.begin(), controllerKeys_.end(), key) == controllerKeys_.end())
        deliverKey(key, phase);
}

// Sends one release for each distinct key held. As the stick slots are emptied too, a stick still
// pushed past half way presses its arrow again on its next movement.
void EventRouter::releaseControllerKeys() {
    stickKeys_ = {};
    while (!controllerKeys_.empty()) {
        const std::string_view key = controllerKeys_.back();
        // Removes every entry of the key at once: Left, Left, Up gives a release of Up and then
        // one of Left. Erasing before delivering also means the key no longer counts as held while
        // its release is handled.
        std::erase(controllerKeys_, key);
        deliverKey(key, KeyPhase::up);
    }
}

void EventRouter::CloseController::operator()(SDL_GameController* controller) const {
    SDL_GameControllerClose(controller);
}

// One controller plays at a time: the first that can be opened. While one is held, others plugged
// in are left alone; a failed open is logged and the next device tried.
void EventRouter::openController() {
    if (controller_) return;
    for (int i = 0; i < SDL_NumJoysticks(); ++i) {
        if (!SDL_IsGameController(i)) continue;
        controller_.reset(SDL_GameControllerOpen(i));
        if (!controller_) {
            log(LogLevel::warning, std::string("cannot open the controller: ") + SDL_GetError());
            continue;
        }
        // The loop index is only a place in the current device list. Button, axis and removal
        // events carry the instance id instead, so that is what is kept to compare them with.
        controllerId_ = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(controller_.get()));
        const char* name = SDL_GameControllerName(controller_.get());
        log(LogLevel::info, std::string("controller plays: ") + (name ? name : "(unnamed)"));
        return;
    }
}

void EventRouter::controllerGone(SDL_JoystickID id) {
    if (!controller_ || id != controllerId_) return;
    // Must come before openController(), which returns at once while a controller is held. The
    // held keys are released below because a device that is gone sends no more button releases.
    controller_.reset();
    controllerId_ = -1;
    releaseControllerKeys();
    openController();  // another one plugged in meanwhile plays now
}

// Answers true when the key is a full-screen key and must go no further. A release is taken
// exactly when its press is still noted in takenKeys_, whatever the modifiers are by then: letting
// go of Alt before Enter still keeps Enter's release from the game.
bool EventRouter::takeWindowKey(std::string_view name, KeyPhase phase) {
    if (phase == KeyPhase::up) {
        auto taken = std::find(takenKeys_.begin(), takenKeys_.end(), name);
        if (taken == takenKeys_.end()) return false;
        takenKeys_.erase(taken);
        return true;
    }
    const bool enter = name == "Return" || name == "Keypad Enter";
    if (name != "F11" && !(enter && (modifiers_.flags() & kAlt) != 0)) {
        std::erase(takenKeys_, name);  // a release missed while the window had no focus
        return false;
    }
    // Noted once only, so that a second press whose release was missed does not leave an entry
    // behind after the next release.
    if (std::find(takenKeys_.begin(), takenKeys_.end(), name) == takenKeys_.end())
        takenKeys_.emplace_back(name);
    app_.setFullscreen(!app_.fullscreen());
    return true;
}

Subscription EventRouter::addLifecycleListener(std::function<void(Lifecycle)> listener) {
    return lifecycleListeners_.add(std::move(listener));
}

// Suspend and resume set focused_, hide and show set shown_; the two are independent. An event
// that changes nothing is dropped before it is recorded or dispatched, so callers may report the
// same state repeatedly.
void EventRouter::lifecycle(Lifecycle event) {
    bool& state = event == Lifecycle::suspend || event == Lifecycle::resume ? focused_ : shown_;
    const bool on = event == Lifecycle::resume || event == Lifecycle::show;
    if (state == on) return;
    state = on;
    ScriptEvent e;
    e.frame = app_.clock().frame();
    e.kind = ScriptEvent::Kind::window;
    e.window = event == Lifecycle::suspend  ? WindowChange::focusLost
               : event == Lifecycle::resume ? WindowChange::focusGained
               : event == Lifecycle::hide   ? WindowChange::hidden
                                            : WindowChange::shown;
    record(e);
    // Done before the listeners run, so that on suspend they find the touches cancelled and the
    // controller keys released.
    if (event == Lifecycle::suspend) focusLost();
    // Silent while nobody can see the game; the music plays on behind other windows.
    if (event == Lifecycle::hide || event == Lifecycle::show) app_.audio().setSilenced(!on);
    lifecycleListeners_.dispatch(event);
}

// Releases made while another window has the focus may never arrive, so what is held is ended
// here. The modifiers are cleared after the controller keys, whose releases still carry their
// flags.
void EventRouter::focusLost() {
    cancelTouches();
    releaseControllerKeys();
    modifiers_.clear();
    takenKeys_.clear();
}

// Kinds with a method of their own are recorded inside it, with the current frame. Alert answers,
// quits, resizes and full-screen changes have none here, so they are recorded in their case, as
// given.
void EventRouter::play(const ScriptEvent& e) {
    switch (e.kind) {
        case ScriptEvent::Kind::touch:
            touch(e.touchId, e.touchPhase, e.x, e.y);
            break;
        case ScriptEvent::Kind::tap:
            // A tap is a began and an ended at one point within the same call, and a running
            // recording gets it as these two touches.
            touch(e.touchId, TouchPhase::began, e.x, e.y);
            touch(e.touchId, TouchPhase::ended, e.x, e.y);
            break;
        case ScriptEvent::Kind::key:
            key(e.key, e.keyPhase);
            break;
        case ScriptEvent::Kind::button:
            controllerButton(e.key, e.keyPhase);
            break;
        case ScriptEvent::Kind::axis:
            controllerAxis(e.key, e.x);
            break;
        case ScriptEvent::Kind::alert:
            record(e);
            app_.alerts().answer(e.button);
            break;
        case ScriptEvent::Kind::quit:
            record(e);
            app_.requestExit();
            break;
        case ScriptEvent::Kind::window:
            switch (e.window) {
                case WindowChange::resize:
                    record(e);
                    app_.resizeWindow(e.width, e.height);
                    break;
                case WindowChange::fullscreenOn:
                case WindowChange::fullscreenOff:
                    record(e);
                    app_.setFullscreen(e.window == WindowChange::fullscreenOn);
                    break;
                case WindowChange::focusLost:
                    lifecycle(Lifecycle::suspend);
                    break;
                case WindowChange::focusGained:
                    lifecycle(Lifecycle::resume);
                    break;
                case WindowChange::hidden:
                    lifecycle(Lifecycle::hide);
                    break;
                case WindowChange::shown:
                    lifecycle(Lifecycle::show);
                    break;
            }
            break;
    }
}

// Maps SDL's finger ids to small touch ids; with 1 and 3 in use, a new finger gets 2. Id 0 is
// never given out, as it is the mouse's. The pointer is good only until fingers_ next changes.
EventRouter::Finger* EventRouter::finger(int64_t sdlId, bool allocate) {
    for (Finger& f : fingers_) {
        if (f.sdlId == sdlId) return &f;
    }
    if (!allocate) return nullptr;
    // The smallest touch id from 1 that no finger holds.
    int id = 1;
    while (std::any_of(fingers_.begin(), fingers_.end(),
                       [&](const Finger& f) { return f.touchId == id; })) {
        ++id;
    }
    return &fingers_.emplace_back(Finger{sdlId, id, 0, 0});
}

void EventRouter::cancelTouches() {
    if (mouseDown_) {
        // Cleared before the touch goes out; the button's later release then matches mouseDown_
        // and is ignored by mouseEvent().
        mouseDown_ = false;
        touch(0, TouchPhase::cancelled, mouseX_, mouseY_);
    }
    while (!fingers_.empty()) {
        // Copied and removed before the cancel is sent, so the list never holds a finger already
        // ended. Later motion of that finger finds no entry and is dropped until it goes down
        // again.
        Finger f = fingers_.back();
        fingers_.pop_back();
        touch(f.touchId, TouchPhase::cancelled, f.x, f.y);
    }
    // Touches injected from elsewhere end too.
    app_.input().cancelAll();
}

// On a high-density screen the two units differ: a window 800 points wide with 1600 pixels of
// output gives a factor of 2, so x = 100 becomes 200 before the stage maps it.
Vec2 EventRouter::fromWindow(float x, float y) const {
    // Mouse positions come in window points; the stage works in output pixels.
    const Renderer& renderer = app_.renderer();
    int windowW = 1, windowH = 1;
    SDL_GetWindowSize(renderer.window(), &windowW, &windowH);
    // The lower bound of 1 keeps a window size of zero from dividing by zero.
    const float pixelsX = renderer.width() / float(std::max(windowW, 1));
    const float pixelsY = renderer.height() / float(std::max(windowH, 1));
    return app_.stage().windowToContent(x * pixelsX, y * pixelsY);
}

void EventRouter::pollWindow() {
    // One pump, then the queue drained: SDL_PollEvent would also push and pop a marker event.
    SDL_PumpEvents();
    SDL_Event event;
    while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) {
        if (event.type == SDL_QUIT) {
            ScriptEvent e;
            e.frame = app_.clock().frame();
            e.kind = ScriptEvent::Kind::quit;
            record(e);
            app_.requestExit();
            continue;
        }
        // A controller's events come without a window: the subsystem is started for a window only,
        // or by a test plugging in a virtual one.
        if (controllerEvent(event)) continue;
        // Quit and controller events are handled above this line, so they work without a window;
        // everything below needs one.
        if (!app_.renderer().windowed()) continue;
        switch (event.type) {
            case SDL_APP_WILLENTERBACKGROUND:
                lifecycle(Lifecycle::suspend);
                break;
            case SDL_APP_DIDENTERFOREGROUND:
                lifecycle(Lifecycle::resume);
                break;
            case SDL_WINDOWEVENT:
                windowEvent(event.window);
                break;
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP:
            case SDL_MOUSEMOTION:
                mouseEvent(event);
                break;
            case SDL_FINGERDOWN:
            case SDL_FINGERMOTION:
            case SDL_FINGERUP:
                fingerEvent(event);
                break;
            case SDL_KEYDOWN:
            case SDL_KEYUP: {
                // Key repeats are dropped, so holding a key gives a single down, in recordings
                // too.
                if (event.key.repeat) break;
                const char* name = SDL_GetKeyName(event.key.keysym.sym);
                if (!name || !*name) break;
                key(name, event.type == SDL_KEYDOWN ? KeyPhase::down : KeyPhase::up);
                break;
            }
            default:
                break;
        }
    }
}

// True means the event was of a controller kind, even if it came from a device not in use and was
// ignored; pollWindow() then looks no further.
bool EventRouter::controllerEvent(const SDL_Event& event) {
    switch (event.type) {
        case SDL_CONTROLLERDEVICEADDED:
            openController();
            break;
        case SDL_CONTROLLERDEVICEREMOVED:
            controllerGone(event.cdevice.which);
            break;
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP: {
            if (!controller_ || event.cbutton.which != controllerId_) break;
            const char* name = SDL_GameControllerGetStringForButton(
                static_cast<SDL_GameControllerButton>(event.cbutton.button));
            if (name)
                controllerButton(
                    name, event.type == SDL_CONTROLLERBUTTONDOWN ? KeyPhase::down : KeyPhase::up);
            break;
        }
        case SDL_CONTROLLERAXISMOTION: {
            if (!controller_ || event.caxis.which != controllerId_) break;
            const char* name = SDL_GameControllerGetStringForAxis(
                static_cast<SDL_GameControllerAxis>(event.caxis.axis));
            // Axis values run from -32768 to 32767, so the lowest would come out just below -1; it
            // is clamped there.
            if (name) controllerAxis(name, std::max(event.caxis.value / 32767.f, -1.f));
            break;
        }
        default:
            return false;
    }
    return true;
}

void EventRouter::windowEvent(const SDL_WindowEvent& event) {
    app_.windowKeeper().onWindowEvent(event);
    switch (event.event) {
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            // In full screen the size is not the window's own choice, so no resize is recorded;
            // the layout is redone either way.
            if (!app_.fullscreen()) {
                ScriptEvent e;
                e.frame = app_.clock().frame();
                e.kind = ScriptEvent::Kind::window;
                e.window = WindowChange::resize;
                e.width = event.data1, e.height = event.data2;
                record(e);
            }
            app_.relayout();
            break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            lifecycle(Lifecycle::suspend);
            break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            lifecycle(Lifecycle::resume);
            break;
        case SDL_WINDOWEVENT_MINIMIZED:
        case SDL_WINDOWEVENT_HIDDEN:
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_MAXIMIZED:
        case SDL_WINDOWEVENT_EXPOSED: {
            // By what the window is once the queue is drained: a window manager framing a new
            // window hides and shows it again at once, which is no minimising.
            const bool hidden = (SDL_GetWindowFlags(app_.renderer().window()) &
                                 (SDL_WINDOW_MINIMIZED | SDL_WINDOW_HIDDEN)) != 0;
            // Several of these events may report the same state in a row; lifecycle() passes on
            // only a change.
            lifecycle(hidden ? Lifecycle::hide : Lifecycle::show);
            break;
        }
        default:
            break;
    }
}

// The left button acts as touch 0. Motion counts only while it is down, so hovering sends nothing.
void EventRouter::mouseEvent(const SDL_Event& event) {
    if (event.button.which == SDL_TOUCH_MOUSEID) return;  // fingers come on their own
    if (event.type == SDL_MOUSEMOTION) {
        if (!mouseDown_) return;
        Vec2 p = fromWindow(float(event.motion.x), float(event.motion.y));
        mouseX_ = p.x, mouseY_ = p.y;
        touch(0, TouchPhase::moved, p.x, p.y);
        return;
    }
    if (event.button.button != SDL_BUTTON_LEFT) return;
    Vec2 p = fromWindow(float(event.button.x), float(event.button.y));
    const bool down = event.type == SDL_MOUSEBUTTONDOWN;
    if (down == mouseDown_) return;  // a press or release we never saw the other half of
    mouseDown_ = down;
    mouseX_ = p.x, mouseY_ = p.y;
    touch(0, down ? TouchPhase::began : TouchPhase::ended, p.x, p.y);
}

void EventRouter::fingerEvent(const SDL_Event& event) {
    const bool down = event.type == SDL_FINGERDOWN;
    // Only a finger going down gets an entry; motion or release of an unknown one, for instance
    // after cancelTouches(), is ignored.
    Finger* f = finger(event.tfinger.fingerId, down);
    if (!f) return;
    const Renderer& renderer = app_.renderer();
    // SDL gives finger positions as fractions of the window, so they are scaled by the output size
    // directly and do not go through fromWindow(): 0.5 of 1600 pixels is 800.
    Vec2 p = app_.stage().windowToContent(event.tfinger.x * renderer.width(),
                                          event.tfinger.y * renderer.height());
    // Kept so that cancelTouches() can end the touch where the finger was last seen.
    f->x = p.x, f->y = p.y;
    // Copied out because erasing the finger below leaves `f` pointing at an entry that is gone.
    const int id = f->touchId;
    TouchPhase phase = down                         ? TouchPhase::began
                       : event.type == SDL_FINGERUP ? TouchPhase::ended
                                                    : TouchPhase::moved;
    if (phase == TouchPhase::ended) {
        std::erase_if(fingers_, [&](const Finger& g) { return g.touchId == id; });
    }
    touch(id, phase, p.x, p.y);
}

}  // namespace engine
