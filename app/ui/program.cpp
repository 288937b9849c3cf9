#include "app/ui/program.h"

#include "app/mainactions.h"
#include "app/singlecopy.h"
#include "app/ui/aboutbo.h"
#include "app/ui/mainf.h"
#include "platform/apppaths.h"
#include "platform/thread.h"

#include <cstdio>
#include <exception>
#include <memory>
#include <unistd.h>

namespace prowl {

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "prowlscan: %s\n", e.what());
    } catch (...) {
    }
    return false;
}

namespace {
std::string ProgramPath() {
    char buf[4096];
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}
}  // namespace

bool ClaimSingleCopy(TSingleCopyGuard& guard, const std::string& lockFile, const UiHooks& hooks) {
    if (guard.Acquire(lockFile) == TSingleCopyGuard::Result::AlreadyRunning) {
        hooks.Show(nullptr, MsgKind::Information, kAlreadyRunningText);
        return false;
    }
    return true;   // with no lock file to be had, the program runs unguarded
}

int RunProwlscan(int argc, char** argv) {
    TApplication app(argc, argv);
    // The application title is the caption of the program's message boxes (UiHooks); it is not
    // set as Qt's display name, which the desktop would append to every window caption.
    QApplication::setApplicationName("prowlscan");
    UiHooks hooks;
    // The guard is taken before the main window exists; a second copy never enters the loop.
    TSingleCopyGuard guard;
    if (!ClaimSingleCopy(guard, DefaultLockFile(), hooks)) return 0;
    InstallGuiPump();

    TmainOptions options;
    options.programPath = ProgramPath();
    options.appFolder = plat::DefaultAppFolder("prowlscan");
    options.hooks = hooks;
    for (int i = 1; i < argc; ++i) options.args.emplace_back(argv[i]);
    auto window = std::make_unique<Tmain>(options);
    main = window.get();
    AboutBox = new TAboutBox(hooks, window.get());
    window->show();
    int rc = app.exec();
    AboutBox = nullptr;
    window.reset();
    return rc;
}

}  // namespace prowl
