// Touches, taps and hardware keys. Mouse = touch 0; fingers are further touches.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/display.h"

namespace engine {

class Stage;

enum class TouchPhase { began, moved, ended, cancelled };
const char* toString(TouchPhase phase);

struct TouchEvent {
    int id = 0;
    TouchPhase phase = TouchPhase::began;
    float x = 0, y = 0;               // content units
    float xStart = 0, yStart = 0;     // where this touch began
    DisplayObject* target = nullptr;  // the object whose listener is called; nullptr app-wide
};

struct TapEvent {
    float x = 0, y = 0;
    DisplayObject* target = nullptr;
};

enum class KeyPhase { down, up };
const char* toString(KeyPhase phase);

// The modifier keys held with a key, as bit flags of KeyEvent::modifiers.
enum KeyModifier : unsigned { kShift = 1, kControl = 2, kAlt = 4, kGui = 8 };

struct KeyEvent {
    std::string_view name;  // "back", "volumeUp", "volumeDown", or SDL's key name
    KeyPhase phase = KeyPhase::down;
    unsigned modifiers = 0;  // KeyModifier flags
};

// The game's name for a key of this SDL name: Escape and the Android back key are "back", the
// volume keys "volumeUp" and "volumeDown"; every other name stays as it is. Window keys and
// scripted keys both go through it.
std::string_view gameKeyName(std::string_view sdlName);

// The key a controller's button stands for, by SDL's name of the button: "a" is Space, "b" is
// "back", "start" is P and the d-pad gives the arrow keys; empty for a button the game leaves
// alone.
std::string_view controllerKeyName(std::string_view button);

// The modifier keys held, followed through the key events that go by (left and right apart, so
// that letting go of one Shift leaves the other held).
class HeldModifiers {
  public:
    void key(std::string_view name, KeyPhase phase);
    unsigned flags() const;  // KeyModifier flags
    void clear() { held_ = 0; }

  private:
    unsigned held_ = 0;  // one bit per modifier key
};
using KeyListener = std::function<bool(const KeyEvent&)>;  // true = consumed

using ListenerId = int;

class Input {
  public:
    // A touch that moves no more than this many content units between began and ended is a tap.
    static constexpr float kTapSlop = 10;

    explicit Input(Stage& stage);

    // App-wide listeners get what no object claimed, in the order they were added.
    ListenerId addTouchListener(TouchListener listener);
    ListenerId addTapListener(TapListener listener);
    // An overlay that must see keys before the game's own handlers (a modal view) asks to be first.
    ListenerId addKeyListener(KeyListener listener, bool first = false);
    void removeListener(ListenerId id);

    // With focus, every later phase of that touch goes to the object alone.
    void setFocus(DisplayObject* object, int touchId = 0);
    DisplayObject* focus(int touchId = 0) const;
    // Whether a touch with this id began and has not ended yet.
    bool isTouching(int touchId) const;

    // Fed by the app from SDL events and from the automation script.
    void touch(int id, TouchPhase phase, float x, float y);
    // True when a listener consumed it.
    bool key(std::string_view name, KeyPhase phase, unsigned modifiers = 0);

    // Forgets removed objects (focus, tap candidates); called before garbage is collected.
    void purgeRemoved();
    // Ends every touch in progress with "cancelled" (focus loss).
    void cancelAll();

  private:
    struct ActiveTouch {
        int id = 0;
        bool active = false;  // slots are kept and reused so that a touch allocates nothing
        float xStart = 0, yStart = 0;
        float lastX = 0, lastY = 0;
        float maxDistance = 0;
        DisplayObject* focus = nullptr;
        std::vector<DisplayObject*> tapCandidates;
    };
    struct Listener {
        ListenerId id;
        TouchListener touch;
        TapListener tap;
        KeyListener key;
        bool removed = false;
        bool first = false;
    };
    ActiveTouch* find(int id);
    ListenerId add(Listener listener);
    void place(Listener listener);
    void endDispatch();
    // Calls the listeners' `callback` in order until one claims the event; true when one did.
    template <class Callback, class Event>
    bool dispatchToListeners(Callback Listener::*callback, const Event& event);
    DisplayObject* dispatchToObjects(TouchEvent& event);  // the object that claimed it
    void hideTapsBeneath(int id, const DisplayObject& claimer, float x, float y);
    bool dispatchToApp(const TouchEvent& event);
    void dispatchTap(int id, float x, float y);

    Stage& stage_;
    std::vector<ActiveTouch> touches_;
    std::vector<Listener> listeners_;
    std::vector<Listener> added_;  // added during a dispatch; joined when it ends
    std::vector<DisplayObject*> scratch_;
    ListenerId nextId_ = 1;
    int dispatching_ = 0;
    bool anyRemoved_ = false;
};

}  // namespace engine
