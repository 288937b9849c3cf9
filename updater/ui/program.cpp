#include "updater/ui/program.h"

#include "platform/apppaths.h"
#include "platform/strings.h"
#include "platform/ui/guipump.h"
#include "updater/ui/mainupdatef.h"
#include "updater/updatesteps.h"

#include <QApplication>

#include <cstdio>
#include <exception>
#include <string>
#include <unistd.h>
#include <vector>

namespace rivmend {

namespace {

// An error that escapes an event handler is noted on stderr and the program keeps running.
class TApplication : public QApplication {
public:
    TApplication(int& argc, char** argv) : QApplication(argc, argv) {}
    bool notify(QObject* receiver, QEvent* event) override {
        try {
            return QApplication::notify(receiver, event);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "rivmend: %s\n", e.what());
        } catch (...) {
        }
        return false;
    }
};

std::string ProgramFolder() {
    char buf[4096];
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    return n > 0 ? plat::ExtractFilePath(std::string(buf, static_cast<size_t>(n))) : std::string("./");
}

}  // namespace

int RunRivmend(int argc, char** argv) {
    TApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("rivmend"));
    // Steps that process messages while they wait keep the window alive through this pump.
    plat::InstallGuiPump();

    TFtpUpdateSteps steps;
    TForm1DlgOptions options;
    options.steps = &steps;
    // The tool's data always lives in $XDG_DATA_HOME/rivmend/: its executable's folder would
    // clash with the download folder of the same name.
    options.appFolder = plat::DataHomeAppFolder("rivmend");
    options.programFolder = ProgramFolder();
    std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    TForm1Dlg window(options, args);
    window.show();
    return app.exec();
}

}  // namespace rivmend
