/*
 * Routes touches, taps and keys to the stage's objects and to registered listeners. A touch goes
 * to the object holding its focus, else down the objects under its point until one claims it, else
 * to the touch listeners. When it ends without having strayed, a tap follows, offered to objects
 * hit both at its start and at its end, then to the tap listeners. Keys go straight to listeners.
 * Handlers may call back in here, so listeners added or removed during a dispatch take their place
 * or leave once the outermost one is over, and touch slots are looked up again by id after
 * handlers have run.
 */
#include "engine/input.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <utility>

#include "engine/stage.h"

namespace engine {

const char* toString(TouchPhase phase) {
    switch (phase) {
        case TouchPhase::began:
            return "began";
        case TouchPhase::moved:
            return "moved";
        case TouchPhase::ended:
            return "ended";
        case TouchPhase::cancelled:
            return "cancelled";
    }
    return "";
}

const char* toString(KeyPhase phase) {
    return phase == KeyPhase::down ? "down" : "up";
}

// A name without a game name of its own comes back unchanged, as a view of the caller's
// characters, so the result must not outlive the argument.
std::string_view gameKeyName(std::string_view sdlName) {
    if (sdlName == "Escape" || sdlName == "AC Back") return "back";
    if (sdlName == "VolumeUp") return "volumeUp";
    if (sdlName == "VolumeDown") return "volumeDown";
    return sdlName;
}

// Gives the key a button stands for, or an empty view for a button not in the table. "b" yields
// "back", the same name gameKeyName gives to Escape.
std::string_view controllerKeyName(std::string_view button) {
    static constexpr std::pair<std::string_view, std::string_view> kKeys[] = {
        {"a", "Space"},     {"b", "back"},      {"start", "P"},       {"dpup", "Up"},
        {"dpdown", "Down"}, {"dpleft", "Left"}, {"dpright", "Right"},
    };
    for (const auto& [name, key] : kKeys) {
        if (name == button) return key;
    }
    return {};
}

namespace {

struct ModifierKey {
    std::string_view name;
    KeyModifier flag;
};
constexpr ModifierKey kModifierKeys[] = {
    {"Left Shift", kShift},   {"Right Shift", kShift}, {"Left Ctrl", kControl},
    {"Right Ctrl", kControl}, {"Left Alt", kAlt},      {"Right Alt", kAlt},
    {"Left GUI", kGui},       {"Right GUI", kGui},
};

}  // namespace

// Keeps one bit for each physical key, its place in kModifierKeys, rather than one for each
// modifier. With both Shifts down held_ is 3; letting go of the left leaves 2, and flags() still
// reports kShift. A repeated down changes nothing, and names outside the table are ignored.
void HeldModifiers::key(std::string_view name, KeyPhase phase) {
    for (unsigned i = 0; i < std::size(kModifierKeys); ++i) {
        if (kModifierKeys[i].name != name) continue;
        if (phase == KeyPhase::down)
            held_ |= 1u << i;
        else
            held_ &= ~(1u << i);
    }
}

unsigned HeldModifiers::flags() const {
    unsigned flags = 0;
    for (unsigned i = 0; i < std::size(kModifierKeys); ++i)
        if (held_ & (1u << i)) flags |= kModifierKeys[i].flag;
    return flags;
}

Input::Input(Stage& stage) : stage_(stage) {}

// The id is given out before the listener is placed, so that one still waiting in added_ can
// already be removed by it.
ListenerId Input::add(Listener listener) {
    listener.id = nextId_++;
    ListenerId id = listener.id;
    // The list being walked must not move under a running listener.
    if (dispatching_ > 0) {
        added_.push_back(std::move(listener));
    } else {
        place(std::move(listener));
    }
    return id;
}

void Input::place(Listener listener) {
    // First-asking listeners go before every other; among themselves the newest is first.
    if (listener.first) {
        listeners_.insert(listeners_.begin(), std::move(listener));
    } else {
        listeners_.push_back(std::move(listener));
    }
}

ListenerId Input::addTouchListener(TouchListener listener) {
    return add({.id = 0, .touch = std::move(listener), .tap = {}, .key = {}});
}

ListenerId Input::addTapListener(TapListener listener) {
    return add({.id = 0, .touch = {}, .tap = std::move(listener), .key = {}});
}

ListenerId Input::addKeyListener(KeyListener listener, bool first) {
    return add({.id = 0, .touch = {}, .tap = {}, .key = std::move(listener), .first = first});
}

// Marks rather than erases, since the listener may be the very one running: erasing would destroy
// its callback under it and shift the list being walked. Outside a dispatch the sweep follows at
// once. An unknown id does nothing.
void Input::removeListener(ListenerId id) {
    auto mark = [&](std::vector<Listener>& list) {
        for (Listener& l : list) {
            if (l.id == id) l.removed = true, anyRemoved_ = true;
        }
    };
    mark(listeners_);
    mark(added_);
    if (dispatching_ == 0) endDispatch();
}

// Does nothing until the outermost dispatch is over. Removed listeners are dropped before the
// waiting ones are placed, so one both added and removed during a dispatch never gets in.
void Input::endDispatch() {
    if (dispatching_ > 0) return;
    if (anyRemoved_) {
        std::erase_if(listeners_, [](const Listener& l) { return l.removed; });
        std::erase_if(added_, [](const Listener& l) { return l.removed; });
        anyRemoved_ = false;
    }
    if (!added_.empty()) {
        for (Listener& l : added_) place(std::move(l));
        added_.clear();
    }
}

Input::ActiveTouch* Input::find(int id) {
    for (ActiveTouch& t : touches_) {
        if (t.active && t.id == id) return &t;
    }
    return nullptr;
}

// Without an active touch of this id the call has no effect. A null object gives the focus up.
void Input::setFocus(DisplayObject* object, int touchId) {
    if (ActiveTouch* t = find(touchId)) t->focus = object;
}

DisplayObject* Input::focus(int touchId) const {
    for (const ActiveTouch& t : touches_) {
        if (t.active && t.id == touchId) return t.focus;
    }
    return nullptr;
}

bool Input::isTouching(int touchId) const {
    return std::any_of(touches_.begin(), touches_.end(),
                       [&](const ActiveTouch& t) { return t.active && t.id == touchId; });
}

// Returns the first object whose handler claims the event, or nullptr. Each is asked isRemoved()
// just before its turn, as an earlier handler may have removed it. The target is cleared at the
// end, so that listeners reached afterwards see none.
DisplayObject* Input::dispatchToObjects(TouchEvent& event) {
    // Taken from the member so that a nested dispatch gets its own buffer.
    std::vector<DisplayObject*> hits = std::move(scratch_);
    hits.clear();
    stage_.objectsAt({event.x, event.y}, false, hits);
    DisplayObject* claimer = nullptr;
    for (DisplayObject* object : hits) {
        if (object->isRemoved()) continue;
        event.target = object;
        if (object->dispatchTouch(event)) {
            claimer = object;
            break;
        }
    }
    event.target = nullptr;
    scratch_ = std::move(hits);
    return claimer;
}

template <class Callback, class Event>
bool Input::dispatchToListeners(Callback Listener::*callback, const Event& event) {
    ++dispatching_;
    bool claimed = false;
    // Index loop: the size is fixed for this dispatch, additions wait in added_.
    for (size_t i = 0, n = listeners_.size(); i < n && !claimed; ++i) {
        const Callback& listener = listeners_[i].*callback;
        // A listener registered for another kind of event has this callback empty and is passed
        // over, as is one removed earlier in this same dispatch.
        if (!listeners_[i].removed && listener) claimed = listener(event);
    }
    --dispatching_;
    endDispatch();
    return claimed;
}

bool Input::dispatchToApp(const TouchEvent& event) {
    return dispatchToListeners(&Listener::touch, event);
}

void Input::touch(int id, TouchPhase phase, float x, float y) {
    ActiveTouch* t = find(id);
    if (phase == TouchPhase::began) {
        if (!t) {
            auto free = std::find_if(touches_.begin(), touches_.end(),
                                     [](const ActiveTouch& s) { return !s.active; });
            t = free != touches_.end() ? &*free : &touches_.emplace_back();
        }
        // A began on a touch already in progress starts it afresh.
        t->id = id;
        t->active = true;
        t->xStart = t->lastX = x;
        t->yStart = t->lastY = y;
        t->maxDistance = 0;
        t->focus = nullptr;
        t->tapCandidates.clear();
        stage_.objectsAt({x, y}, true, t->tapCandidates);
    } else if (t) {
        t->lastX = x;
        t->lastY = y;
        // The farthest the touch has been, not where it is now: from (10, 10) to (40, 50) makes
        // 50, and coming back to (10, 10) keeps it at 50, so a drag that returns does not pass for
        // a tap on that account.
        t->maxDistance = std::max(t->maxDistance, std::hypot(x - t->xStart, y - t->yStart));
    }

    TouchEvent event;
    event.id = id;
    event.phase = phase;
    event.x = x;
    event.y = y;
    event.xStart = t ? t->xStart : x;
    event.yStart = t ? t->yStart : y;

    // The focused object gets the event alone, whatever its handler returns. If it has been
    // removed, the event goes by position like any other.
    DisplayObject* focused = t && t->focus && !t->focus->isRemoved() ? t->focus : nullptr;
    if (phase != TouchPhase::began && focused) {
        event.target = focused;
        focused->dispatchTouch(event);
    } else if (DisplayObject* claimer = dispatchToObjects(event)) {
        if (phase == TouchPhase::began) hideTapsBeneath(id, *claimer, x, y);
    } else {
        dispatchToApp(event);
    }

    // The listeners may have started a new touch with this id; look it up again.
    t = find(id);
    if (!t || (phase != TouchPhase::ended && phase != TouchPhase::cancelled)) return;
    if (phase == TouchPhase::ended && t->maxDistance <= kTapSlop) dispatchTap(id, x, y);
    if ((t = find(id))) t->active = false, t->focus = nullptr, t->tapCandidates.clear();
}

void Input::hideTapsBeneath(int id, const DisplayObject& claimer, float x, float y) {
    // An object that claims a touch takes its tap too from whatever lies beneath it (a modal
    // view over a button), though not from the objects above it.
    ActiveTouch* t = find(id);
    if (!t || t->tapCandidates.empty()) return;
    std::vector<DisplayObject*> stacked = std::move(scratch_);
    stage_.listenersAt({x, y}, stacked);
    auto at = std::find(stacked.begin(), stacked.end(), &claimer);
    if (at != stacked.end()) {
        // Keeps the candidates found from the top down to the claimer itself. With A, B, C stacked
        // and B claiming, A and B stay; C is not among the first two, so the search ends at at + 1
        // and C is erased.
        std::erase_if(t->tapCandidates, [&](DisplayObject* candidate) {
            return std::find(stacked.begin(), at + 1, candidate) == at + 1;
        });
    }
    scratch_ = std::move(stacked);
}

// Needs an active touch with this id, as its slot is used unchecked. The candidates are moved out
// first, because handlers may move or reuse that slot while they are being compared.
void Input::dispatchTap(int id, float x, float y) {
    // Candidates from the began that are still under the point, in today's stacking order.
    std::vector<DisplayObject*> hits = std::move(scratch_);
    std::vector<DisplayObject*> candidates = std::move(find(id)->tapCandidates);
    hits.clear();
    stage_.objectsAt({x, y}, true, hits);
    TapEvent event;
    event.x = x;
    event.y = y;
    bool claimed = false;
    for (DisplayObject* object : hits) {
        if (object->isRemoved()) continue;
        if (std::find(candidates.begin(), candidates.end(), object) == candidates.end()) continue;
        event.target = object;
        if (object->dispatchTap(event)) {
            claimed = true;
            break;
        }
    }
    event.target = nullptr;
    scratch_ = std::move(hits);
    candidates.clear();
    // Hand the buffer back; listeners may have moved the slots or begun this touch anew.
    if (ActiveTouch* t = find(id); t && t->tapCandidates.empty()) {
        t->tapCandidates = std::move(candidates);
    }
    if (claimed) return;
    dispatchToListeners(&Listener::tap, event);
}

// Returns whether a listener claimed the key; the stage's objects are not asked.
bool Input::key(std::string_view name, KeyPhase phase, unsigned modifiers) {
    KeyEvent event{name, phase, modifiers};
    return dispatchToListeners(&Listener::key, event);
}

// Asks the objects themselves whether they are removed, so it must run while they still exist.
void Input::purgeRemoved() {
    for (ActiveTouch& t : touches_) {
        if (t.focus && t.focus->isRemoved()) t.focus = nullptr;
        std::erase_if(t.tapCandidates, [](DisplayObject* o) { return o->isRemoved(); });
    }
}

// Each touch is cancelled at its last known point and goes the usual way through touch(), which
// frees its slot and makes no tap of it.
void Input::cancelAll() {
    // By index: a listener may begin new touches while we cancel.
    for (size_t i = 0; i < touches_.size(); ++i) {
        if (!touches_[i].active) continue;
        touch(touches_[i].id, TouchPhase::cancelled, touches_[i].lastX, touches_[i].lastY);
    }
}

}  // namespace engine
