// One QApplication for the window tests (offscreen platform).
#pragma once
#include <QApplication>

namespace testsupport {
inline QApplication& QtApp() {
    static int argc = 1;
    static char name[] = "app_ui_tests";
    static char* argv[] = {name, nullptr};
    // Never destroyed: input devices that simulated key and mouse events register are torn
    // down before a static application object would be, and it would crash at exit.
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}
}  // namespace testsupport
