#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/thread.h"

using namespace plat;
using namespace std::chrono_literals;

namespace {

// Runs a function as its Execute; waits for it in its own destructor as derived classes must.
class FnThread : public TThread {
public:
    explicit FnThread(std::function<void(FnThread&)> fn) : fn_(std::move(fn)) {}
    // Execute uses fn_, which is destroyed before the base destructor runs, so the wait has to
    // happen here. Terminate comes first to let a polling body leave its loop early.
    ~FnThread() override {
        Terminate();
        WaitFor();
    }
    using TThread::Terminated;
    void Ret(int v) { SetReturnValue(v); }

protected:
    void Execute() override { fn_(*this); }

private:
    std::function<void(FnThread&)> fn_;
};

// Bounded wait for a condition, pumping the UI queue meanwhile.
template <class F>
bool PumpUntil(F cond, std::chrono::milliseconds limit = 5000ms) {
    auto end = std::chrono::steady_clock::now() + limit;
    // The condition is tested before the first pump, so one that already holds returns true
    // without running any queued call.
    while (!cond()) {
        if (std::chrono::steady_clock::now() > end) return false;
        Application::ProcessMessages();
        Sleep(1);
    }
    return true;
}

}  // namespace

TEST(TThread, CreatedSuspendedAndOnTerminateRunsOnlyInsideProcessMessages) {
    // Atomic because the worker writes it. The other variables are written by the handler, which
    // runs on this thread.
    std::atomic<bool> ran{false};
    int calls = 0;
    std::thread::id handlerThread;
    TThread* sender = nullptr;
    FnThread t([&](FnThread& self) {
        ran = true;
        self.Ret(7);
    });
    t.OnTerminate = [&](TThread* s) {
        ++calls;
        sender = s;
        handlerThread = std::this_thread::get_id();
    };
    // Gives a thread that wrongly started at construction time to show itself.
    Sleep(20);
    EXPECT_FALSE(ran) << "runs before Resume";
    EXPECT_FALSE(t.Started());

    t.Resume();
    EXPECT_EQ(t.WaitFor(), 7);
    EXPECT_TRUE(ran);
    EXPECT_TRUE(t.Finished());
    Sleep(20);
    EXPECT_EQ(calls, 0) << "OnTerminate ran outside ProcessMessages";

    // Another thread's ProcessMessages has no messages of the UI thread to run.
    std::thread other([] { Application::ProcessMessages(); });
    other.join();
    EXPECT_EQ(calls, 0);

    Application::ProcessMessages();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(sender, &t);
    EXPECT_EQ(handlerThread, std::this_thread::get_id());
    Application::ProcessMessages();
    EXPECT_EQ(calls, 1) << "ran twice";
}

TEST(TThread, TerminateIsAFlagThatExecutePolls) {
    std::atomic<bool> looping{false};
    FnThread t([&](FnThread& self) {
        // The bound ends the loop after roughly ten seconds if the flag never arrives; the result
        // is then 2 and the test fails instead of hanging.
        for (int i = 0; i < 10000 && !self.Terminated(); ++i) {
            looping = true;
            Sleep(1);
        }
        self.Ret(self.Terminated() ? 1 : 2);
    });
    t.Resume();
    t.Resume();  // a second Resume does not start a second thread
    // Makes sure Execute is already in its loop. A Terminate that came before the start would skip
    // Execute altogether, which is the next test's case.
    ASSERT_TRUE(PumpUntil([&] { return looping.load(); }));
    EXPECT_FALSE(t.Finished());
    t.Terminate();
    EXPECT_EQ(t.WaitFor(), 1);
    EXPECT_TRUE(t.Terminated());
}

TEST(TThread, NeverResumedOrTerminatedFirstSkipsExecute) {
    std::atomic<int> runs{0};
    {
        FnThread t([&](FnThread&) { ++runs; });
        EXPECT_EQ(t.WaitFor(), 0);  // returns at once for a thread never started
    }
    bool terminated = false;
    {
        FnThread t([&](FnThread&) { ++runs; });
        t.OnTerminate = [&](TThread*) { terminated = true; };
        // With the flag set before Resume the body is skipped, yet the thread still counts as
        // finished and still queues its OnTerminate.
        t.Terminate();
        t.Resume();
        t.WaitFor();
        EXPECT_TRUE(t.Finished());
        // Has to run while t exists, because destroying the thread drops its pending handler.
        Application::ProcessMessages();
    }
    EXPECT_EQ(runs, 0);
    EXPECT_TRUE(terminated);
}

TEST(TThread, ExceptionInExecuteIsKeptAndOnTerminateStillRuns) {
    bool handled = false;
    FnThread t([](FnThread&) { throw std::runtime_error("boom"); });
    t.OnTerminate = [&](TThread*) { handled = true; };
    EXPECT_EQ(t.FatalException(), nullptr);
    t.Resume();
    t.WaitFor();
    // The exception does not leave the worker. It is stored as an exception_ptr, null until then,
    // and rethrown here to check its type and text.
    ASSERT_NE(t.FatalException(), nullptr);
    try {
        std::rethrow_exception(t.FatalException());
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "boom");
    }
    Application::ProcessMessages();
    EXPECT_TRUE(handled);
}

TEST(TThread, FreeingAThreadDropsItsPendingOnTerminate) {
    int calls = 0;
    auto* t = new FnThread([](FnThread&) {});
    t->OnTerminate = [&](TThread*) { ++calls; };
    t->Resume();
    // The handler is already queued when WaitFor returns, so the delete below meets a pending
    // call.
    t->WaitFor();
    delete t;  // the queued handler refers to the freed object: it must never run
    Application::ProcessMessages();
    EXPECT_EQ(calls, 0);
}

TEST(TThread, ManyJobsEachFinishOnceOnTheUiThread) {
    constexpr int kJobs = 16;
    std::vector<std::unique_ptr<FnThread>> jobs;
    std::vector<int> finished(kJobs, 0);
    for (int i = 0; i < kJobs; ++i) {
        jobs.push_back(std::make_unique<FnThread>([i](FnThread& self) {
            // Sleeps of 0 to 3 ms mix the order in which the jobs end.
            Sleep(i % 4);
            self.Ret(i);
        }));
        // i is copied because the loop variable is gone when the handler runs. finished needs no
        // lock, since the handlers run on the UI thread alone.
        jobs.back()->OnTerminate = [&finished, i](TThread* s) {
            EXPECT_TRUE(Application::IsUiThread());
            EXPECT_EQ(s->ReturnValue(), i);
            ++finished[i];
        };
    }
    for (auto& j : jobs) j->Resume();
    ASSERT_TRUE(PumpUntil([&] {
        for (int f : finished)
            if (f == 0) return false;
        return true;
    }));
    // Every job has reported once by now; one more pump after the waits would expose a handler
    // queued twice.
    for (auto& j : jobs) j->WaitFor();
    Application::ProcessMessages();
    for (int i = 0; i < kJobs; ++i) EXPECT_EQ(finished[i], 1) << i;
}

TEST(Application, ProcessMessagesRunsPumpThenQueuedCallsInOrder) {
    std::vector<std::string> log;
    Application::SetGuiPump([&] { log.push_back("pump"); });
    Application::QueueCall([&] { log.push_back("a"); });
    Application::QueueCall([&] {
        log.push_back("b");
        Application::QueueCall([&] { log.push_back("later"); });  // waits for the next round
    });
    // The exception must stay inside the queue: "c", queued after it, still has to run.
    Application::QueueCall([] { throw std::runtime_error("dropped"); });
    Application::QueueCall([&] { log.push_back("c"); });
    Application::ProcessMessages();
    EXPECT_EQ(log, (std::vector<std::string>{"pump", "a", "b", "c"}));
    // The pump holds a reference to the local log, so it must not outlive the test. Without it the
    // second round adds only "later", which makes 4 + 1 = 5 entries.
    Application::SetGuiPump(nullptr);
    Application::ProcessMessages();
    EXPECT_EQ(log.back(), "later");
    EXPECT_EQ(log.size(), 5u);
}

TEST(Application, CallsQueuedFromManyThreadsAllRunOnceAndWakeTheLoop) {
    // Atomic because eight threads post at once, while ran is changed only by the calls that
    // ProcessMessages runs on this thread. One wakeup per call gives 8 * 50 = 400.
    std::atomic<int> wakeups{0};
    Application::SetQueueWakeup([&] { ++wakeups; });
    constexpr int kThreads = 8, kEach = 50;
    int ran = 0;
    std::vector<std::thread> posters;
    for (int t = 0; t < kThreads; ++t)
        posters.emplace_back([&] {
            for (int i = 0; i < kEach; ++i) Application::QueueCall([&] { ++ran; });
        });
    for (auto& p : posters) p.join();
    Application::SetQueueWakeup(nullptr);
    EXPECT_EQ(wakeups, kThreads * kEach);
    Application::ProcessMessages();
    EXPECT_EQ(ran, kThreads * kEach);
}

TEST(Application, CancelFromAnotherThreadWaitsForTheRunningCall) {
    int owner = 0;
    std::atomic<bool> inCall{false}, cancelled{false};
    Application::QueueCall(
        [&] {
            inCall = true;
            Sleep(50);
            EXPECT_FALSE(cancelled) << "cancel returned while the call was running";
        },
        &owner);
    std::thread canceller([&] {
        // Waits until the call is running; an earlier cancel would simply remove it from the queue
        // and never have to wait.
        for (int i = 0; i < 5000 && !inCall; ++i) Sleep(1);
        Application::CancelQueuedCalls(&owner);
        cancelled = true;
    });
    Application::ProcessMessages();
    canceller.join();
    EXPECT_TRUE(cancelled);
}

TEST(Application, UiThreadCanBeNamed) {
    EXPECT_TRUE(Application::IsUiThread());
    bool ran = false;
    std::thread worker([&] {
        Application::SetUiThread();
        EXPECT_TRUE(Application::IsUiThread());
        Application::QueueCall([&] { ran = true; });
        Application::ProcessMessages();
    });
    worker.join();
    // Gives the role back to the test thread; otherwise it would stay with a thread that has
    // ended.
    Application::SetUiThread();
    EXPECT_TRUE(ran);
    EXPECT_TRUE(Application::IsUiThread());
}

// The pacing hook never sleeps: it processes pending events once about 10 ms have passed
// since it last did, so a loop of quick steps pumps a bounded number of times and still pumps.
TEST(Pacing, PauseProcessesEventsByTimeAndNeverSleeps) {
    using Clock = std::chrono::steady_clock;
    Application::SetUiThread();
    int pumps = 0;
    Application::SetGuiPump([&] { ++pumps; });

    // 200 ms of back-to-back pauses: no sleep in them, and about one pump per 10 ms.
    auto t0 = Clock::now();
    long steps = 0;
    while (Clock::now() - t0 < 200ms) {
        PacingPause(30);
        ++steps;
    }
    EXPECT_GT(steps, 2000);   // a sleeping hook manages 200 / 30 of them
    EXPECT_GE(pumps, 5);
    EXPECT_LE(pumps, 200 / kPacingIntervalMs + 2);

    // A call queued by a worker runs inside a later pause, within the interval.
    std::atomic<bool> ran{false};
    std::thread([&] { Application::QueueCall([&] { ran = true; }); }).join();
    t0 = Clock::now();
    while (!ran && Clock::now() - t0 < 1s) PacingPause(1);
    EXPECT_TRUE(ran);
    EXPECT_LT(Clock::now() - t0, 200ms);

    // Switched off, the hook does nothing at all.
    SetPacing(false);
    EXPECT_FALSE(Pacing());
    pumps = 0;
    t0 = Clock::now();
    while (Clock::now() - t0 < 50ms) PacingPause(30);
    EXPECT_EQ(pumps, 0);
    SetPacing(true);
    Application::SetGuiPump(nullptr);

    t0 = Clock::now();
    Sleep(20);
    EXPECT_GE(Clock::now() - t0, 20ms);
}

// A loop that waits for its workers blocks until one of them queues its call, not longer and
// not for ever; off the user-interface thread the wait returns at once.
TEST(Pacing, WaitForQueuedCallWakesOnTheNextCallOrItsBound) {
    using Clock = std::chrono::steady_clock;
    Application::SetUiThread();
    Application::RunQueuedCalls();
    auto t0 = Clock::now();
    Application::WaitForQueuedCall(40);
    const auto idle = Clock::now() - t0;
    EXPECT_GE(idle, 35ms);
    EXPECT_LT(idle, 1s);

    bool ran = false;
    // Timed from before the worker starts: its sleep then lies wholly inside the measured wait.
    t0 = Clock::now();
    std::thread worker([&] {
        std::this_thread::sleep_for(30ms);
        Application::QueueCall([&] { ran = true; });
    });
    Application::WaitForQueuedCall(5000);
    const auto woke = Clock::now() - t0;
    worker.join();
    EXPECT_GE(woke, 25ms);
    EXPECT_LT(woke, 2s);
    EXPECT_FALSE(ran);   // the wait only wakes; the call runs where messages are processed
    t0 = Clock::now();
    Application::WaitForQueuedCall(5000);   // a call is waiting: no wait at all
    EXPECT_LT(Clock::now() - t0, 1s);
    Application::ProcessMessages();
    EXPECT_TRUE(ran);

    std::thread other([&] {
        const auto s = Clock::now();
        Application::WaitForQueuedCall(5000);
        EXPECT_LT(Clock::now() - s, 1s);
    });
    other.join();
}

namespace {

// Jobs run one after another on system threads that are kept for reuse: each WaitFor still
// waits for its own Execute, and a job cannot wait for itself.
TEST(TThread, WaitForWaitsForItsOwnJobWhenSystemThreadsAreReused) {
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        std::atomic<bool> ended{false};
        bool selfWaitRefused = false;
        FnThread t([&](FnThread& self) {
            try {
                // Waiting for itself could never end, so it is refused with a logic_error.
                self.WaitFor();
            } catch (const std::logic_error&) {
                selfWaitRefused = true;
            }
            // Rounds 0, 5, 10 and 15 run longer; a WaitFor satisfied by an earlier job's end would
            // return while ended is still false.
            std::this_thread::sleep_for(round % 5 == 0 ? 30ms : 0ms);
            ended = true;
        });
        t.Resume();
        t.WaitFor();
        EXPECT_TRUE(ended);
        EXPECT_TRUE(t.Finished());
        EXPECT_TRUE(selfWaitRefused);
    }
    Application::RunQueuedCalls();
}

}  // namespace

namespace {

// True when every job has finished within the bound; a job left queued fails it.
bool AllFinish(const std::vector<std::unique_ptr<FnThread>>& jobs, std::chrono::milliseconds limit = 3000ms) {
    const auto end = std::chrono::steady_clock::now() + limit;
    for (const auto& j : jobs)
        while (!j->Finished())
            if (std::chrono::steady_clock::now() > end) return false;
            else std::this_thread::sleep_for(100us);
    return true;
}

// A system thread that has just run a job polls briefly for the next: a job started while it
// polls, after it went to sleep, in a burst larger than the polling threads, or after a job
// that was stopped, still runs.
TEST(TThread, AThreadThatJustRanAJobPicksUpTheNext) {
    struct Case {
        const char* name;
        int rounds, burst;
        std::chrono::microseconds gap;   // between a round's end and the next round's start
        bool stopFirst;                  // the round's first job runs until it is stopped
    };
    const Case cases[] = {
        {"at once", 200, 1, 0us, false},
        {"after the poll", 5, 1, 3000us, false},
        {"burst", 20, 12, 0us, false},
        {"after stop", 10, 2, 0us, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::atomic<int> ran{0};
        for (int round = 0; round < c.rounds; ++round) {
            std::vector<std::unique_ptr<FnThread>> jobs;
            for (int k = 0; k < c.burst; ++k)
                jobs.push_back(std::make_unique<FnThread>([&ran, stop = c.stopFirst && k == 0](FnThread& self) {
                    if (!stop) {
                        ++ran;
                        return;
                    }
                    while (!self.Terminated()) std::this_thread::sleep_for(100us);
                }));
            for (auto& j : jobs) j->Resume();
            if (c.stopFirst) jobs[0]->Terminate();
            ASSERT_TRUE(AllFinish(jobs)) << "round " << round;
            for (auto& j : jobs) j->WaitFor();
            std::this_thread::sleep_for(c.gap);
        }
        EXPECT_EQ(ran.load(), c.rounds * (c.burst - (c.stopFirst ? 1 : 0)));
    }
    Application::RunQueuedCalls();
}

}  // namespace

namespace {

// Starts n jobs at once; each waits (bounded) until all that are not stopped run at the same
// time. The job at stopAt (when in range) is terminated before it is resumed, so its Execute is
// skipped. True when every job ended and none gave up waiting for the others.
bool RunTogether(int n, int stopAt = -1) {
    // Shared with the jobs: one left queued by a fault may still run after this returns.
    struct State {
        std::atomic<int> running{0};
        std::atomic<bool> allMet{true};
    };
    const auto state = std::make_shared<State>();
    const int expect = stopAt >= 0 && stopAt < n ? n - 1 : n;
    std::vector<std::unique_ptr<FnThread>> jobs;
    for (int k = 0; k < n; ++k)
        jobs.push_back(std::make_unique<FnThread>([state, expect](FnThread&) {
            ++state->running;
            const auto end = std::chrono::steady_clock::now() + 3s;
            while (state->running.load() < expect)
                if (std::chrono::steady_clock::now() > end) {
                    state->allMet = false;
                    return;
                } else {
                    std::this_thread::sleep_for(50us);
                }
        }));
    for (int k = 0; k < n; ++k) {
        if (k == stopAt) jobs[static_cast<size_t>(k)]->Terminate();
        jobs[static_cast<size_t>(k)]->Resume();
    }
    if (!AllFinish(jobs, 5000ms)) {
        // A job that never ran would block its WaitFor for good: it is left, not freed.
        for (auto& j : jobs)
            if (!j->Finished()) (void)j.release();
        return false;
    }
    for (auto& j : jobs) j->WaitFor();
    return state->allMet && state->running.load() == expect;
}

// Jobs started in a burst while the system threads sleep all run at the same time: the
// starter wakes one thread and each woken thread wakes more, so none is left waiting for a
// busy one.
TEST(TThread, ABurstStartedWhileThreadsSleepRunsAtOnce) {
    struct Case {
        const char* name;
        int warm;     // jobs run first (together), so that many system threads then sleep
        int burst;
        int stopAt;   // a job of the burst stopped before it runs (-1: none)
    };
    const Case cases[] = {
        {"as many sleep as start", 8, 8, -1},
        {"more start than sleep", 4, 10, -1},
        {"one stopped in the chain", 8, 8, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int round = 0; round < 5; ++round) {
            ASSERT_TRUE(RunTogether(c.warm)) << "round " << round;
            // Every system thread that ran one of them has stopped polling and sleeps.
            std::this_thread::sleep_for(20ms);
            ASSERT_TRUE(RunTogether(c.burst, c.stopAt)) << "round " << round;
            std::this_thread::sleep_for(20ms);
        }
    }
    Application::RunQueuedCalls();
}

// A system thread idle for a few seconds ends; jobs started after that still all run at once
// (on threads that wake or on new ones).
TEST(TThread, JobsStartedAfterIdleThreadsEndedRunAtOnce) {
    ASSERT_TRUE(RunTogether(6));
    std::this_thread::sleep_for(5500ms);
    ASSERT_TRUE(RunTogether(6));
    std::this_thread::sleep_for(20ms);
    ASSERT_TRUE(RunTogether(6));
    Application::RunQueuedCalls();
}

}  // namespace
