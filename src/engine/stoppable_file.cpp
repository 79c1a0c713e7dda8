/*
 * Puts one SDL_RWops around another: size, seek, read and close go through to the inner file,
 * whose pointer sits in the wrapper's data1 field, until a stop request makes reads return 0.
 */
#include "engine/stoppable_file.h"

#include <SDL.h>

#include "engine/worker.h"

namespace engine {

namespace {

SDL_RWops* innerOf(SDL_RWops* outer) {
    return static_cast<SDL_RWops*>(outer->hidden.unknown.data1);
}

}  // namespace

SDL_RWops* stoppableFile(SDL_RWops* file) {
    if (!file) return nullptr;
    SDL_RWops* outer = SDL_AllocRW();
    if (!outer) return file;
    outer->hidden.unknown.data1 = file;
    outer->size = [](SDL_RWops* rw) -> Sint64 { return SDL_RWsize(innerOf(rw)); };
    outer->seek = [](SDL_RWops* rw, Sint64 offset, int whence) -> Sint64 {
        return SDL_RWseek(innerOf(rw), offset, whence);
    };
    outer->read = [](SDL_RWops* rw, void* to, size_t size, size_t count) -> size_t {
        // Checked before each read; one already under way is not broken off.
        if (Worker::stopRequested()) return 0;
        return SDL_RWread(innerOf(rw), to, size, count);
    };
    outer->write = [](SDL_RWops*, const void*, size_t, size_t) -> size_t { return 0; };
    outer->close = [](SDL_RWops* rw) {
        // The inner file is closed first because its pointer lives in rw.
        const int closed = SDL_RWclose(innerOf(rw));
        SDL_FreeRW(rw);
        return closed;
    };
    return outer;
}

}  // namespace engine
