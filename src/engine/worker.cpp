#include "engine/worker.h"

#include <SDL.h>

#include <utility>

namespace engine {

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
        if (!thread_.joinable()) {
            thread_ = std::thread([this] {
                loop();
                // SDL keeps an error text per thread; a thread it did not start must free it.
                SDL_TLSCleanup();
            });
        }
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

}  // namespace engine
