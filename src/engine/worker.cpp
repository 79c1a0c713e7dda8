#include "engine/worker.h"

#include <SDL.h>

#include <utility>

namespace engine {

namespace {

// An SDL_RWops over a file that reads nothing more once the flag is up.
SDL_RWops* inner(SDL_RWops* file) {
    return static_cast<SDL_RWops*>(file->hidden.unknown.data1);
}
bool stopped(SDL_RWops* file) {
    return static_cast<const std::atomic<bool>*>(file->hidden.unknown.data2)->load();
}

Sint64 stoppableSize(SDL_RWops* file) {
    return SDL_RWsize(inner(file));
}
Sint64 stoppableSeek(SDL_RWops* file, Sint64 offset, int whence) {
    return SDL_RWseek(inner(file), offset, whence);
}
size_t stoppableRead(SDL_RWops* file, void* data, size_t size, size_t count) {
    if (stopped(file)) return 0;
    return SDL_RWread(inner(file), data, size, count);
}
size_t stoppableWrite(SDL_RWops*, const void*, size_t, size_t) {
    return 0;
}
int stoppableClose(SDL_RWops* file) {
    const int status = SDL_RWclose(inner(file));
    SDL_FreeRW(file);
    return status;
}

}  // namespace

Worker::~Worker() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
    // Whatever never ran still answers, so that nobody waits for it for ever.
    for (auto& job : jobs_) job(true);
}

void Worker::enqueue(std::function<void(bool)> job) {
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
        if (!thread_.joinable()) thread_ = std::thread([this] { loop(); });
    }
    wake_.notify_one();
}

void Worker::loop() {
    std::unique_lock lock(mutex_);
    while (true) {
        wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
        if (stopping_) return;
        auto job = std::move(jobs_.front());
        jobs_.pop_front();
        lock.unlock();
        job(false);
        lock.lock();
    }
}

SDL_RWops* Worker::openFile(const std::string& path) {
    SDL_RWops* file = SDL_RWFromFile(path.c_str(), "rb");
    if (!file) return nullptr;
    SDL_RWops* stoppable = SDL_AllocRW();
    if (!stoppable) {
        SDL_RWclose(file);
        return nullptr;
    }
    stoppable->type = SDL_RWOPS_UNKNOWN;
    stoppable->size = stoppableSize;
    stoppable->seek = stoppableSeek;
    stoppable->read = stoppableRead;
    stoppable->write = stoppableWrite;
    stoppable->close = stoppableClose;
    stoppable->hidden.unknown.data1 = file;
    stoppable->hidden.unknown.data2 = &stopping_;
    return stoppable;
}

}  // namespace engine
