#include "platform/workqueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

TEST(WorkQueue, RunsJobsInOrderOffThePostingThreadAndDrainWaitsForAll) {
    std::vector<int> seen;   // touched only by the queue's thread until Drain returns
    std::thread::id ranOn;
    plat::TWorkQueue<int> q([&](int& n) {
        // Slow first jobs: a Drain that returned early would see a short list.
        if (n < 3) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ranOn = std::this_thread::get_id();
        seen.push_back(n);
    });
    for (int i = 0; i < 200; ++i) q.Post(i);
    q.Drain();
    ASSERT_EQ(seen.size(), 200u);
    for (int i = 0; i < 200; ++i) EXPECT_EQ(seen[static_cast<size_t>(i)], i);
    EXPECT_NE(ranOn, std::this_thread::get_id());
    // The queue goes on after a drain, and a drain with nothing posted returns.
    q.Drain();
    q.Post(200);
    q.Drain();
    EXPECT_EQ(seen.back(), 200);
}

TEST(WorkQueue, AThrowingJobDoesNotStopTheOthers) {
    std::vector<int> seen;
    plat::TWorkQueue<int> q([&](int& n) {
        if (n == 1) throw std::runtime_error("disk full");
        seen.push_back(n);
    });
    for (int i = 0; i < 3; ++i) q.Post(i);
    q.Drain();
    EXPECT_EQ(seen, (std::vector<int>{0, 2}));
}

TEST(WorkQueue, DestructionRunsWhatIsStillQueued) {
    std::atomic<int> done{0};
    {
        plat::TWorkQueue<int> q([&](int&) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            ++done;
        });
        for (int i = 0; i < 20; ++i) q.Post(i);
    }
    EXPECT_EQ(done.load(), 20);
}

}  // namespace
