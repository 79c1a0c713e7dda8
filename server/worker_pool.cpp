/*
 * Starts posted jobs in order of arrival on a fixed set of threads, with a bounded queue: post()
 * adds a job and wakes a thread, and work() takes jobs until the pool stops.
 */
#include "worker_pool.h"

namespace server {

WorkerPool::WorkerPool(int threads, size_t mostQueued) : mostQueued_(mostQueued) {
    for (int i = 0; i < threads; ++i) threads_.emplace_back([this] { work(); });
}

WorkerPool::~WorkerPool() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : threads_) t.join();
}

bool WorkerPool::post(std::function<void()> job) {
    {
        std::lock_guard lock(mutex_);
        if (stopping_ || jobs_.size() >= mostQueued_) return false;
        jobs_.push_back(std::move(job));
    }
    wake_.notify_one();
    return true;
}

void WorkerPool::work() {
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            // Empty here means stopping: jobs still queued are run first, so the destructor's join
            // waits for them.
            if (jobs_.empty()) return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        job();
    }
}

}  // namespace server
