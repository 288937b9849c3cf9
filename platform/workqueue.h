// A queue of jobs run one at a time, in the order posted, on a thread of its own: work the
// user-interface thread hands off (file and database writes during a scan) so it does not
// wait for the disk. Drain waits until everything posted has run; whatever a job leaves for
// the poster is safe to read once Drain has returned. A sleeping queue thread is woken once a
// batch of jobs is waiting (or by Drain), not for every job: a wake-up costs a system call.
#pragma once
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>

namespace plat {

template <class Job>
class TWorkQueue {
public:
    // Throws std::system_error when no thread can be created.
    explicit TWorkQueue(std::function<void(Job&)> run) : run_(std::move(run)), thread_([this] { Loop(); }) {}
    // Runs the jobs still queued, then ends the thread.
    ~TWorkQueue() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            quit_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }
    TWorkQueue(const TWorkQueue&) = delete;
    TWorkQueue& operator=(const TWorkQueue&) = delete;

    void Post(Job job) {
        bool wake;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            queue_.push_back(std::move(job));
            wake = waiting_ && queue_.size() >= kWakeBatch;
        }
        if (wake) wake_.notify_one();
    }

    void Drain() {
        std::unique_lock<std::mutex> lock(mutex_);
        if (waiting_ && !queue_.empty()) wake_.notify_one();
        idle_.wait(lock, [this] { return queue_.empty() && !busy_; });
    }

private:
    static constexpr size_t kWakeBatch = 32;
    std::function<void(Job&)> run_;
    std::mutex mutex_;
    std::condition_variable wake_, idle_;
    std::deque<Job> queue_;
    bool busy_ = false, waiting_ = false, quit_ = false;
    std::thread thread_;   // last: starts once the members above exist

    void Loop() {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            if (queue_.empty()) {
                idle_.notify_all();
                if (quit_) return;
                waiting_ = true;
                wake_.wait(lock, [this] { return quit_ || !queue_.empty(); });
                waiting_ = false;
                continue;
            }
            Job job = std::move(queue_.front());
            queue_.pop_front();
            busy_ = true;
            lock.unlock();
            try {
                run_(job);
            } catch (...) {
                // A job reports its own failures; one that throws must not end the thread.
            }
            lock.lock();
            busy_ = false;
        }
    }
};

}  // namespace plat
