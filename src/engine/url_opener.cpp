#include "engine/url_opener.h"

#include "engine/log.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstring>

extern char** environ;

namespace engine {

namespace {

// RAII over the two spawn descriptions.
struct SpawnSetup {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    SpawnSetup() {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attributes);
    }
    ~SpawnSetup() {
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;
};

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(), [](char p, char t) {
               return std::tolower(static_cast<unsigned char>(t)) == p;
           });
}

// The address as it may appear in a diagnostic line: one line, not too long.
std::string printable(std::string_view url) {
    constexpr size_t kMostShown = 80;
    std::string shown(url.substr(0, kMostShown));
    for (char& c : shown) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f) c = '?';
    }
    if (url.size() > kMostShown) shown += "...";
    return shown;
}

}  // namespace

UrlOpener::~UrlOpener() {
    // Whatever still runs is left to finish on its own; ones already done are collected now.
    reap();
}

bool UrlOpener::isWebAddress(std::string_view url) {
    std::string_view rest;
    if (startsWithNoCase(url, "https://")) {
        rest = url.substr(8);
    } else if (startsWithNoCase(url, "http://")) {
        rest = url.substr(7);
    } else {
        return false;
    }
    if (rest.empty() || rest.front() == '/') return false;
    return std::none_of(url.begin(), url.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u <= 0x20 || u == 0x7f;
    });
}

bool UrlOpener::open(std::string_view url) {
    std::string address(url);
    if (!isWebAddress(url)) {
        log(LogLevel::warning, "not opening \"", printable(url),
            "\": only http and https addresses open");
        return false;
    }
    if (command_.empty()) {
        log(LogLevel::warning, "not opening ", address, ": no URL opener is set");
        return false;
    }

    SpawnSetup setup;
    // Nothing of ours reaches the program: no input, its output on our standard error (standard
    // output carries the game's console lines), none of our other files.
    posix_spawn_file_actions_addopen(&setup.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&setup.actions, STDERR_FILENO, STDOUT_FILENO);
    posix_spawn_file_actions_addclosefrom_np(&setup.actions, STDERR_FILENO + 1);
    // Default signal handling and an empty mask, and a process group of its own, so that a
    // Ctrl-C meant for the game does not close the browser it opened.
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&setup.attributes, &none);
    posix_spawnattr_setsigdefault(&setup.attributes, &all);
    posix_spawnattr_setpgroup(&setup.attributes, 0);
    posix_spawnattr_setflags(
        &setup.attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);

    std::string program = command_;
    char* argv[] = {program.data(), address.data(), nullptr};
    pid_t pid = 0;
    const int error =
        posix_spawnp(&pid, program.c_str(), &setup.actions, &setup.attributes, argv, environ);
    if (error != 0) {
        log(LogLevel::warning, "cannot run the URL opener ", program, ": ", std::strerror(error));
        return false;
    }
    children_.push_back(pid);
    return true;
}

void UrlOpener::reap() {
    std::erase_if(children_, [this](pid_t pid) {
        int status = 0;
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == 0) return false;  // still running
        if (done < 0) return true;    // not ours any more
        if (WIFEXITED(status) && WEXITSTATUS(status) != 0) {
            log(LogLevel::warning, "the URL opener ", command_, " ended with status ",
                WEXITSTATUS(status));
        } else if (WIFSIGNALED(status)) {
            log(LogLevel::warning, "the URL opener ", command_, " was stopped by signal ",
                WTERMSIG(status));
        }
        return true;
    });
}

}  // namespace engine
