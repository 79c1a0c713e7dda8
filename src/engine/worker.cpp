#include "engine/worker.h"

#include <SDL.h>

#include <algorithm>
#include <thread>
#include <utility>

namespace engine {

namespace {
thread_local const std::atomic<bool>* stopping = nullptr;  // the worker of this thread's
}  // namespace

bool Worker::stopRequested() {
    return stopping && stopping->load(std::memory_order_relaxed);
}

Worker::Worker(int threads, std::chrono::milliseconds lag)
    : lag_(lag), mostThreads_(static_cast<size_t>(std::max(1, threads))) {}

Worker::~Worker() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& thread : threads_) thread.join();
    // Whatever never ran still answers, so that nobody waits for it for ever.
    for (auto& job : jobs_) job(true);
}

void Worker::enqueue(std::function<void(bool)> job, bool next) {
    {
        std::lock_guard lock(mutex_);
        if (next)
            jobs_.push_front(std::move(job));
        else
            jobs_.push_back(std::move(job));
        // Another thread only when every one is busy with a job of its own.
        if (jobs_.size() > idle_ && threads_.size() < mostThreads_) {
            ++idle_;
            threads_.emplace_back([this] {
                loop();
                // SDL keeps an error text per thread; a thread it did not start must free it.
                SDL_TLSCleanup();
            });
        }
    }
    wake_.notify_one();
}

void Worker::loop() {
    stopping = &stopping_;
    std::unique_lock lock(mutex_);
    while (true) {
        wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
        if (stopping_) return;
        auto job = std::move(jobs_.front());
        jobs_.pop_front();
        --idle_;
        lock.unlock();
        if (lag_.count() > 0) std::this_thread::sleep_for(lag_);
        job(false);
        lock.lock();
        ++idle_;
    }
}

}  // namespace engine
