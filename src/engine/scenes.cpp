/*
 * Carries out requests to enter and remove scenes, which wait in a queue until processPending
 * takes them in order. A goto builds the scene on first use, makes it current and sends the "will"
 * events; finishGoto sends the "did" events, either at once or when the effect ends. An effect
 * ends when the incoming view's transition completes, or sooner when another goto, or the removal
 * of one of its two scenes, cuts it short. Scenes left behind stay built, with their views hidden,
 * until they are removed.
 */
#include "engine/scenes.h"

#include <algorithm>
#include <cstdio>

#include "engine/display.h"
#include "engine/log.h"
#include "engine/stage.h"
#include "engine/transitions.h"

namespace engine {

const char* toString(ScenePhase phase) {
    return phase == ScenePhase::will ? "will" : "did";
}

struct SceneManager::Request {
    enum class Kind { go, remove, removeHidden };
    Kind kind = Kind::go;
    std::string name;
    GotoOptions options;
};

struct SceneManager::Entry {
    std::unique_ptr<Scene> scene;
    bool removeAfterHide = false;  // asked to go while its exit effect was still running
};

namespace {

// Undoes what the effects change, alpha and position; visibility is left to the caller.
void resetView(Group& view) {
    view.setAlpha(1);
    view.setPosition(0, 0);
}

}  // namespace

SceneManager::SceneManager(Stage& stage, Transitions& transitions)
    : stage_(stage), transitions_(transitions) {}

SceneManager::~SceneManager() {
    destroyAll();
}

void SceneManager::registerScene(std::string name, Factory factory) {
    // Registering a name again replaces its factory; a scene already built under that name stays
    // as it is.
    factories_[std::move(name)] = std::move(factory);
}

void SceneManager::gotoScene(std::string name, GotoOptions options) {
    pending_.push_back(Request{Request::Kind::go, std::move(name), std::move(options)});
}

void SceneManager::removeScene(std::string name) {
    pending_.push_back(Request{Request::Kind::remove, std::move(name), {}});
}

void SceneManager::removeHidden() {
    pending_.push_back(Request{Request::Kind::removeHidden, {}, {}});
}

SceneManager::Entry* SceneManager::findEntry(const std::string& name) const {
    // An empty name stands for "no scene", as in current_ before the first goto, so callers can
    // look it up without a check.
    if (name.empty()) return nullptr;
    for (const auto& entry : built_)
        if (entry->scene->name() == name) return entry.get();
    return nullptr;
}

Scene* SceneManager::find(const std::string& name) const {
    Entry* entry = findEntry(name);
    return entry ? entry->scene.get() : nullptr;
}

Scene* SceneManager::current() const {
    return find(current_);
}

std::string SceneManager::currentName() const {
    return current_;
}

bool SceneManager::inTransition() const {
    return effect_.running;
}

void SceneManager::processPending(double nowMs) {
    if (processing_) return;  // a handler's requests join the loop below
    processing_ = true;
    // The size is read again on each pass because handlers may append requests while the loop
    // runs.
    for (size_t i = 0; i < pending_.size(); ++i) {
        // Moved out of the queue first: a handler's push_back may reallocate pending_, and a
        // reference into it would dangle.
        Request request = std::move(pending_[i]);
        switch (request.kind) {
            case Request::Kind::go:
                doGoto(request.name, request.options, nowMs);
                break;
            case Request::Kind::remove:
                doRemove(request.name);
                break;
            case Request::Kind::removeHidden:
                doRemoveHidden();
                break;
        }
    }
    pending_.clear();
    processing_ = false;
}

// An unknown name or a factory that gives nullptr leaves the current scene in place, though a
// running effect has been finished by then.
void SceneManager::doGoto(const std::string& name, const GotoOptions& options, double nowMs) {
    // A new change cuts a running effect short: its "did" events run first.
    finishEffect();
    const nlohmann::json* params = options.params ? &*options.params : nullptr;

    Entry* in = findEntry(name);
    if (!in) {
        auto factory = factories_.find(name);
        if (factory == factories_.end()) {
            log(LogLevel::error, "no scene named \"", name, "\"");
            return;
        }
        std::unique_ptr<Scene> scene = factory->second();
        if (!scene) {
            log(LogLevel::error, "the scene \"", name, "\" could not be made");
            return;
        }
        scene->name_ = name;
        scene->view_ = stage_.root().newGroup();
        scene->view_->setName(name);  // dumps show whose view a group is
        scene->view_->setVisible(false);
        // Entries are held by pointer, so the address kept in "in" stays good when the vector
        // grows.
        built_.push_back(std::make_unique<Entry>(Entry{std::move(scene)}));
        in = built_.back().get();
        // The scene is already in built_, so its create handler can find() it, while current()
        // still gives the old scene.
        in->scene->create(SceneEvent{ScenePhase::will, params});
    }
    Scene& incoming = *in->scene;
    in->removeAfterHide = false;

    // The requested effect is not used on this path, and both phases run in the same call.
    if (current_ == name) {
        // Entering the current scene again: it hides and shows in place.
        incoming.hide(SceneEvent{ScenePhase::will, nullptr});
        incoming.hide(SceneEvent{ScenePhase::did, nullptr});
        resetView(incoming.view());
        incoming.view().setVisible(true);
        incoming.show(SceneEvent{ScenePhase::will, params});
        incoming.show(SceneEvent{ScenePhase::did, params});
        return;
    }

    // A copy, because current_ is overwritten below while finishGoto still needs the old name.
    const std::string leaving = current_;
    Scene* outgoing = find(leaving);
    current_ = name;
    entering_ = name;
    Group& view = incoming.view();
    resetView(view);
    view.setVisible(true);
    view.toFront();

    if (outgoing) outgoing->hide(SceneEvent{ScenePhase::will, nullptr});
    incoming.show(SceneEvent{ScenePhase::will, params});

    if (options.effect != SceneEffect::none && options.timeMs > 0)
        startEffect(options, outgoing, incoming, nowMs);
    // Covers no effect, a time of zero or less, and a startEffect that returned without starting
    // one: the "did" events then follow in this same call.
    if (!effect_.running) finishGoto(leaving, name, params);
}

void SceneManager::startEffect(const GotoOptions& options, Scene* outgoing, Scene& incoming,
                               double nowMs) {
    const SceneEffect effect = options.effect;
    const double timeMs = options.timeMs;
    Group& in = incoming.view();
    Group* out = outgoing ? &outgoing->view() : nullptr;
    TransitionParams leave, enter;
    leave.timeMs = enter.timeMs = timeMs;
    // Only the incoming transition reports the end, as it never ends before the outgoing one: in a
    // 600 ms fade the old view is done at 300 ms and the new one at 600 ms.
    enter.onComplete = [this](DisplayObject&) { finishEffect(); };

    if (effect == SceneEffect::fade || effect == SceneEffect::crossFade) {
        leave.alpha = 0;
        enter.alpha = 1;
        // With no outgoing view there is nothing to wait for, so the incoming one fades in over
        // the full time.
        if (effect == SceneEffect::fade && out) {
            // Out, then in: each half of the time.
            leave.timeMs = enter.timeMs = timeMs / 2;
            enter.delayMs = timeMs / 2;
        }
        in.setAlpha(0);
    } else {
        float dx = 0, dy = 0;  // where the incoming view starts, one screen away
        // The visible size, not the content size, so the view starts beyond the window's edge. In
        // a 1080 x 960 window the scale is 1 and slideLeft moves the incoming view from x = 1080
        // to 0 and the outgoing one from 0 to -1080.
        const float w = stage_.visibleWidth(), h = stage_.visibleHeight();
        switch (effect) {
            case SceneEffect::slideLeft:
                dx = w;
                break;
            case SceneEffect::slideRight:
                dx = -w;
                break;
            case SceneEffect::slideUp:
                dy = h;
                break;
            case SceneEffect::slideDown:
                dy = -h;
                break;
            default:
                return;
        }
        in.setPosition(dx, dy);
        enter.x = 0;
        enter.y = 0;
        leave.x = -dx;
        leave.y = -dy;
        leave.easing = enter.easing = Easing::outQuad;
    }
    effect_.running = true;
    // Names and a copy of the parameters are kept, not pointers, because the request is gone
    // before the effect ends.
    effect_.leaving = outgoing ? outgoing->name() : std::string();
    effect_.entering = incoming.name();
    effect_.params = options.params;
    // Id 0 marks "no transition", which cancelEffectTransitions skips.
    effect_.transitions[0] = out ? transitions_.to(nowMs, *out, std::move(leave)) : 0;
    effect_.transitions[1] = transitions_.to(nowMs, in, std::move(enter));
}

void SceneManager::finishEffect() {
    if (!effect_.running) return;
    // Cleared before anything else, so that a doRemove made by finishGoto does not come back here.
    effect_.running = false;
    cancelEffectTransitions();
    const std::string leaving = std::move(effect_.leaving);
    const std::string entering = std::move(effect_.entering);
    const std::optional<nlohmann::json> params = std::move(effect_.params);
    effect_.params.reset();
    finishGoto(leaving, entering, params ? &*params : nullptr);
}

void SceneManager::cancelEffectTransitions() {
    for (int& id : effect_.transitions) {
        if (id) transitions_.cancel(id);
        id = 0;
    }
}

void SceneManager::finishGoto(const std::string& leaving, const std::string& entering,
                              const nlohmann::json* params) {
    if (entering_ == entering) entering_.clear();
    // Each scene is looked up by name, so a first goto, with nothing to leave, skips this part.
    if (Entry* out = findEntry(leaving)) {
        Group& view = out->scene->view();
        // Hidden before the reset, so the old view does not show at full alpha in its home
        // position; the reset readies it for its next entry.
        view.setVisible(false);
        resetView(view);
        out->scene->hide(SceneEvent{ScenePhase::did, nullptr});
        if (out->removeAfterHide) doRemove(leaving);
    }
    if (Entry* in = findEntry(entering)) {
        // Puts a view whose effect was cut short in its final place: a slide stopped at x = 200
        // jumps to 0.
        resetView(in->scene->view());
        in->scene->show(SceneEvent{ScenePhase::did, params});
    }
}

void SceneManager::doRemove(const std::string& name) {
    // Lets the "did" events run before destroy. Finishing may itself remove this scene, when
    // removeAfterHide is set, so the search must come after it and may find nothing.
    if (effect_.running && (name == effect_.leaving || name == effect_.entering)) finishEffect();
    auto it = std::find_if(built_.begin(), built_.end(),
                           [&](const auto& entry) { return entry->scene->name() == name; });
    if (it == built_.end()) return;
    // Taken off the list before destroy, so lookups no longer give the scene, while this local
    // keeps it alive until its handler has run and its view is removed.
    std::unique_ptr<Entry> entry = std::move(*it);
    built_.erase(it);
    if (current_ == name) current_.clear();
    if (entering_ == name) entering_.clear();
    entry->scene->destroy(SceneEvent{});
    entry->scene->view().removeSelf();
}

void SceneManager::doRemoveHidden() {
    // Names are collected first because doRemove erases from built_, which would upset a loop over
    // it.
    std::vector<std::string> hidden;
    for (const auto& entry : built_) {
        const std::string& name = entry->scene->name();
        if (name == current_ || name == entering_) continue;
        if (effect_.running && name == effect_.leaving) {
            entry->removeAfterHide = true;  // let its exit finish first
            continue;
        }
        hidden.push_back(name);
    }
    for (const std::string& name : hidden) doRemove(name);
}

void SceneManager::destroyAll() {
    // Cancelled rather than finished: no "did" events run, and the completion callback, which
    // holds this manager, is dropped.
    cancelEffectTransitions();
    effect_ = Effect{};
    pending_.clear();
    current_.clear();
    entering_.clear();
    // Newest first; a second call finds the list empty and does nothing.
    while (!built_.empty()) {
        std::unique_ptr<Entry> entry = std::move(built_.back());
        built_.pop_back();
        entry->scene->destroy(SceneEvent{});
        entry->scene->view().removeSelf();
    }
}

}  // namespace engine
