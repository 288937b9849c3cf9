// Worker threads in the class library's style and the user-interface thread's queue of calls.
// A TThread is created suspended, started with Resume and asked to stop with Terminate (a flag
// that Execute polls). Its OnTerminate handler is queued to the user-interface thread and runs
// there only inside Application::ProcessMessages (or RunQueuedCalls), never on the worker.
// Execute runs on a system thread kept for reuse (a scan starts thousands of short jobs); a
// system thread left idle for a few seconds ends.
#pragma once
#include <atomic>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

namespace plat {

class TThread {
public:
    TThread();  // always created suspended
    // Asks a running thread to stop and waits for it. A derived class whose Execute uses its
    // own members must call WaitFor in its own destructor (they are gone before this one runs).
    // A queued OnTerminate of this thread that has not run yet is dropped.
    virtual ~TThread();
    TThread(const TThread&) = delete;
    TThread& operator=(const TThread&) = delete;

    // Starts the thread on the first call; later calls do nothing. Throws std::system_error
    // when no thread can be created.
    void Resume();
    void Terminate() { terminated_.store(true, std::memory_order_release); }
    bool Terminated() const { return terminated_.load(std::memory_order_acquire); }
    // Blocks until Execute has returned (at once when never started); returns ReturnValue.
    // Does not run OnTerminate. Waiting from the thread itself throws std::logic_error.
    int WaitFor();
    bool Started() const { return started_.load(std::memory_order_acquire); }
    // Set when Execute has returned (release), before OnTerminate is queued.
    bool Finished() const { return finished_.load(std::memory_order_acquire); }
    // An exception that escaped Execute, else null.
    std::exception_ptr FatalException() const;
    int ReturnValue() const { return returnValue_.load(std::memory_order_acquire); }

    // Only false is supported: the owner frees the object after WaitFor.
    bool FreeOnTerminate = false;
    // Queued to the user-interface thread after Execute returns; Sender is this thread.
    std::function<void(TThread* sender)> OnTerminate;

protected:
    virtual void Execute() = 0;
    void SetReturnValue(int v) { returnValue_.store(v, std::memory_order_release); }

private:
    friend struct ThreadRunner;
    void Run();
    std::mutex joinMutex_;
    std::condition_variable doneCv_;
    bool done_ = false;        // Run has made its last access to this object (joinMutex_)
    std::atomic<std::thread::id> runner_{};   // the system thread running Execute now
    std::atomic<bool> terminated_{false}, started_{false}, finished_{false};
    std::atomic<int> returnValue_{0};
    std::exception_ptr fatal_;  // written by the worker before finished_ is set
};

namespace Application {
// The user-interface thread is the process's main thread unless SetUiThread names another.
void SetUiThread(std::thread::id id = std::this_thread::get_id());
bool IsUiThread();
// On the user-interface thread: runs the GUI pump (when installed), then the calls queued so
// far. On any other thread it does nothing (a job thread has no messages to process).
void ProcessMessages();
// The GUI's own event processing; empty when headless.
void SetGuiPump(std::function<void()> pump);
// Queues a call to run on the user-interface thread; safe from any thread. The owner tag lets
// CancelQueuedCalls drop calls of an object being freed (null: no owner).
void QueueCall(std::function<void()> call, const void* owner = nullptr);
// Drops the queued calls of owner; when one of them is running on the user-interface thread
// and this is another thread, waits for it to return.
void CancelQueuedCalls(const void* owner);
// On the user-interface thread: waits until a call is queued (a worker's OnTerminate, for
// one), at most timeoutMs; returns at once when one is waiting. Elsewhere returns at once.
// A loop that only waits for its threads blocks here instead of spinning.
void WaitForQueuedCall(int timeoutMs);
// Runs the calls queued before this call (user-interface thread only; else does nothing).
// An exception escaping a call is dropped, as an application-wide handler would.
void RunQueuedCalls();
// Called (from the queuing thread) after each QueueCall, so a GUI event loop can arrange
// RunQueuedCalls on its own thread; empty when headless.
void SetQueueWakeup(std::function<void()> wakeup);
}  // namespace Application

// Sleeps ms milliseconds (0 or less yields the processor once).
void Sleep(int ms);
// The fixed short pauses of long loops on the user-interface thread. They keep the window
// alive without sleeping: pending events are processed when about kPacingIntervalMs have
// passed since this thread last did so here, so a loop of many quick steps neither repaints
// per step nor freezes. ms is the pause the loop asks for and is not slept. Switched off
// (SetPacing(false)), the hook does nothing. On by default.
inline constexpr int kPacingIntervalMs = 10;
void PacingPause(int ms = 1);
void SetPacing(bool on);
bool Pacing();

}  // namespace plat
