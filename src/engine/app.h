// The application: owns every platform service and runs the fixed 30 fps frame.
//
// A frame, in this order:
//   1. the clock advances by exactly 1000/30 ms (headless: virtual; windowed: paced to real time);
//   2. input: window and keyboard events, mouse and fingers as touches, script events of this
//      frame, then the input hooks (autoplay);
//   3. timers due; 4. per-frame listeners; 5. transitions; 6. physics step and contacts, then
//      the after-physics listeners (what must follow the bodies' new places before the render);
//   7. finished HTTP transfers and audio channels, ended URL-opener programs;
//   8. render (windowed: every frame; headless: only frames a screenshot asks for);
//   then the frame's dump, screenshot and trace line, and removed objects are freed.
// Scene requests are carried out after each step's handlers return.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/alerts.h"
#include "engine/audio.h"
#include "engine/clock.h"
#include "engine/files.h"
#include "engine/http.h"
#include "engine/input.h"
#include "engine/loading_indicator.h"
#include "engine/physics.h"
#include "engine/random.h"
#include "engine/scenes.h"
#include "engine/stage.h"
#include "engine/timers.h"
#include "engine/transitions.h"
#include "engine/url_opener.h"
#include "engine/window_keeper.h"
#include "engine/worker.h"

namespace engine {

class Renderer;
class Automation;
struct ScriptEvent;

struct AppConfig {
    bool headless = false;
    int windowWidth = 0, windowHeight = 0;  // 0: 540 x 960 (windowed: scaled to fit the desktop)
    uint64_t seed = 1;
    std::filesystem::path documentsDir, temporaryDir, resourceDir;
    std::string scriptFile;  // timed input
    std::string recordFile;  // write the input played as a script
    std::string tracePath;   // one JSON line per frame
    int64_t maxFrames = 0;   // stop after this frame; 0 = no limit
    std::vector<std::pair<int64_t, std::string>> screenshots;  // frame, PNG path
    std::vector<std::pair<int64_t, std::string>> dumps;        // frame, JSON path
    // Where the window's size, place and full screen are remembered; headless runs never use it.
    std::filesystem::path windowStateFile;
};

class App {
  public:
    explicit App(AppConfig config);
    ~App();
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    // Opens the window (or the headless surface), the mixer and the automation files.
    // False after one line on stderr saying why.
    bool init();
    // The exit status after a failed init: 2 when a file named on the command line (script,
    // record, trace, dump, screenshot) was refused, 1 otherwise.
    int initFailureStatus() const { return initFailureStatus_; }

    const AppConfig& config() const { return config_; }
    bool headless() const { return config_.headless; }
    Clock& clock() { return clock_; }
    double nowMs() const { return clock_.nowMs(); }
    Stage& stage() { return *stage_; }
    Input& input() { return *input_; }
    Timers& timers() { return timers_; }
    FrameListeners& frameListeners() { return frameListeners_; }
    FrameListeners& afterPhysicsListeners() { return afterPhysicsListeners_; }
    Transitions& transitions() { return transitions_; }
    SceneManager& scenes() { return *scenes_; }
    Physics& physics() { return *physics_; }
    Audio& audio() { return *audio_; }
    Alerts& alerts() { return *alerts_; }
    LoadingIndicator& loading() { return *loading_; }
    Http& http() { return *http_; }
    Files& files() { return files_; }
    Random& random() { return random_; }
    Renderer& renderer() { return *renderer_; }
    Worker& worker() { return *worker_; }
    // Web addresses in the system's browser. Windowed runs start with xdg-open; headless runs open
    // nothing until a command is set (the settings' "urlOpener").
    UrlOpener& urlOpener() { return urlOpener_; }

    // Shorthands on the game clock.
    TimerHandle startTimer(double periodMs, int repeat, std::function<void(const TimerEvent&)> cb) {
        return timers_.start(clock_.nowMs(), periodMs, repeat, std::move(cb));
    }
    TransitionId transitionTo(DisplayObject& object, TransitionParams params) {
        return transitions_.to(clock_.nowMs(), object, std::move(params));
    }
    int playSound(const SoundHandle& sound, PlayOptions options = {}) {
        return audio_->play(clock_.nowMs(), sound, std::move(options));
    }
    // A sound under the resource folder, decoded once per process and shared by every caller.
    SoundHandle loadSound(std::string_view resourcePath);
    // Starts decoding it on the worker, so that a later loadSound() finds it ready.
    void prefetchSound(std::string_view resourcePath);

    // Input from outside the window: the automation script, autoplay, tests.
    void injectTouch(int id, TouchPhase phase, float x, float y);
    void injectKey(std::string_view name, KeyPhase phase);
    // Called in the input step of every frame, after the script's events.
    Subscription addInputHook(std::function<void()> hook);

    // The application going to the background and coming back (on a desktop: the window losing
    // and regaining the focus). Listeners are called in the order they were added.
    enum class Lifecycle { suspend, resume };
    Subscription addLifecycleListener(std::function<void(Lifecycle)> listener);
    void injectLifecycle(Lifecycle event);

    void requestExit() { exitRequested_ = true; }
    bool exitRequested() const { return exitRequested_; }
    // Ends the process with a failure after this frame, which is neither drawn nor recorded.
    void fail(int status) {
        exitRequested_ = true;
        failStatus_ = status;
    }
    void setStatusBarHidden(bool) {}  // a desktop has none

    // Desktop full screen, letterboxed like any window size; F11 and Alt+Enter switch it before
    // anything else sees them. A headless run has no desktop: there it is only a flag.
    bool fullscreen() const { return windowKeeper_.fullscreen(); }
    void setFullscreen(bool on);

    void runFrame();
    // Runs frames until an exit is requested or the last frame (--frames) is done; gives the
    // process exit status: 1 when a dump, screenshot, trace or recording could not be written.
    int run();

    // Writes a PNG of the current display (renders first); false when it could not.
    bool screenshot(const std::string& path);
    // The whole display state as the dump describes it.
    std::string dumpJson();

  private:
    struct Finger {
        int64_t sdlId = 0;
        int touchId = 0;
        float x = 0, y = 0;  // content units
    };
    void processSceneRequests();
    void pollWindowEvents();
    void deliverTouch(int id, TouchPhase phase, float x, float y);
    // Window and script keys alike, by their SDL names.
    void deliverKey(std::string_view sdlName, KeyPhase phase);
    // The window's own keys (full screen); true when this one was one of them.
    bool takeWindowKey(std::string_view name, KeyPhase phase);
    void relayout();
    void setWindowIcon();
    void endOfFrame();
    void playScriptEvent(const ScriptEvent& event);
    void runInputHooks();
    void cancelWindowTouches();
    Finger* finger(int64_t sdlId, bool allocate);
    void pace();

    AppConfig config_;
    Clock clock_;
    Files files_;
    Random random_;
    // The lists handles point into come before everything that may hold a handle.
    Timers timers_;
    FrameListeners frameListeners_;
    FrameListeners afterPhysicsListeners_;
    CallbackList<> inputHooks_;
    CallbackList<Lifecycle> lifecycleListeners_;
    Transitions transitions_;
    UrlOpener urlOpener_;
    WindowKeeper windowKeeper_;
    // Declared before the stage so that textures are freed before the renderer goes.
    std::unique_ptr<Renderer> renderer_;
    std::unique_ptr<Stage> stage_;
    std::unique_ptr<Input> input_;
    std::unique_ptr<Alerts> alerts_;
    std::unique_ptr<LoadingIndicator> loading_;
    std::unique_ptr<SceneManager> scenes_;
    std::unique_ptr<Physics> physics_;
    std::unique_ptr<Audio> audio_;
    std::unique_ptr<Http> http_;
    std::unique_ptr<Automation> automation_;
    // Its jobs decode for the audio and the pictures: it stops before they go.
    std::unique_ptr<Worker> worker_;
    // Sounds decode one at a time, in the order asked (the mixer's decoders do not run side by
    // side), so that the tune of the first screen is never held up by a later one.
    std::unique_ptr<Worker> soundWorker_;
    bool suspended_ = false;
    std::vector<int> alertTouches_;  // touches that began on an alert: theirs to the end
    std::vector<Finger> fingers_;
    HeldModifiers modifiers_;
    std::vector<std::string> takenKeys_;  // held keys the window took: their release is its too
    bool mouseDown_ = false;
    float mouseX_ = 0, mouseY_ = 0;  // content units, while the button is down
    uint32_t sdlFlags_ = 0;          // the SDL subsystems this app started
    int imageDecoders_ = 0;          // what IMG_Init gave
    uint64_t nextFrameTicks_ = 0;    // windowed pacing, in performance-counter ticks
    bool exitRequested_ = false;
    int failStatus_ = 0;
    bool initialised_ = false;
    int initFailureStatus_ = 1;
};

}  // namespace engine
