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
    std::atomic<std::thread::id> ui{};   // written under m; read without it
    // Mirrors of calls.size() and of pump being set, so an idle ProcessMessages takes no lock.
    std::atomic<size_t> queued{0};
    std::atomic<bool> hasPump{false};
};

// How long the user-interface thread polls for a queued call before it sleeps.
constexpr auto kUiPoll = std::chrono::microseconds(100);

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

// Polls count (without a lock) until it is non-zero or limit has passed; true when non-zero.
// A short poll spares the sleep and the wake-up when what is awaited comes within it.
bool PollForCount(const std::atomic<size_t>& count, std::chrono::microseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    // The clock is read every few dozen polls: reading it costs more than a poll.
    for (unsigned n = 1; count.load(std::memory_order_acquire) == 0; ++n) {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
        if (n % 32 == 0 && std::chrono::steady_clock::now() >= end) return false;
    }
    return true;
}

}  // namespace

// ---- system threads kept for reuse ----

struct ThreadRunner {
    // How long a system thread that has just run a task polls for the next one before it
    // sleeps: a scan starts its next job within this time, and a thread found awake costs the
    // starting thread no wake-up call into the kernel.
    static constexpr auto kSpin = std::chrono::microseconds(100);

    // A sleeping system thread's own wake-up. Its owner sleeps until another thread sets woken
    // (under m) and notifies it. Kept in the never-freed pool below after its thread ends, so a
    // notify made after m is let go never reaches freed memory (a late one is a spurious wake).
    struct Sleeper {
        std::condition_variable cv;
        bool woken = false;
        Sleeper* nextSpare = nullptr;
    };

    std::mutex m;
    std::deque<TThread*> tasks;
    std::vector<Sleeper*> sleepers;   // threads asleep, the latest last (woken first: warm caches)
    Sleeper* spare = nullptr;         // wake-ups of ended threads, for new ones (a list)
    int spinning = 0;     // system threads polling for a task; each takes one before it sleeps
    // Sleepers woken that have not yet looked at the tasks. Each wakes up to two more when more
    // tasks wait than threads poll or wake, so a burst of starts costs the starter one wake-up
    // and reaches all its threads in a few steps.
    size_t waking = 0;
    std::atomic<size_t> queued{0};   // mirror of tasks.size() for the polling threads

    static ThreadRunner& Get() {
        // Never destroyed: idle threads may still wait on it while the process exits.
        static ThreadRunner* r = new ThreadRunner;
        return *r;
    }
    // Under m: takes the latest sleeper off the list and marks it woken; notify it after.
    Sleeper* TakeSleeper() {
        Sleeper* s = sleepers.back();
        sleepers.pop_back();
        s->woken = true;
        ++waking;
        return s;
    }
    // Queues t to run on a polling or sleeping system thread, or on a new one; throws
    // std::system_error.
    void Start(TThread* t) {
        std::unique_lock<std::mutex> lock(m);
        tasks.push_back(t);
        queued.store(tasks.size(), std::memory_order_release);
        const size_t waiting = tasks.size();
        const size_t spinners = static_cast<size_t>(spinning);
        // A polling thread rechecks the queue under the lock before it sleeps: no wake needed.
        if (spinners >= waiting) return;
        if (spinners + waking + sleepers.size() >= waiting) {
            if (waking) return;   // a thread being woken passes the wake on
            Sleeper* s = TakeSleeper();
            // Woken after the lock is let go, so the thread does not wake only to wait for it.
            lock.unlock();
            s->cv.notify_one();
            return;
        }
        Sleeper* self = spare;
        try {
            if (self)
                spare = self->nextSpare;
            else
                self = new Sleeper;
            std::thread([this, self] { Work(self); }).detach();
        } catch (...) {
            if (self) {
                self->nextSpare = spare;
                spare = self;
            }
            tasks.pop_back();
            queued.store(tasks.size(), std::memory_order_release);
            throw;
        }
    }
    // Polls (without the lock) until a task is queued or the spin time has passed.
    void Spin(std::unique_lock<std::mutex>& lock) {
        ++spinning;
        lock.unlock();
        PollForCount(queued, kSpin);
        lock.lock();
        --spinning;
    }
    // Under m: sleeps until woken; false when the idle time passed unwoken (the thread ends).
    bool Sleep(std::unique_lock<std::mutex>& lock, Sleeper& self) {
        self.woken = false;
        sleepers.push_back(&self);
        if (self.cv.wait_for(lock, std::chrono::seconds(5), [&self] { return self.woken; })) {
            --waking;
            return true;
        }
        sleepers.erase(std::find(sleepers.begin(), sleepers.end(), &self));
        return false;
    }
    void Work(Sleeper* self) {
        std::unique_lock<std::mutex> lock(m);
        bool ran = false;   // a thread new or idle for long sleeps at once
        for (;;) {
            if (tasks.empty() && ran) Spin(lock);
            bool woke = false;
            if (tasks.empty()) {
                if (!Sleep(lock, *self)) break;
                woke = true;
                if (tasks.empty()) {
                    ran = false;
                    continue;
                }
            }
            TThread* t = tasks.front();
            tasks.pop_front();
            queued.store(tasks.size(), std::memory_order_release);
            // More tasks than threads polling or waking: the wake that brought this one goes on.
            Sleeper* next[2] = {nullptr, nullptr};
            for (Sleeper*& n : next)
                if (woke && tasks.size() > static_cast<size_t>(spinning) + waking && !sleepers.empty()) n = TakeSleeper();
            lock.unlock();
            for (Sleeper* n : next)
                if (n) n->cv.notify_one();
            t->Run();
            ran = true;
            lock.lock();
        }
        self->nextSpare = spare;
        spare = self;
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
        if (!done_ && runner_.load(std::memory_order_acquire) == std::this_thread::get_id())
            throw std::logic_error("A thread cannot wait for itself");
        doneCv_.wait(lock, [this] { return done_; });
    }
    return ReturnValue();
}

std::exception_ptr TThread::FatalException() const {
    return Finished() ? fatal_ : nullptr;
}

void TThread::Run() {
    // Without joinMutex_: Resume may still hold it while this starts.
    runner_.store(std::this_thread::get_id(), std::memory_order_release);
    try {
        if (!Terminated()) Execute();
    } catch (...) {
        fatal_ = std::current_exception();
    }
    try {
        const bool handler = static_cast<bool>(OnTerminate);
        finished_.store(true, std::memory_order_release);
        // The call holds only this object (no allocation); the queue drops it when the object
        // is freed first, so the handler is read from the object when the call runs.
        if (handler)
            Application::QueueCall([this] {
                // A copy: the handler may replace itself.
                if (const std::function<void(TThread*)> h = OnTerminate) h(this);
            }, this);
    } catch (...) {
    }
    // The last access to this object: once done_ is seen, its owner may free it.
    std::lock_guard<std::mutex> lock(joinMutex_);
    done_ = true;
    runner_.store(std::thread::id(), std::memory_order_release);
    doneCv_.notify_all();
}

// ---- Application ----

namespace Application {

void SetUiThread(std::thread::id id) {
    std::lock_guard<std::mutex> lock(Q().m);
    Q().ui.store(id, std::memory_order_release);
}

bool IsUiThread() {
    return Q().ui.load(std::memory_order_acquire) == std::this_thread::get_id();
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
    if (q.ui.load(std::memory_order_acquire) == std::this_thread::get_id()) return;  // a running call of owner is our caller
    q.done.wait(lock, [&] {
        return std::find(q.running.begin(), q.running.end(), owner) == q.running.end();
    });
}

void WaitForQueuedCall(int timeoutMs) {
    UiQueue& q = Q();
    if (q.ui.load(std::memory_order_acquire) != std::this_thread::get_id() || timeoutMs <= 0) return;
    // A running scan's next job often ends within the poll. With few processors the poll
    // would take the time the jobs need, so there it sleeps at once.
    static const bool poll = std::thread::hardware_concurrency() >= 4;
    if (poll && PollForCount(q.queued, kUiPoll)) return;
    std::unique_lock<std::mutex> lock(q.m);
    q.arrived.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return !q.calls.empty(); });
}

void RunQueuedCalls() {
    UiQueue& q = Q();
    if (q.ui.load(std::memory_order_acquire) != std::this_thread::get_id()) return;
    std::unique_lock<std::mutex> lock(q.m);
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
    if (q.ui.load(std::memory_order_acquire) != std::this_thread::get_id()) return;
    if (q.hasPump.load(std::memory_order_acquire)) {
        std::function<void()> pump;
        {
            std::lock_guard<std::mutex> lock(q.m);
            pump = q.pump;
        }
        if (pump) pump();
    }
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
