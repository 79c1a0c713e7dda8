#include "e2e/desktop.h"

#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string_view>
#include <vector>

extern char** environ;

namespace e2e {

namespace {

constexpr const char* kPrograms[] = {"Xvfb", "openbox", "xdotool", "xwininfo", "import"};
// Long enough for a machine under any load: a desktop not up by then never comes.
constexpr int kStartLimitMs = 60000;

bool onPath(std::string_view program) {
    const char* path = std::getenv("PATH");
    std::string_view rest = path ? path : "";
    while (!rest.empty()) {
        const size_t colon = rest.find(':');
        const std::string dir(rest.substr(0, colon));
        rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
        if (access((dir + "/" + std::string(program)).c_str(), X_OK) == 0) return true;
    }
    return false;
}

pid_t spawn(std::vector<std::string> args, const posix_spawn_file_actions_t* actions) {
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], actions, nullptr, argv.data(), environ) != 0) return -1;
    return pid;
}

void stop(pid_t pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
}

}  // namespace

std::optional<std::string> VirtualDesktop::unavailable() {
    for (const char* program : kPrograms)
        if (!onPath(program)) return std::string(program) + " is not installed";
    return std::nullopt;
}

VirtualDesktop::VirtualDesktop(WindowManager manager) {
    if (unavailable()) return;
    // The server tells the display number it found free on a pipe of ours, once it takes
    // clients.
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 3);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    server_ = spawn({"Xvfb", "-displayfd", "3", "-screen", "0", "1920x1080x24", "-nolisten", "tcp"},
                    &actions);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    std::string number;
    pollfd wait{pipeFds[0], POLLIN, 0};
    char c = 0;
    while (poll(&wait, 1, kStartLimitMs) > 0 && read(pipeFds[0], &c, 1) == 1 && c != '\n')
        number += c;
    close(pipeFds[0]);
    if (server_ <= 0 || number.empty()) return;
    const std::string display = ":" + number;
    if (manager == WindowManager::none) {
        display_ = display;
        return;
    }

    setenv("DISPLAY", display.c_str(), 1);
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    windowManager_ = spawn({"openbox"}, &actions);
    posix_spawn_file_actions_destroy(&actions);
    unsetenv("DISPLAY");
    if (windowManager_ > 0 && framesNewWindows(display)) display_ = display;
}

// A window manager announces itself before it manages windows, and a window mapped in that moment
// may never be told it was (SDL then waits for it for ever): the desktop is ready once a window
// of its own, mapped after the manager started, has been put in a frame.
bool VirtualDesktop::framesNewWindows(const std::string& display) {
    std::unique_ptr<Display, decltype(&XCloseDisplay)> x(XOpenDisplay(display.c_str()),
                                                         &XCloseDisplay);
    if (!x) return false;
    const Window probe =
        XCreateSimpleWindow(x.get(), DefaultRootWindow(x.get()), 0, 0, 16, 16, 0, 0, 0);
    XSelectInput(x.get(), probe, StructureNotifyMask);
    XMapWindow(x.get(), probe);
    XFlush(x.get());
    bool framed = false;
    pollfd events{ConnectionNumber(x.get()), POLLIN, 0};
    while (!framed) {
        if (XPending(x.get()) == 0 && poll(&events, 1, kStartLimitMs) <= 0) break;
        while (!framed && XPending(x.get()) > 0) {
            XEvent event;
            XNextEvent(x.get(), &event);
            framed = event.type == ReparentNotify;
        }
    }
    XDestroyWindow(x.get(), probe);
    XSync(x.get(), False);
    return framed;
}

VirtualDesktop::~VirtualDesktop() {
    stop(windowManager_);
    stop(server_);
}

}  // namespace e2e
