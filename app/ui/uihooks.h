// Message boxes and the desktop's "open" for the program's windows. Each window takes them as
// hooks so a test can record the texts instead of showing modal boxes or starting programs.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include <QList>
#include <QRect>

class QWidget;

namespace prowl {

enum class MsgKind { Information, Warning, Error };

struct UiHooks {
    // Shows a message box; empty: a QMessageBox.
    std::function<void(MsgKind, const std::string& text)> message;
    // Opens a URL ("file://..." included) with the desktop's default program by argument
    // vector; false when nothing could be started. Empty: QDesktopServices.
    std::function<bool(const std::string& url)> openUrl;
    // The input box: true on OK with value holding the text. Empty: a QInputDialog.
    std::function<bool(const std::string& caption, const std::string& prompt, std::string& value)> inputQuery;

    void Show(QWidget* parent, MsgKind kind, const std::string& text) const;
    bool Open(const std::string& url) const;
    bool Ask(QWidget* parent, const std::string& caption, const std::string& prompt, std::string& value) const;
};

// The window's event pump for long work on the user-interface thread (a scan runs inside its
// Start command). Window events are processed by time, not per call: when a loop calls the pump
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
// plat::Application::SetGuiPump, with the wake-up that runs calls queued from job threads on
// this thread's event loop. Returns the installed pump (it lives until the next install).
TGuiPump& InstallGuiPump(int intervalMs = TGuiPump::kDefaultIntervalMs, TGuiPump::Clock clock = {});
// Removes the pump and the wake-up (the thread keeps processing queued calls itself).
void RemoveGuiPump();

// Stored window bounds brought onto a screen, so a window never opens out of reach: onto the
// available area (of those given) that holds most of it, else the first one; no larger than
// that area and moved inside it. Any int is taken (a stored value may be anything). No areas:
// the bounds as they are, as far as a rectangle can hold them.
QRect BoundsOnScreen(int left, int top, int width, int height, const QList<QRect>& availableAreas);
// The same on the screens there are now.
QRect BoundsOnScreen(int left, int top, int width, int height);

// The window caption text with its registered sign, as the windows show it.
const char* BrandedTitleUtf8();

}  // namespace prowl
