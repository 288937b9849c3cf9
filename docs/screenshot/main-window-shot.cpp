// Scans a site from the main window, as a user does (URL, depth and jobs in the boxes, then the
// Start button), and renders the Scan Complete dialog and then the window with the finished
// scan into PNG files, for the documentation. Run through scripts/screenshot-main-window (under
// Xvfb, against a generated site on 127.0.0.1).
#include "app/ui/mainf.h"
#include "app/ui/program.h"
#include "app/ui/scancomplete.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QPixmap>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QTimer>

#include <cstdio>
#include <filesystem>
#include <string>

namespace {
void Settle(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}
}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s URL WINDOW.png DIALOG.png [WIDTHxHEIGHT]\n", argv[0]);
        return 2;
    }
    prowl::TApplication app(argc, argv);
    prowl::InstallGuiPump();
    std::string folder = (std::filesystem::temp_directory_path() / "prowlscan-shot").string() + "/";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    prowl::TmainOptions options;
    options.appFolder = folder;
    options.programPath = folder + "prowlscan";
    std::string failure;
    options.hooks.message = [&](prowl::MsgKind, const std::string& text) { failure = text; };
    bool dialogWritten = false;
    options.runModal = [&](QDialog& d) {
        if (qobject_cast<prowl::TForm1*>(&d)) {
            d.show();
            Settle(400);
            dialogWritten = d.grab().save(QString::fromLocal8Bit(argv[3]), "PNG");
            d.hide();
        }
        return int(QDialog::Accepted);
    };
    prowl::Tmain w(options);
    int width = 900, height = 600;
    if (argc > 4) std::sscanf(argv[4], "%dx%d", &width, &height);
    w.resize(width, height);
    w.show();
    Settle(300);
    w.cmbUrl->setEditText(QString::fromLocal8Bit(argv[1]));
    w.levelsSpinEdit->setValue(3);
    w.threadsSpinEdit->setValue(6);
    w.StartButton->click();   // the whole scan, its summary included
    if (!failure.empty() || !dialogWritten) {
        std::fprintf(stderr, "the scan did not end in its summary: %s\n", failure.c_str());
        return 1;
    }
    std::printf("wrote %s\n", argv[3]);
    w.ResultLV->selectRow(3);
    Settle(500);
    const bool ok = w.grab().save(QString::fromLocal8Bit(argv[2]), "PNG");
    std::printf("%s %s (%d rows)\n", ok ? "wrote" : "could not write", argv[2], w.ResultList().Count());
    std::filesystem::remove_all(folder);
    return ok ? 0 : 1;
}
