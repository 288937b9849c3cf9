// The event pump of the programs' windows for long work on the user-interface thread (a scan
// runs inside its Start command, the update tool's steps inside theirs).
#pragma once
#include <climits>
#include <cstdint>
#include <functional>

namespace plat {

// Window events are processed by time, not per call: when a loop calls the pump
// many times in quick succession, events run at most once every interval, so a run of quick
// result calls does not repaint per row, yet input, timers and paints still run at least that
// often; so does a call from a long command that one of those events started.
class TGuiPump {
public:
    // Monotonic milliseconds; empty: the steady clock.
    using Clock = std::function<int64_t()>;
    static constexpr int kDefaultIntervalMs = 10;
    explicit TGuiPump(int intervalMs = kDefaultIntervalMs, Clock clock = {});

    void operator()();
    // How many times window events were processed.
    int64_t Runs() const { return runs_; }

private:
    int64_t Now() const;
    int intervalMs_;
    Clock clock_;
    int64_t last_ = INT64_MIN;
    int64_t runs_ = 0;
};

// Makes this thread the user-interface thread and installs the pump through
// Application::SetGuiPump (so ProcessMessages runs it), with the wake-up that runs calls queued from job threads on
// this thread's event loop. Returns the installed pump (it lives until the next install).
TGuiPump& InstallGuiPump(int intervalMs = TGuiPump::kDefaultIntervalMs, TGuiPump::Clock clock = {});
// Removes the pump and the wake-up (the thread keeps processing queued calls itself).
void RemoveGuiPump();

}  // namespace plat
