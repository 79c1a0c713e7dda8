// Threads beside the event thread for decoding what a screen needs (pictures, tunes, fonts).
// Jobs start in the order they were posted (but for those posted to go next), on as many threads as
// the worker was given (one by default: then they also end in that order). A job gives its result
// through a future that the event thread waits on when it needs it, so what the game shows never
// depends on when a job finished (a lag given at construction holds every job back, to show just
// that). Destroying the worker lets the jobs under way finish (a long one may give up early:
// stopRequested()), drops the jobs not started and joins the threads.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace engine {

class Worker {
  public:
    explicit Worker(int threads = 1, std::chrono::milliseconds lag = {});
    ~Worker();
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

    // Runs the job on one of the worker's threads (started as jobs come); its future waits for it.
    // A job dropped at shutdown gives a default result.
    // `next`: before the jobs waiting, for the rest of a piece of work already under way.
    template <class Result>
    std::shared_future<Result> post(std::function<Result()> job, bool next = false) {
        auto promise = std::make_shared<std::promise<Result>>();
        std::shared_future<Result> result = promise->get_future().share();
        enqueue([promise, job = std::move(job)](
                    bool dropped) { promise->set_value(dropped ? Result{} : job()); },
                next);
        return result;
    }

    // True on a worker's thread once that worker is being destroyed: a long job under way may give
    // up rather than hold up the end of the process. Always false on any other thread.
    static bool stopRequested();

  private:
    void enqueue(std::function<void(bool dropped)> job, bool next);
    void loop();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void(bool)>> jobs_;
    std::atomic<bool> stopping_ = false;
    std::chrono::milliseconds lag_;
    size_t mostThreads_;
    size_t idle_ = 0;  // threads without a job
    std::vector<std::thread> threads_;
};

}  // namespace engine
