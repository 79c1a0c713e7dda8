#include "engine/worker.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace engine {
namespace {

TEST(Worker, RunsJobsInTheOrderPostedAndAnswersThroughTheirFutures) {
    Worker worker;
    std::vector<int> order;  // only the worker's thread writes it until the last future is read
    std::vector<std::shared_future<int>> results;
    for (int i = 0; i < 5; ++i) {
        results.push_back(worker.post<int>([&order, i] {
            order.push_back(i);
            return i * i;
        }));
    }
    for (int i = 0; i < 5; ++i) EXPECT_EQ(results[i].get(), i * i);
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
}

// With more threads, a job does not wait for one under way: here each of two jobs waits for the
// other to have started.
TEST(Worker, JobsRunSideBySideOnSeveralThreads) {
    Worker worker(2);
    std::promise<void> secondStarted;
    std::future<void> secondHasStarted = secondStarted.get_future();
    auto first = worker.post<bool>([&secondHasStarted] {
        return secondHasStarted.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    });
    auto second = worker.post<bool>([&secondStarted] {
        secondStarted.set_value();
        return true;
    });
    EXPECT_TRUE(second.get());
    EXPECT_TRUE(first.get());
}

// Stopping waits for the job under way; a job that had not started by then answers with nothing
// (whether the second one had is up to the threads), and nobody waits for ever.
TEST(Worker, StoppingFinishesTheCurrentJobAndDropsTheOthers) {
    std::promise<void> started, release;
    auto gate = release.get_future().share();
    std::shared_future<std::string> current, later;
    auto worker = std::make_unique<Worker>();
    current = worker->post<std::string>([&started, gate] {
        started.set_value();
        gate.wait();
        return std::string("done");
    });
    later = worker->post<std::string>([] { return std::string("never"); });
    started.get_future().wait();
    std::thread stopper([&worker] { worker.reset(); });
    release.set_value();
    stopper.join();
    EXPECT_EQ(current.get(), "done");
    const std::string second = later.get();
    EXPECT_TRUE(second.empty() || second == "never") << second;
}

// A long job can tell that its worker is being destroyed and give up, so the end of the process
// does not wait for it; nowhere else does anything look stopped.
TEST(Worker, AJobUnderWaySeesItsWorkerStopping) {
    EXPECT_FALSE(Worker::stopRequested());
    std::promise<void> started;
    auto worker = std::make_unique<Worker>();
    std::shared_future<bool> gaveUp = worker->post<bool>([&started] {
        EXPECT_FALSE(Worker::stopRequested());
        started.set_value();
        const auto giveUpAt = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!Worker::stopRequested()) {
            if (std::chrono::steady_clock::now() > giveUpAt) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    });
    started.get_future().wait();
    worker.reset();
    EXPECT_TRUE(gaveUp.get());
    EXPECT_FALSE(Worker::stopRequested());
}

}  // namespace
}  // namespace engine
