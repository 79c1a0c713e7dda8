#include "engine/worker.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace engine
