#include "platform/ui/guipump.h"

#include "platform/thread.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <chrono>
#include <memory>

namespace plat {

TGuiPump::TGuiPump(int intervalMs, Clock clock) : intervalMs_(intervalMs), clock_(std::move(clock)) {}

int64_t TGuiPump::Now() const {
    if (clock_) return clock_();
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void TGuiPump::operator()() {
    const int64_t now = Now();
    if (last_ != INT64_MIN && now - last_ < intervalMs_) return;
    // Set before the events run: a long command started by one of them calls the pump again
    // and gets its turn once the interval has passed, not at once.
    last_ = now;
    ++runs_;
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    // The interval counts from the end of this run: a slow paint does not make the next due at once.
    last_ = Now();
}

namespace {
std::unique_ptr<TGuiPump> g_pump;
}

TGuiPump& InstallGuiPump(int intervalMs, TGuiPump::Clock clock) {
    Application::SetUiThread();
    Application::SetGuiPump(nullptr);
    g_pump = std::make_unique<TGuiPump>(intervalMs, std::move(clock));
    TGuiPump* pump = g_pump.get();
    Application::SetGuiPump([pump] { (*pump)(); });
    Application::SetQueueWakeup([] {
        if (QCoreApplication* app = QCoreApplication::instance())
            QMetaObject::invokeMethod(app, [] { Application::RunQueuedCalls(); }, Qt::QueuedConnection);
    });
    return *pump;
}

void RemoveGuiPump() {
    Application::SetGuiPump(nullptr);
    Application::SetQueueWakeup(nullptr);
    g_pump.reset();
}

}  // namespace plat
