#include "platform/thread.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <stdexcept>
#include <vector>

namespace plat {

namespace {

struct QueuedCall {
    uint64_t seq;
    const void* owner;
    std::function<void()> call;
};

struct UiQueue {
    std::mutex m;
    std::condition_variable done;
    std::condition_variable arrived;   // a call was queued
    std::deque<QueuedCall> calls;
    uint64_t nextSeq = 0;
    std::vector<const void*> running;  // owners of the calls now running (nested runs stack)
    std::function<void()> pump, wakeup;
    std::thread::id ui;
    // Mirrors of calls.size() and of pump being set, so an idle ProcessMessages takes no lock.
    std::atomic<size_t> queued{0};
    std::atomic<bool> hasPump{false};
};

UiQueue& Q() {
    static UiQueue q;
    return q;
}

// The thread that runs static initialisation is the process's main thread.
[[maybe_unused]] const bool g_uiSet = [] {
    Application::SetUiThread();
    return true;
}();

std::atomic<bool> g_pacing{true};

}  // namespace

// ---- system threads kept for reuse ----

struct ThreadRunner {
    // How long a system thread that has just run a task polls for the next one before it
    // sleeps: a scan starts its next job within this time, and a thread found awake costs the
    // starting thread no wake-up call into the kernel.
    static constexpr auto kSpin = std::chrono::microseconds(100);

    std::mutex m;
    std::condition_variable cv;
    std::deque<TThread*> tasks;
    int idle = 0;       // system threads sleeping on cv
    int spinning = 0;   // system threads polling for a task; each takes one before it sleeps
    std::atomic<size_t> queued{0};   // mirror of tasks.size() for the polling threads

    static ThreadRunner& Get() {
        // Never destroyed: idle threads may still wait on it while the process exits.
        static ThreadRunner* r = new ThreadRunner;
        return *r;
    }
    // Queues t to run on a polling or idle system thread, or on a new one; throws
    // std::system_error.
    void Start(TThread* t) {
        std::unique_lock<std::mutex> lock(m);
        tasks.push_back(t);
        queued.store(tasks.size(), std::memory_order_release);
        const int waiting = static_cast<int>(tasks.size());
        // A polling thread rechecks the queue under the lock before it sleeps: no wake needed.
        if (spinning >= waiting) return;
        if (idle + spinning >= waiting) {
            // Woken after the lock is let go, so the thread does not wake only to wait for it.
            lock.unlock();
            cv.notify_one();
            return;
        }
        try {
            std::thread([this] { Work(); }).detach();
        } catch (...) {
            tasks.pop_back();
            queued.store(tasks.size(), std::memory_order_release);
            throw;
        }
    }
    // Polls (without the lock) until a task is queued or the spin time has passed.
    void Spin(std::unique_lock<std::mutex>& lock) {
        ++spinning;
        lock.unlock();
        const auto end = std::chrono::steady_clock::now() + kSpin;
        // The clock is read every few dozen polls: reading it costs more than a poll.
        for (unsigned n = 1; queued.load(std::memory_order_acquire) == 0; ++n) {
#if defined(__x86_64__) || defined(__i386__)
            __builtin_ia32_pause();
#endif
            if (n % 32 == 0 && std::chrono::steady_clock::now() >= end) break;
        }
        lock.lock();
        --spinning;
    }
    void Work() {
        std::unique_lock<std::mutex> lock(m);
        bool ran = false;   // a thread new or idle for long sleeps at once
        for (;;) {
            if (tasks.empty() && ran) Spin(lock);
            if (tasks.empty()) {
                ++idle;
                const bool got = cv.wait_for(lock, std::chrono::seconds(5), [this] { return !tasks.empty(); });
                --idle;
                if (!got) return;
            }
            TThread* t = tasks.front();
            tasks.pop_front();
            queued.store(tasks.size(), std::memory_order_release);
            lock.unlock();
            t->Run();
            ran = true;
            lock.lock();
        }
    }
};

// ---- TThread ----

TThread::TThread() = default;

TThread::~TThread() {
    if (Started()) {
        Terminate();
        WaitFor();
    }
    Application::CancelQueuedCalls(this);
}

void TThread::Resume() {
    std::lock_guard<std::mutex> lock(joinMutex_);
    if (started_.load(std::memory_order_acquire)) return;
    ThreadRunner::Get().Start(this);
    started_.store(true, std::memory_order_release);
}

int TThread::WaitFor() {
    std::unique_lock<std::mutex> lock(joinMutex_);
    if (started_.load(std::memory_order_acquire)) {
        if (!done_ && runner_ == std::this_thread::get_id())
            throw std::logic_error("A thread cannot wait for itself");
        doneCv_.wait(lock, [this] { return done_; });
    }
    return ReturnValue();
}

std::exception_ptr TThread::FatalException() const {
    return Finished() ? fatal_ : nullptr;
}

void TThread::Run() {
    {
        std::lock_guard<std::mutex> lock(joinMutex_);
        runner_ = std::this_thread::get_id();
    }
    try {
        if (!Terminated()) Execute();
    } catch (...) {
        fatal_ = std::current_exception();
    }
    try {
        std::function<void(TThread*)> handler = OnTerminate;
        finished_.store(true, std::memory_order_release);
        if (handler) Application::QueueCall([handler, this] { handler(this); }, this);
    } catch (...) {
    }
    // The last access to this object: once done_ is seen, its owner may free it.
    std::lock_guard<std::mutex> lock(joinMutex_);
    done_ = true;
    runner_ = std::thread::id();
    doneCv_.notify_all();
}

// ---- Application ----

namespace Application {

void SetUiThread(std::thread::id id) {
    std::lock_guard<std::mutex> lock(Q().m);
    Q().ui = id;
}

bool IsUiThread() {
    std::lock_guard<std::mutex> lock(Q().m);
    return Q().ui == std::this_thread::get_id();
}

void SetGuiPump(std::function<void()> pump) {
    std::lock_guard<std::mutex> lock(Q().m);
    Q().pump = std::move(pump);
    Q().hasPump.store(static_cast<bool>(Q().pump), std::memory_order_release);
}

void SetQueueWakeup(std::function<void()> wakeup) {
    std::lock_guard<std::mutex> lock(Q().m);
    Q().wakeup = std::move(wakeup);
}

void QueueCall(std::function<void()> call, const void* owner) {
    std::function<void()> wakeup;
    {
        std::lock_guard<std::mutex> lock(Q().m);
        Q().calls.push_back({Q().nextSeq++, owner, std::move(call)});
        Q().queued.store(Q().calls.size(), std::memory_order_release);
        wakeup = Q().wakeup;
    }
    Q().arrived.notify_all();
    if (wakeup) wakeup();
}

void CancelQueuedCalls(const void* owner) {
    if (!owner) return;
    UiQueue& q = Q();
    std::unique_lock<std::mutex> lock(q.m);
    std::erase_if(q.calls, [owner](const QueuedCall& c) { return c.owner == owner; });
    q.queued.store(q.calls.size(), std::memory_order_release);
    if (q.ui == std::this_thread::get_id()) return;  // a running call of owner is our caller
    q.done.wait(lock, [&] {
        return std::find(q.running.begin(), q.running.end(), owner) == q.running.end();
    });
}

void WaitForQueuedCall(int timeoutMs) {
    UiQueue& q = Q();
    std::unique_lock<std::mutex> lock(q.m);
    if (q.ui != std::this_thread::get_id() || timeoutMs <= 0) return;
    q.arrived.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return !q.calls.empty(); });
}

void RunQueuedCalls() {
    UiQueue& q = Q();
    std::unique_lock<std::mutex> lock(q.m);
    if (q.ui != std::this_thread::get_id()) return;
    const uint64_t limit = q.nextSeq;  // calls queued while these run wait for the next round
    while (!q.calls.empty() && q.calls.front().seq < limit) {
        QueuedCall c = std::move(q.calls.front());
        q.calls.pop_front();
        q.queued.store(q.calls.size(), std::memory_order_release);
        q.running.push_back(c.owner);
        lock.unlock();
        try {
            c.call();
        } catch (...) {
            // Dropped, as an application-wide handler drops an error escaping a handler.
        }
        c.call = nullptr;  // release what the call captured before others may free it
        lock.lock();
        q.running.erase(std::find(q.running.begin(), q.running.end(), c.owner));
        q.done.notify_all();
    }
}

void ProcessMessages() {
    UiQueue& q = Q();
    // Nothing to pump and nothing queued: no lock (a busy run loop calls this very often).
    if (!q.hasPump.load(std::memory_order_acquire) && q.queued.load(std::memory_order_acquire) == 0) return;
    std::function<void()> pump;
    {
        std::lock_guard<std::mutex> lock(Q().m);
        if (Q().ui != std::this_thread::get_id()) return;
        pump = Q().pump;
    }
    if (pump) pump();
    RunQueuedCalls();
}

}  // namespace Application

// ---- pauses ----

void Sleep(int ms) {
    if (ms <= 0)
        std::this_thread::yield();
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void PacingPause(int /*ms*/) {
    if (!g_pacing.load(std::memory_order_relaxed)) return;
    // Each thread keeps its own time; off the user-interface thread ProcessMessages does nothing.
    using Clock = std::chrono::steady_clock;
    thread_local Clock::time_point last{};
    const Clock::time_point now = Clock::now();
    if (now - last < std::chrono::milliseconds(kPacingIntervalMs)) return;
    last = now;
    Application::ProcessMessages();
}

void SetPacing(bool on) { g_pacing.store(on, std::memory_order_relaxed); }
bool Pacing() { return g_pacing.load(std::memory_order_relaxed); }

}  // namespace plat
