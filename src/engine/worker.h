// A thread beside the event thread for decoding what a later screen needs (pictures, tunes).
// Jobs run one after another in the order they were posted. A job gives its result through a
// future that the event thread waits on when it needs it, so what the game shows never depends
// on when a job finished. Destroying the worker lets the job under way finish (a decoder cut
// short mid-file complains), drops the jobs not started and joins the thread.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

namespace engine {

class Worker {
  public:
    Worker() = default;
    ~Worker();
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

    // Runs the job on the worker's thread (started with the first job); its future waits for it.
    // A job dropped at shutdown gives a default result.
    template <class Result>
    std::shared_future<Result> post(std::function<Result()> job) {
        auto promise = std::make_shared<std::promise<Result>>();
        std::shared_future<Result> result = promise->get_future().share();
        enqueue([promise, job = std::move(job)](bool dropped) {
            promise->set_value(dropped ? Result{} : job());
        });
        return result;
    }

  private:
    void enqueue(std::function<void(bool dropped)> job);
    void loop();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void(bool)>> jobs_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace engine
