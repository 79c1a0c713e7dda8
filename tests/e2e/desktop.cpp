#include "e2e/desktop.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string_view>
#include <thread>
#include <vector>

extern char** environ;

namespace e2e {

namespace {

constexpr const char* kPrograms[] = {"Xvfb", "openbox", "xdotool", "xwininfo", "xprop", "import"};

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

VirtualDesktop::VirtualDesktop() {
    if (unavailable()) return;
    // The server tells the display number it found free on a pipe of ours.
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
    while (poll(&wait, 1, 10000) > 0 && read(pipeFds[0], &c, 1) == 1 && c != '\n') number += c;
    close(pipeFds[0]);
    if (server_ <= 0 || number.empty()) return;
    const std::string display = ":" + number;

    setenv("DISPLAY", display.c_str(), 1);
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    windowManager_ = spawn({"openbox"}, &actions);
    posix_spawn_file_actions_destroy(&actions);
    unsetenv("DISPLAY");
    // Ready once the window manager has told the desktop it is there.
    const std::string check =
        "DISPLAY=" + display + " xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q window";
    for (int i = 0; i < 100; ++i) {
        if (std::system(check.c_str()) == 0) {
            // It announces itself before it manages windows: a window mapped in that moment may
            // never be told it was (SDL then waits for it for ever).
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            display_ = display;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

VirtualDesktop::~VirtualDesktop() {
    stop(windowManager_);
    stop(server_);
}

}  // namespace e2e
