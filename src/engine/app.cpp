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
#include <cerrno>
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

// The one teardown order. The scenes first: they let go of their objects, sounds and bodies while
// everything they use still exists. The workers next: their jobs decode for the audio and the
// pictures. Then what reads the input and draws over the stage, the stage itself (its objects
// and their textures, before the renderer), the world, the mixer, the window, and SDL.
App::~App() {
    if (scenes_) scenes_->destroyAll();
    if (physics_) physics_->clear();
    worker_.reset();
    soundWorker_.reset();
    events_.reset();
    automation_.reset();
    scenes_.reset();
    alerts_.reset();
    loading_.reset();
    input_.reset();
    http_.reset();
    stage_.reset();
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
    // Controllers are welcome, never needed: the game plays on without them.
    if (!headless()) {
        if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0) {
            sdlFlags_ |= SDL_INIT_GAMECONTROLLER;
        } else {
            log(LogLevel::warning, std::string("no controllers: ") + SDL_GetError());
        }
    }
    if ((imageDecoders_ & IMG_INIT_PNG) == 0) {
        return fail(std::string("cannot load the image decoders: ") + IMG_GetError());
    }

    if (headless()) {
        int width = config_.windowWidth, height = config_.windowHeight;
        if (width <= 0 || height <= 0)
            std::tie(width, height) = std::pair{kDefaultWidth, kDefaultHeight};
        windowWidth_ = width, windowHeight_ = height;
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
    events_ = std::make_unique<EventRouter>(*this, *automation_);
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

Subscription App::addInputHook(std::function<void()> hook) {
    return inputHooks_.add(std::move(hook));
}

void App::processSceneRequests() {
    scenes_->processPending(clock_.nowMs());
}

void App::setFullscreen(bool on) {
    if (on == fullscreen()) return;
    windowKeeper_.setFullscreen(on);
    if (!renderer_) return;
    if (!renderer_->windowed()) {
        renderer_->resizeHeadless(on ? kHeadlessDesktopWidth : windowWidth_,
                                  on ? kHeadlessDesktopHeight : windowHeight_);
    }
    relayout();
}

void App::resizeWindow(int width, int height) {
    if (fullscreen() || !renderer_) return;
    if (renderer_->windowed()) {
        // The window's size-changed event lays the view out again.
        SDL_SetWindowSize(renderer_->window(), width, height);
        return;
    }
    windowWidth_ = width, windowHeight_ = height;
    renderer_->resizeHeadless(width, height);
    relayout();
}

void App::relayout() {
    const int width = renderer_->width(), height = renderer_->height();
    if (width == stage_->windowWidth() && height == stage_->windowHeight()) return;
    stage_->setWindowSize(width, height);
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

void App::runFrame() {
    clock_.advance();
    const double now = clock_.nowMs();
    const int64_t frame = clock_.frame();
    processSceneRequests();  // what was asked between frames (start-up)

    events_->pollWindow();
    for (const ScriptEvent& e : automation_->eventsAt(frame)) events_->play(e);
    inputHooks_.dispatch();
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
    // Nobody sees a minimised window: nothing is drawn (a screenshot asked for still is).
    const bool seen = !headless() && events_->shown();
    if (seen || automation_->screenshotAt(frame)) renderer_->render(*stage_);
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

namespace {

int64_t monotonicNowNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1'000'000'000LL + now.tv_nsec;
}

// Sleeps to an absolute time on the monotonic clock: no wake-up early, no busy wait.
void sleepUntilNs(int64_t deadline) {
    const timespec at{static_cast<time_t>(deadline / 1'000'000'000LL),
                      static_cast<long>(deadline % 1'000'000'000LL)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {
    }
}

}  // namespace

void App::pace() {
    constexpr int64_t kSecondNs = 1'000'000'000LL;
    ++pacedFrames_;
    // Whole nanoseconds from the start of the stretch, so that 1/30 s never drifts.
    int64_t deadline = pacingStartNs_ + pacedFrames_ * kSecondNs / Clock::kFramesPerSecond;
    const int64_t now = monotonicNowNs();
    if (now > deadline + kMaxPacingDebtFrames * kSecondNs / Clock::kFramesPerSecond) {
        pacingStartNs_ = now;
        pacedFrames_ = 0;
        return;
    }
    if (now < deadline) sleepUntilNs(deadline);
}

bool App::windowHidden() const {
    return renderer_->windowed() && (SDL_GetWindowFlags(renderer_->window()) &
                                     (SDL_WINDOW_MINIMIZED | SDL_WINDOW_HIDDEN)) != 0;
}

void App::waitWhileHidden() {
    // A long wait on the window's queue: SIGTERM and the desktop's own events still wake it.
    constexpr int kWaitMs = 500;
    while (!exitRequested_ && !events_->shown() && windowHidden()) {
        SDL_WaitEventTimeout(nullptr, kWaitMs);
        events_->pollWindow();
    }
    // The frames go on from now, not from before the sleep.
    pacingStartNs_ = monotonicNowNs();
    pacedFrames_ = 0;
}

int App::run() {
    if (!initialised_) return 1;
    pacingStartNs_ = monotonicNowNs();
    pacedFrames_ = 0;
    while (true) {
        runFrame();
        if (exitRequested_) break;
        if (config_.maxFrames > 0 && clock_.frame() >= config_.maxFrames) break;
        if (headless()) continue;
        if (!events_->shown()) waitWhileHidden();
        pace();
    }
    windowKeeper_.save();
    // An output that was asked for and not written is a failed run, whatever the game did.
    const bool written = automation_->finish();
    scenes_->destroyAll();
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
