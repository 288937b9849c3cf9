// One QApplication for the window tests (offscreen platform).
#pragma once
#include <QApplication>

namespace testsupport {
inline QApplication& QtApp() {
    static int argc = 1;
    static char name[] = "app_ui_tests";
    static char* argv[] = {name, nullptr};
    static QApplication app(argc, argv);
    return app;
}
}  // namespace testsupport
