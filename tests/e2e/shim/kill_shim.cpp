// A power cut for the end-to-end tests, preloaded into the game (LD_PRELOAD): it kills the process
// with SIGKILL just before the TUMBLET_KILL_AT-th file call (counting from 1) on a path that
// contains the text of TUMBLET_KILL_IN, or TUMBLET_KILL_AFTER_US microseconds after it started.
// The calls counted are those a store makes: making the temporary file, writing, syncing and
// closing it, renaming it over the record.
#include <dlfcn.h>
#include <pthread.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

std::atomic<long> calls{0};

bool watched(const char* path) {
    const char* part = std::getenv("TUMBLET_KILL_IN");
    return part && *part && path && std::strstr(path, part);
}

bool watchedFd(int fd) {
    if (fd < 0) return false;
    char link[64], path[PATH_MAX];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = ::readlink(link, path, sizeof path - 1);
    if (n <= 0) return false;
    path[n] = '\0';
    return watched(path);
}

// Counts the call and dies when it is the chosen one.
void count(bool isWatched) {
    if (!isWatched) return;
    const char* at = std::getenv("TUMBLET_KILL_AT");
    if (at && calls.fetch_add(1) + 1 == std::atol(at)) ::kill(::getpid(), SIGKILL);
}

void* killLater(void* micros) {
    const long us = reinterpret_cast<long>(micros);
    timespec wait{us / 1000000, (us % 1000000) * 1000};
    while (::nanosleep(&wait, &wait) != 0) {
    }
    ::kill(::getpid(), SIGKILL);
    return nullptr;
}

__attribute__((constructor)) void startTimer() {
    const char* after = std::getenv("TUMBLET_KILL_AFTER_US");
    if (!after) return;
    pthread_t thread;
    if (::pthread_create(&thread, nullptr, killLater, reinterpret_cast<void*>(std::atol(after))) ==
        0)
        ::pthread_detach(thread);
}

template <class Function>
Function real(const char* name) {
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" {

int mkstemp(char* pattern) {
    static const auto next = real<int (*)(char*)>("mkstemp");
    count(watched(pattern));
    return next(pattern);
}

ssize_t write(int fd, const void* data, size_t size) {
    static const auto next = real<ssize_t (*)(int, const void*, size_t)>("write");
    count(watchedFd(fd));
    return next(fd, data, size);
}

int fsync(int fd) {
    static const auto next = real<int (*)(int)>("fsync");
    count(watchedFd(fd));
    return next(fd);
}

int close(int fd) {
    static const auto next = real<int (*)(int)>("close");
    count(watchedFd(fd));
    return next(fd);
}

int rename(const char* from, const char* to) {
    static const auto next = real<int (*)(const char*, const char*)>("rename");
    count(watched(from) || watched(to));
    return next(from, to);
}

}  // extern "C"
