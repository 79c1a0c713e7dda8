// A thread beside the event thread for decoding what a later screen needs (pictures, tunes).
// Jobs run one after another in the order they were posted. A job gives its result through a
// future that the event thread waits on when it needs it, so what the game shows never depends
// on when a job finished. Destroying the worker stops it promptly: files that a job is still
// reading read as ended, the jobs not started are dropped, and the thread is joined.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

struct SDL_RWops;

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

    // A file opened for reading that reads as ended once the worker is stopping, so that a
    // decoder working on it gives up at once. nullptr when it cannot be opened.
    SDL_RWops* openFile(const std::string& path);

  private:
    void enqueue(std::function<void(bool dropped)> job);
    void loop();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void(bool)>> jobs_;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

}  // namespace engine
