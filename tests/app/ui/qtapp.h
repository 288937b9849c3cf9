// One QApplication for the window tests (offscreen platform).
#pragma once
#include <QApplication>
#include <QInputDevice>

namespace testsupport {
inline QApplication& QtApp() {
    static int argc = 1;
    static char name[] = "app_ui_tests";
    static char* argv[] = {name, nullptr};
    // Simulated key and mouse events register input devices that the application deletes when
    // it goes; the list they are registered in must outlive it, so it is made first.
    static const bool devicesFirst = (QInputDevice::devices(), true);
    (void)devicesFirst;
    static QApplication app(argc, argv);
    return app;
}
}  // namespace testsupport
