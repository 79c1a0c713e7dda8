// The application: owns every platform service and runs the fixed 30 fps frame.
//
// A frame, in this order:
//   1. the clock advances by exactly 1000/30 ms (headless: virtual; windowed: paced to real time);
//   2. input: window and keyboard events, mouse and fingers as touches, script events of this
//      frame, then the input hooks (autoplay);
//   3. timers due; 4. per-frame listeners; 5. transitions; 6. physics step and contacts, then
//      the after-physics listeners (what must follow the bodies' new places before the render);
//   7. finished HTTP transfers and audio channels, ended URL-opener programs;
//   8. render (windowed: every frame while the window is shown; headless: only frames a
//      screenshot asks for); a minimised window runs no frame at all until it is shown again;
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
#include "engine/events.h"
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
    void injectTouch(int id, TouchPhase phase, float x, float y) {
        events_->touch(id, phase, x, y);
    }
    void injectKey(std::string_view name, KeyPhase phase) { events_->key(name, phase); }
    // Called in the input step of every frame, after the script's events.
    Subscription addInputHook(std::function<void()> hook);

    // The application going to the background and coming back (Lifecycle in engine/events.h).
    // Listeners are called in the order they were added.
    using Lifecycle = engine::Lifecycle;
    Subscription addLifecycleListener(std::function<void(Lifecycle)> listener) {
        return events_->addLifecycleListener(std::move(listener));
    }
    void injectLifecycle(Lifecycle event) { events_->lifecycle(event); }
    EventRouter& events() { return *events_; }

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
    // Headless, full screen is a virtual desktop of kHeadlessDesktop pixels.
    static constexpr int kHeadlessDesktopWidth = 1920, kHeadlessDesktopHeight = 1080;
    bool fullscreen() const { return windowKeeper_.fullscreen(); }
    void setFullscreen(bool on);
    // Asks for a new window size (headless: the virtual screen's, at once); nothing while full
    // screen.
    void resizeWindow(int width, int height);
    // The window's size has changed: the view and what is anchored to its edges follow at once.
    void relayout();
    WindowKeeper& windowKeeper() { return windowKeeper_; }

    void runFrame();
    // Runs frames until an exit is requested or the last frame (--frames) is done; gives the
    // process exit status: 1 when a dump, screenshot, trace or recording could not be written.
    // Once it returns the scenes are gone, so that what they hold references to (made by the
    // caller after the App) can go before it.
    int run();

    // Writes a PNG of the current display (renders first); false when it could not.
    bool screenshot(const std::string& path);
    // The whole display state as the dump describes it.
    std::string dumpJson();

  private:
    void processSceneRequests();
    void setWindowIcon();
    void endOfFrame();
    // Sleeps to the next frame's deadline; a slow frame is caught up, a long stall forgiven.
    void pace();
    // While the window is minimised or hidden: sleeps until an event comes, then drains the
    // queue; no frame runs meanwhile.
    void waitWhileHidden();
    bool windowHidden() const;

    AppConfig config_;
    Clock clock_;
    Files files_;
    Random random_;
    // The lists handles point into come before everything that may hold a handle.
    Timers timers_;
    FrameListeners frameListeners_;
    FrameListeners afterPhysicsListeners_;
    CallbackList<> inputHooks_;
    Transitions transitions_;
    UrlOpener urlOpener_;
    WindowKeeper windowKeeper_;
    // The services below are freed in the one order ~App() gives.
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
    std::unique_ptr<EventRouter> events_;
    // Its jobs decode for the audio and the pictures: it stops before they go.
    std::unique_ptr<Worker> worker_;
    // Sounds decode one at a time, in the order asked (the mixer's decoders do not run side by
    // side), so that the tune of the first screen is never held up by a later one.
    std::unique_ptr<Worker> soundWorker_;
    uint32_t sdlFlags_ = 0;  // the SDL subsystems this app started
    int imageDecoders_ = 0;  // what IMG_Init gave
    // Windowed pacing: frame n of the paced stretch is due at pacingStartNs_ + n / 30 s.
    int64_t pacingStartNs_ = 0;
    int64_t pacedFrames_ = 0;
    int windowWidth_ = 0, windowHeight_ = 0;  // headless: the virtual window out of full screen
    bool exitRequested_ = false;
    int failStatus_ = 0;
    bool initialised_ = false;
    int initFailureStatus_ = 1;
};

}  // namespace engine
