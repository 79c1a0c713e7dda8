// A full disk for the end-to-end tests, without a disk to fill: preloaded into the game
// (LD_PRELOAD), it fails with ENOSPC every write to a file whose path contains the text of
// TUMBLET_FULL_DISK, or only the first TUMBLET_FULL_DISK_TIMES of them when that is set. With
// TUMBLET_FULL_DISK_AFTER the disk fills up after that many bytes written to such files: the
// write that reaches the limit is cut short, and the ones after it fail.
#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::atomic<long> failures{0};
std::atomic<long> written{0};

// Whether the writes to the file go to the disk that fills up.
bool watched(int fd) {
    const char* part = std::getenv("TUMBLET_FULL_DISK");
    if (!part || !*part || fd < 0) return false;
    char link[64], path[PATH_MAX];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = ::readlink(link, path, sizeof path - 1);
    if (n <= 0) return false;
    path[n] = '\0';
    return std::strstr(path, part) != nullptr;
}

bool diskIsFullFor(int fd) {
    if (!watched(fd)) return false;
    if (const char* times = std::getenv("TUMBLET_FULL_DISK_TIMES")) {
        if (failures.fetch_add(1) >= std::atol(times)) return false;
    }
    return true;
}

// How many of `size` bytes still fit on the disk; all of them when it never fills up.
size_t room(size_t size) {
    const char* after = std::getenv("TUMBLET_FULL_DISK_AFTER");
    const long limit = after ? std::atol(after) : -1;
    if (limit < 0) return size;
    const long before = written.fetch_add(static_cast<long>(size));
    if (before >= limit) return 0;
    return std::min(size, static_cast<size_t>(limit - before));
}

template <class Function>
Function real(const char* name) {
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" {

ssize_t write(int fd, const void* data, size_t size) {
    static const auto next = real<ssize_t (*)(int, const void*, size_t)>("write");
    if (std::getenv("TUMBLET_FULL_DISK_AFTER") && watched(fd)) {
        const size_t fits = room(size);
        if (fits == 0) {
            errno = ENOSPC;
            return -1;
        }
        return next(fd, data, fits);
    }
    if (diskIsFullFor(fd)) {
        errno = ENOSPC;
        return -1;
    }
    return next(fd, data, size);
}

size_t fwrite(const void* data, size_t size, size_t count, FILE* file) {
    static const auto next = real<size_t (*)(const void*, size_t, size_t, FILE*)>("fwrite");
    if (std::getenv("TUMBLET_FULL_DISK_AFTER") && size > 0 && watched(::fileno(file))) {
        const size_t fits = room(size * count) / size;
        if (fits < count) errno = ENOSPC;
        return fits == 0 ? 0 : next(data, size, fits, file);
    }
    if (diskIsFullFor(::fileno(file))) {
        errno = ENOSPC;
        return 0;
    }
    return next(data, size, count, file);
}

}  // extern "C"
