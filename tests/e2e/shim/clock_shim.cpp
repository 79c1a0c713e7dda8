// A clock that is off, for the end-to-end tests: preloaded into a process (LD_PRELOAD), it adds
// TUMBLET_CLOCK_OFFSET seconds to every reading of the wall clock. The steady clocks stay true.
#include <dlfcn.h>
#include <sys/time.h>
#include <time.h>

#include <cstdlib>

namespace {

long offsetSeconds() {
    static const long offset = [] {
        const char* text = std::getenv("TUMBLET_CLOCK_OFFSET");
        return text ? std::atol(text) : 0L;
    }();
    return offset;
}

using ClockGettime = int (*)(clockid_t, timespec*);

}  // namespace

extern "C" int clock_gettime(clockid_t clock, timespec* now) {
    static const auto real = reinterpret_cast<ClockGettime>(::dlsym(RTLD_NEXT, "clock_gettime"));
    const int result = real(clock, now);
    if (result == 0 && (clock == CLOCK_REALTIME || clock == CLOCK_REALTIME_COARSE)) {
        now->tv_sec += offsetSeconds();
    }
    return result;
}

extern "C" time_t time(time_t* out) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    if (out) *out = now.tv_sec;
    return now.tv_sec;
}
