// Scenes: registered by name, entered, hidden, removed. Requests made inside a handler are carried
// out after that handler returns, in the order requested.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace engine {

class Group;
class Stage;
class Transitions;

enum class ScenePhase { will, did };
const char* toString(ScenePhase phase);

struct SceneEvent {
    ScenePhase phase = ScenePhase::will;
    const nlohmann::json* params = nullptr;  // the request's parameters; nullptr when none
};

class Scene {
  public:
    virtual ~Scene() = default;
    virtual void create(const SceneEvent&) {}
    virtual void show(const SceneEvent&) {}
    virtual void hide(const SceneEvent&) {}
    virtual void destroy(const SceneEvent&) {}
    // What the scene shows the automation trace each frame (flat keys and values).
    virtual void publish(nlohmann::json&) const {}

    Group& view() const { return *view_; }
    const std::string& name() const { return name_; }

  private:
    friend class SceneManager;
    Group* view_ = nullptr;
    std::string name_;
};

// How the incoming scene replaces the current one: fade goes out then in, crossFade blends both,
// a slide moves the incoming view in from one screen away, towards the named side.
enum class SceneEffect { none, fade, crossFade, slideLeft, slideRight, slideUp, slideDown };

struct GotoOptions {
    SceneEffect effect = SceneEffect::none;
    double timeMs = 0;
    std::optional<nlohmann::json> params;
};

class SceneManager {
  public:
    using Factory = std::function<std::unique_ptr<Scene>()>;

    SceneManager(Stage& stage, Transitions& transitions);
    ~SceneManager();

    void registerScene(std::string name, Factory factory);
    bool isRegistered(const std::string& name) const { return factories_.contains(name); }
    void gotoScene(std::string name, GotoOptions options = {});
    void removeScene(std::string name);
    // Removes every built scene that is neither current nor being entered. A scene that is still
    // leaving under an effect goes when its hide "did" has run.
    void removeHidden();

    Scene* current() const;
    std::string currentName() const;
    Scene* find(const std::string& name) const;  // built scenes only
    bool inTransition() const;

    // Carries out queued requests; the app calls it after every dispatch.
    void processPending(double nowMs);
    // Destroys every scene (at shutdown); the destructor does it too, but only an explicit call
    // runs the destroy handlers while the other services still exist.
    void destroyAll();

  private:
    struct Request;
    struct Entry;
    // The scene change whose effect is running: "did" events wait for its end.
    struct Effect {
        bool running = false;
        std::string leaving, entering;
        std::optional<nlohmann::json> params;
        int transitions[2] = {0, 0};
    };
    void doGoto(const std::string& name, const GotoOptions& options, double nowMs);
    void doRemove(const std::string& name);
    void doRemoveHidden();
    void startEffect(const GotoOptions& options, Scene* outgoing, Scene& incoming, double nowMs);
    void finishEffect();
    void cancelEffectTransitions();
    void finishGoto(const std::string& leaving, const std::string& entering,
                    const nlohmann::json* params);
    Entry* findEntry(const std::string& name) const;
    Stage& stage_;
    Transitions& transitions_;
    std::map<std::string, Factory> factories_;
    std::vector<std::unique_ptr<Entry>> built_;
    std::vector<Request> pending_;
    std::string current_, entering_;
    Effect effect_;
    bool processing_ = false;
};

}  // namespace engine
