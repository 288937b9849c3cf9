// The program block of prowlscan: application title, the single running copy, the main window
// and the about box, then the message loop.
#pragma once
#include "app/ui/uihooks.h"

#include <QApplication>

#include <string>

namespace prowl {

// The application object: an error that escapes an event handler is dropped (noted on stderr)
// and the program keeps running.
class TApplication : public QApplication {
public:
    TApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

class TSingleCopyGuard;
// The single-copy check: false (after showing the "already running" box through hooks) when
// another copy holds lockFile; otherwise guard holds the lock until it is released.
bool ClaimSingleCopy(TSingleCopyGuard& guard, const std::string& lockFile, const UiHooks& hooks);

int RunProwlscan(int argc, char** argv);

}  // namespace prowl
