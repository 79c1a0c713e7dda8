// A fixed number of threads that run posted jobs in order. The queue has a bound: a job posted
// to a full queue is refused at once, so that a flood waits nowhere. The destructor runs what is
// queued and joins the threads.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace server {

class WorkerPool {
  public:
    WorkerPool(int threads, size_t mostQueued);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // False when the queue is full or the pool is stopping: the job is not run.
    bool post(std::function<void()> job);

  private:
    void work();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
    size_t mostQueued_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace server
