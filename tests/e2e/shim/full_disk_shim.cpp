// A full disk for the end-to-end tests, without a disk to fill: preloaded into the game
// (LD_PRELOAD), it fails with ENOSPC every write to a file whose path contains the text of
// TUMBLET_FULL_DISK, or only the first TUMBLET_FULL_DISK_TIMES of them when that is set.
#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::atomic<long> failures{0};

bool diskIsFullFor(int fd) {
    const char* part = std::getenv("TUMBLET_FULL_DISK");
    if (!part || !*part || fd < 0) return false;
    char link[64], path[PATH_MAX];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = ::readlink(link, path, sizeof path - 1);
    if (n <= 0) return false;
    path[n] = '\0';
    if (!std::strstr(path, part)) return false;
    if (const char* times = std::getenv("TUMBLET_FULL_DISK_TIMES")) {
        if (failures.fetch_add(1) >= std::atol(times)) return false;
    }
    return true;
}

template <class Function>
Function real(const char* name) {
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" {

ssize_t write(int fd, const void* data, size_t size) {
    static const auto next = real<ssize_t (*)(int, const void*, size_t)>("write");
    if (diskIsFullFor(fd)) {
        errno = ENOSPC;
        return -1;
    }
    return next(fd, data, size);
}

size_t fwrite(const void* data, size_t size, size_t count, FILE* file) {
    static const auto next = real<size_t (*)(const void*, size_t, size_t, FILE*)>("fwrite");
    if (diskIsFullFor(::fileno(file))) {
        errno = ENOSPC;
        return 0;
    }
    return next(data, size, count, file);
}

}  // extern "C"
