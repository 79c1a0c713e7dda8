#include "engine/app.h"

#include <SDL.h>
#include <SDL_image.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#if defined(__linux__)
#include <sched.h>
#endif

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <thread>
#include <tuple>

#include "engine/automation.h"
#include "engine/log.h"
#include "engine/renderer.h"

namespace engine {

namespace {

constexpr int kDefaultWidth = 540;
constexpr int kDefaultHeight = 960;
constexpr int kMaxPacingDebtFrames = 5;
// More frame listeners than any screen has at once: one added in flight finds its room.
constexpr size_t kFrameListenerRoom = 64;
constexpr const char* kDesktopEntryId = "org.tumblet.Tumblet";
#if defined(__GLIBC__)
constexpr int kLargeBlockBytes = 128 * 1024;  // glibc's own starting mmap threshold
constexpr int kHeapPadBytes = 16 * 1024 * 1024;
#endif

// 540 x 960 scaled down (never up) to what the desktop leaves free, the title bar included.
std::pair<int, int> fittedWindowSize() {
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0) return {kDefaultWidth, kDefaultHeight};
    constexpr int kDecoration = 48;
    double scale = std::min(
        {1.0, usable.w / double(kDefaultWidth), (usable.h - kDecoration) / double(kDefaultHeight)});
    scale = std::max(scale, 0.25);
    return {static_cast<int>(std::lround(kDefaultWidth * scale)),
            static_cast<int>(std::lround(kDefaultHeight * scale))};
}

// Pictures decode side by side, a thread a core up to four: at the start the event thread mostly
// waits for them. The cores are those this process may run on, which a container may narrow.
int decodeThreads() {
    constexpr int kMostDecodeThreads = 4;
    int cores = static_cast<int>(std::thread::hardware_concurrency());
#if defined(__linux__)
    cpu_set_t allowed;
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) cores = CPU_COUNT(&allowed);
#endif
    return std::clamp(cores, 1, kMostDecodeThreads);
}

// TUMBLET_WORKER_LAG_MS holds every job of the worker back: what is shown must not change.
std::chrono::milliseconds workerLag() {
    const char* lag = std::getenv("TUMBLET_WORKER_LAG_MS");
    return std::chrono::milliseconds(lag ? std::max(0, std::atoi(lag)) : 0);
}

}  // namespace

App::App(AppConfig config)
    : config_(std::move(config)),
      files_(config_.documentsDir, config_.temporaryDir, config_.resourceDir),
      random_(config_.seed),
      urlOpener_(config_.headless ? "" : UrlOpener::kDesktopCommand),
      windowKeeper_(config_.headless ? std::filesystem::path() : config_.windowStateFile),
      worker_(std::make_unique<Worker>(decodeThreads(), workerLag())),
      soundWorker_(std::make_unique<Worker>(1, workerLag())) {
    frameListeners_.reserve(kFrameListenerRoom);
    afterPhysicsListeners_.reserve(kFrameListenerRoom);
#if defined(__GLIBC__)
    // Decoded pictures and sounds are large blocks that come and go with every run. glibc would
    // raise its mmap threshold after the first is freed and place the later ones in the heap,
    // where they fragment it and the peak memory creeps up over the runs. A fixed threshold keeps
    // every large block in its own mapping, given back when it is freed; the heap grows and is
    // trimmed in wide steps, so that a new run does not fault its pages in again.
    mallopt(M_MMAP_THRESHOLD, kLargeBlockBytes);
    mallopt(M_TOP_PAD, kHeapPadBytes);
#endif
    // Here rather than in init(): the worker may decode the first pictures while SDL starts. SDL
    // works out the CPU's features on first use, unguarded, and a worker's first picture would
    // race the audio's start to it (which then found no sample converters): that is done here too.
    imageDecoders_ = IMG_Init(IMG_INIT_PNG | IMG_INIT_JPG);
    SDL_HasSSE2();
}

App::~App() {
    // Scenes let go of their objects, sounds and bodies while everything they use still exists.
    if (scenes_) scenes_->destroyAll();
    if (physics_) physics_->clear();
    worker_.reset();
    soundWorker_.reset();
    automation_.reset();
    scenes_.reset();
    alerts_.reset();
    loading_.reset();
    input_.reset();
    http_.reset();
    stage_.reset();  // the objects and their textures, before the renderer
    physics_.reset();
    audio_.reset();
    renderer_.reset();
    if (sdlFlags_ != 0) {
        SDL_QuitSubSystem(sdlFlags_);
        // Another app of this process may still be running.
        if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) {
            IMG_Quit();
            SDL_Quit();
        }
    }
}

bool App::init() {
    if (initialised_) return true;
    auto fail = [](const std::string& why) {
        log(LogLevel::error, why);
        return false;
    };

    Uint32 flags = SDL_INIT_TIMER | SDL_INIT_EVENTS;
    if (headless()) {
        // Nothing may reach for a display or a sound card.
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
        SDL_SetHint(SDL_HINT_AUDIODRIVER, "dummy");
    } else {
        flags |= SDL_INIT_VIDEO | SDL_INIT_AUDIO;
        // The window's class is the menu entry's name, so that the desktop shows it under the
        // entry's icon; a class the player set stays.
        SDL_setenv("SDL_VIDEO_X11_WMCLASS", kDesktopEntryId, 0);
        SDL_setenv("SDL_VIDEO_WAYLAND_WMCLASS", kDesktopEntryId, 0);
    }
    if (SDL_InitSubSystem(flags) != 0)
        return fail(std::string("cannot start SDL: ") + SDL_GetError());
    sdlFlags_ = flags;
    if ((imageDecoders_ & IMG_INIT_PNG) == 0) {
        return fail(std::string("cannot load the image decoders: ") + IMG_GetError());
    }

    if (headless()) {
        int width = config_.windowWidth, height = config_.windowHeight;
        if (width <= 0 || height <= 0)
            std::tie(width, height) = std::pair{kDefaultWidth, kDefaultHeight};
        renderer_ = Renderer::createHeadless(width, height);
    } else {
        const WindowState opening =
            windowKeeper_.opening(config_.windowWidth, config_.windowHeight, fittedWindowSize());
        renderer_ = Renderer::createWindowed(opening.width, opening.height, "Tumblet",
                                             opening.position, opening.fullscreen);
    }
    if (!renderer_) return fail(std::string("cannot open the display: ") + SDL_GetError());
    if (renderer_->windowed()) {
        windowKeeper_.attach(renderer_->window());
        setWindowIcon();
    }

    stage_ = std::make_unique<Stage>(clock_);
    stage_->setWindowSize(renderer_->width(), renderer_->height());
    input_ = std::make_unique<Input>(*stage_);
    alerts_ = std::make_unique<Alerts>(*stage_);
    loading_ = std::make_unique<LoadingIndicator>(*stage_);
    scenes_ = std::make_unique<SceneManager>(*stage_, transitions_);
    physics_ = std::make_unique<Physics>();
    audio_ = std::make_unique<Audio>(!headless());
    http_ = std::make_unique<Http>();

    automation_ = std::make_unique<Automation>(config_);
    std::string error;
    if (!automation_->open(error)) {
        initFailureStatus_ = 2;  // a file named on the command line
        return fail(error);
    }

    nextFrameTicks_ = SDL_GetPerformanceCounter();
    initialised_ = true;
    return true;
}

SoundHandle App::loadSound(std::string_view resourcePath) {
    return audio_->shared(files_.resourcePath(resourcePath).string(), std::string(resourcePath));
}

void App::prefetchSound(std::string_view resourcePath) {
    audio_->prefetch(*soundWorker_, files_.resourcePath(resourcePath).string(),
                     std::string(resourcePath));
}

void App::injectTouch(int id, TouchPhase phase, float x, float y) {
    deliverTouch(id, phase, x, y);
}

void App::injectKey(std::string_view name, KeyPhase phase) {
    deliverKey(name, phase);
}

Subscription App::addInputHook(std::function<void()> hook) {
    return inputHooks_.add(std::move(hook));
}

void App::runInputHooks() {
    inputHooks_.dispatch();
}

Subscription App::addLifecycleListener(std::function<void(Lifecycle)> listener) {
    return lifecycleListeners_.add(std::move(listener));
}

void App::injectLifecycle(Lifecycle event) {
    // A resume without a suspend before it (a second focus gain) is no resume.
    if ((event == Lifecycle::suspend) == suspended_) return;
    suspended_ = event == Lifecycle::suspend;
    lifecycleListeners_.dispatch(event);
}

void App::processSceneRequests() {
    scenes_->processPending(clock_.nowMs());
}

void App::deliverTouch(int id, TouchPhase phase, float x, float y) {
    if (automation_->recording()) {
        ScriptEvent e;
        e.frame = clock_.frame();
        e.kind = ScriptEvent::Kind::touch;
        e.touchPhase = phase;
        e.x = x, e.y = y;
        e.touchId = id;
        automation_->record(e);
    }
    const bool ends = phase == TouchPhase::ended || phase == TouchPhase::cancelled;
    auto owned = std::find(alertTouches_.begin(), alertTouches_.end(), id);
    if (phase == TouchPhase::began && owned != alertTouches_.end()) {
        alertTouches_.erase(owned);
        owned = alertTouches_.end();
    }

    if (alerts_->isOpen()) {
        if (phase == TouchPhase::began) {
            // The game's touch with this id, if any, is over: the alert has it now.
            if (input_->isTouching(id)) input_->touch(id, TouchPhase::cancelled, x, y);
            alertTouches_.push_back(id);
        } else if (owned == alertTouches_.end() && input_->isTouching(id)) {
            // Began under the game before the alert opened: the game sees it cancelled.
            input_->touch(id, TouchPhase::cancelled, x, y);
            return;
        }
        alerts_->handleTouch(id, phase, x, y);
        if (ends) std::erase(alertTouches_, id);
        return;
    }
    if (owned != alertTouches_.end()) {
        // Began on an alert that has closed since: the rest of it is the alert's too.
        if (ends) alertTouches_.erase(owned);
        return;
    }
    input_->touch(id, phase, x, y);
}

void App::deliverKey(std::string_view sdlName, KeyPhase phase) {
    const std::string_view name = gameKeyName(sdlName);
    modifiers_.key(name, phase);
    if (automation_->recording()) {
        ScriptEvent e;
        e.frame = clock_.frame();
        e.kind = ScriptEvent::Kind::key;
        e.keyPhase = phase;
        e.key = name;
        automation_->record(e);
    }
    // Before the alerts: Enter answers one, and Alt+Enter on the exit alert must not quit.
    if (takeWindowKey(name, phase)) return;
    // An open alert takes the keys; the volume keys stay the platform's own.
    const bool volume = name == "volumeUp" || name == "volumeDown";
    if (alerts_->isOpen() && !volume) {
        alerts_->handleKey(name, phase);
    } else {
        input_->key(name, phase, modifiers_.flags());
    }
}

bool App::takeWindowKey(std::string_view name, KeyPhase phase) {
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
    if (std::find(takenKeys_.begin(), takenKeys_.end(), name) == takenKeys_.end())
        takenKeys_.emplace_back(name);
    setFullscreen(!fullscreen());
    return true;
}

void App::setFullscreen(bool on) {
    if (on == fullscreen()) return;
    windowKeeper_.setFullscreen(on);
    if (renderer_ && renderer_->windowed()) relayout();
}

void App::relayout() {
    stage_->setWindowSize(renderer_->width(), renderer_->height());
    alerts_->relayout();
    loading_->relayout();
}

void App::setWindowIcon() {
    const std::string path = files_.resourcePath("icons/tumblet_64.png").string();
    std::unique_ptr<SDL_Surface, decltype(&SDL_FreeSurface)> icon(IMG_Load(path.c_str()),
                                                                  &SDL_FreeSurface);
    if (!icon) {
        log(LogLevel::warning, "no window icon: ", IMG_GetError());
        return;
    }
    SDL_SetWindowIcon(renderer_->window(), icon.get());
}

void App::playScriptEvent(const ScriptEvent& e) {
    switch (e.kind) {
        case ScriptEvent::Kind::touch:
            deliverTouch(e.touchId, e.touchPhase, e.x, e.y);
            break;
        case ScriptEvent::Kind::tap:
            deliverTouch(e.touchId, TouchPhase::began, e.x, e.y);
            deliverTouch(e.touchId, TouchPhase::ended, e.x, e.y);
            break;
        case ScriptEvent::Kind::key:
            deliverKey(e.key, e.keyPhase);
            break;
        case ScriptEvent::Kind::alert:
            automation_->record(e);
            alerts_->answer(e.button);
            break;
        case ScriptEvent::Kind::quit:
            automation_->record(e);
            requestExit();
            break;
    }
}

App::Finger* App::finger(int64_t sdlId, bool allocate) {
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

void App::cancelWindowTouches() {
    if (mouseDown_) {
        mouseDown_ = false;
        deliverTouch(0, TouchPhase::cancelled, mouseX_, mouseY_);
    }
    while (!fingers_.empty()) {
        Finger f = fingers_.back();
        fingers_.pop_back();
        deliverTouch(f.touchId, TouchPhase::cancelled, f.x, f.y);
    }
    // Touches injected from elsewhere end too.
    input_->cancelAll();
}

void App::pollWindowEvents() {
    // One pump, then the queue drained: SDL_PollEvent would also push and pop a marker event.
    SDL_PumpEvents();
    SDL_Event event;
    while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) {
        if (event.type == SDL_QUIT) {
            if (automation_->recording()) {
                ScriptEvent e;
                e.frame = clock_.frame();
                e.kind = ScriptEvent::Kind::quit;
                automation_->record(e);
            }
            requestExit();
            continue;
        }
        if (!renderer_->windowed()) continue;

        // Mouse positions come in window points; the stage works in output pixels.
        int windowW = 1, windowH = 1;
        SDL_GetWindowSize(renderer_->window(), &windowW, &windowH);
        const float pixelsX = renderer_->width() / float(std::max(windowW, 1));
        const float pixelsY = renderer_->height() / float(std::max(windowH, 1));
        auto fromWindow = [&](float px, float py) {
            return stage_->windowToContent(px * pixelsX, py * pixelsY);
        };

        switch (event.type) {
            case SDL_APP_WILLENTERBACKGROUND:
                injectLifecycle(Lifecycle::suspend);
                break;
            case SDL_APP_DIDENTERFOREGROUND:
                injectLifecycle(Lifecycle::resume);
                break;
            case SDL_WINDOWEVENT:
                windowKeeper_.onWindowEvent(event.window);
                if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
                    relayout();
                } else if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
                    cancelWindowTouches();
                    modifiers_.clear();
                    takenKeys_.clear();
                    injectLifecycle(Lifecycle::suspend);
                } else if (event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) {
                    injectLifecycle(Lifecycle::resume);
                }
                break;
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP:
            case SDL_MOUSEMOTION: {
                if (event.button.which == SDL_TOUCH_MOUSEID) break;  // fingers come on their own
                if (event.type == SDL_MOUSEMOTION) {
                    if (!mouseDown_) break;
                    Vec2 p = fromWindow(float(event.motion.x), float(event.motion.y));
                    mouseX_ = p.x, mouseY_ = p.y;
                    deliverTouch(0, TouchPhase::moved, p.x, p.y);
                    break;
                }
                if (event.button.button != SDL_BUTTON_LEFT) break;
                Vec2 p = fromWindow(float(event.button.x), float(event.button.y));
                const bool down = event.type == SDL_MOUSEBUTTONDOWN;
                if (down == mouseDown_) break;  // a press or release we never saw the other half of
                mouseDown_ = down;
                mouseX_ = p.x, mouseY_ = p.y;
                deliverTouch(0, down ? TouchPhase::began : TouchPhase::ended, p.x, p.y);
                break;
            }
            case SDL_FINGERDOWN:
            case SDL_FINGERMOTION:
            case SDL_FINGERUP: {
                const bool down = event.type == SDL_FINGERDOWN;
                Finger* f = finger(event.tfinger.fingerId, down);
                if (!f) break;
                Vec2 p = stage_->windowToContent(event.tfinger.x * renderer_->width(),
                                                 event.tfinger.y * renderer_->height());
                f->x = p.x, f->y = p.y;
                const int id = f->touchId;
                TouchPhase phase = down                         ? TouchPhase::began
                                   : event.type == SDL_FINGERUP ? TouchPhase::ended
                                                                : TouchPhase::moved;
                if (phase == TouchPhase::ended) {
                    std::erase_if(fingers_, [&](const Finger& g) { return g.touchId == id; });
                }
                deliverTouch(id, phase, p.x, p.y);
                break;
            }
            case SDL_KEYDOWN:
            case SDL_KEYUP: {
                if (event.key.repeat) break;
                const char* name = SDL_GetKeyName(event.key.keysym.sym);
                if (!name || !*name) break;
                deliverKey(name, event.type == SDL_KEYDOWN ? KeyPhase::down : KeyPhase::up);
                break;
            }
            default:
                break;
        }
    }
}

void App::runFrame() {
    clock_.advance();
    const double now = clock_.nowMs();
    const int64_t frame = clock_.frame();
    processSceneRequests();  // what was asked between frames (start-up)

    pollWindowEvents();
    for (const ScriptEvent& e : automation_->eventsAt(frame)) playScriptEvent(e);
    runInputHooks();
    processSceneRequests();

    timers_.fireDue(now);
    processSceneRequests();
    frameListeners_.dispatch();
    processSceneRequests();
    transitions_.step(now);
    processSceneRequests();
    physics_->step();
    processSceneRequests();
    afterPhysicsListeners_.dispatch();
    processSceneRequests();
    http_->poll();
    audio_->update(now);
    urlOpener_.reap();
    processSceneRequests();

    if (failStatus_ != 0) return;
    if (!headless() || automation_->screenshotAt(frame)) renderer_->render(*stage_);
    endOfFrame();
}

// With TUMBLET_TIMING_ORIGIN_NS set (a CLOCK_MONOTONIC reading taken by whoever started the
// process), the end of frame 1 is told on stderr, so that a benchmark can time the start-up.
namespace {

void reportFirstFrameEnd() {
    const char* origin = std::getenv("TUMBLET_TIMING_ORIGIN_NS");
    if (!origin) return;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const long long nowNs = now.tv_sec * 1'000'000'000LL + now.tv_nsec;
    log(LogLevel::info, "timing: frame 1 ended ", (nowNs - std::atoll(origin)) / 1000,
        " us after the origin");
}

}  // namespace

void App::endOfFrame() {
    if (clock_.frame() == 1) reportFirstFrameEnd();
    automation_->endFrame(*this);
    transitions_.purgeRemoved();
    input_->purgeRemoved();
    stage_->collectGarbage();
}

void App::pace() {
    // A fixed step in real time; a slow frame is caught up, a long stall is forgiven.
    const uint64_t frequency = SDL_GetPerformanceFrequency();
    const uint64_t step = frequency / Clock::kFramesPerSecond;
    nextFrameTicks_ += step;
    uint64_t now = SDL_GetPerformanceCounter();
    if (now > nextFrameTicks_ + kMaxPacingDebtFrames * step) nextFrameTicks_ = now;
    while (now < nextFrameTicks_) {
        uint64_t waitMs = (nextFrameTicks_ - now) * 1000 / frequency;
        if (waitMs > 1) SDL_Delay(static_cast<Uint32>(waitMs - 1));
        now = SDL_GetPerformanceCounter();
    }
}

int App::run() {
    if (!initialised_) return 1;
    nextFrameTicks_ = SDL_GetPerformanceCounter();
    while (true) {
        runFrame();
        if (exitRequested_) break;
        if (config_.maxFrames > 0 && clock_.frame() >= config_.maxFrames) break;
        if (!headless()) pace();
    }
    windowKeeper_.save();
    // An output that was asked for and not written is a failed run, whatever the game did.
    const bool written = automation_->finish();
    if (failStatus_ != 0) return failStatus_;
    return written ? 0 : 1;
}

bool App::screenshot(const std::string& path) {
    renderer_->render(*stage_);
    return renderer_->savePng(path);
}

std::string App::dumpJson() {
    return Automation::dump(*this);
}

}  // namespace engine
