// Preloaded into the game by window_bench.py: every SDL_RenderPresent is timed (CLOCK_MONOTONIC)
// and the times are written, one a line in nanoseconds, to $TUMBLET_PRESENT_LOG when the process
// ends. It changes nothing the game does, so that any build can be measured the same way.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

typedef struct SDL_Renderer SDL_Renderer;

enum { kMostPresents = 1 << 17 };
static long long presents[kMostPresents];
static int count;

void SDL_RenderPresent(SDL_Renderer* renderer) {
    static void (*real)(SDL_Renderer*);
    if (!real) real = (void (*)(SDL_Renderer*))dlsym(RTLD_NEXT, "SDL_RenderPresent");
    real(renderer);
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    if (count < kMostPresents) presents[count++] = now.tv_sec * 1000000000LL + now.tv_nsec;
}

__attribute__((destructor)) static void writePresents(void) {
    const char* path = getenv("TUMBLET_PRESENT_LOG");
    FILE* out = path ? fopen(path, "w") : NULL;
    if (!out) return;
    for (int i = 0; i < count; ++i) fprintf(out, "%lld\n", presents[i]);
    fclose(out);
}
