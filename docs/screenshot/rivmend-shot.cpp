// Renders the update wizard's first page with a few registered products into a PNG, for the
// documentation; with more names, also the proxy settings dialog, the download and install pages.
// Run through scripts/screenshot-rivmend (under Xvfb, with a temp XDG_CONFIG_HOME).
#include "platform/registry.h"
#include "updater/ui/mainupdatef.h"
#include "updater/ui/proxyf.h"

#include <QApplication>
#include <QPixmap>
#include <QPushButton>
#include <QTreeWidget>
#include <QTimer>

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

// A check that finds updates for two of the products, to show the download page.
class SampleSteps : public rivmend::TUpdateSteps {
public:
    bool Available() const override { return true; }
    void BtnAcceptClick(rivmend::TForm1& w) override {
        for (auto& row : w.produpd)
            if (row.Caption != "Vantrel Utility") row[rivmend::ProductEntry::siUpdateMark] = rivmend::kUpdateMark;
    }
    void BtnExecuteClick(rivmend::TForm1& w) override {
        for (auto& row : w.produpd)
            if (row.Checked) row[rivmend::ProductEntry::siDownloadMark] = rivmend::kDownloadMark;
    }
    void BtnFinishClick(rivmend::TForm1&) override {}
};

bool Save(QWidget& w, const char* path) {
    bool ok = w.grab().save(QString::fromLocal8Bit(path), "PNG");
    std::printf("%s %s\n", ok ? "wrote" : "could not write", path);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.png [SETTINGS.png DOWNLOADPAGE.png INSTALLPAGE.png]\n", argv[0]);
        return 2;
    }
    QApplication app(argc, argv);
    {
        plat::TRegistry reg;
        const char* products[][3] = {{"Vantrel Utility", "9.0.0", "vantrel"},
                                     {"Quenbrook Sitemap Studio", "2.1.0", "sitemap"},
                                     {"Quenbrook Form Mailer", "1.4", "formmail"},
                                     {"Quenbrook Tidewaller", "1.2.0", "tidewaller"}};
        for (auto& p : products) {
            reg.OpenKey(std::string("\\SOFTWARE\\QNBK\\Updater\\") + p[0], true);
            reg.WriteString("version1", p[1]);
            reg.WriteString("f", p[2]);
            reg.WriteString("p", std::string(p[2]) + ".txt");
        }
        reg.OpenKey("\\SOFTWARE\\QNBK\\Updater\\Quenbrook Old Tool", true);  // not installed
        reg.OpenKey("\\SOFTWARE\\QNBK\\Updater", true);
        reg.WriteString("pxa", "proxy.example.lan:3128");
        reg.WriteString("pxu", "webmaster");
        reg.CloseKey();
    }
    std::string folder = (std::filesystem::temp_directory_path() / "rivmend-shot").string() + "/";
    std::filesystem::create_directories(folder);
    SampleSteps steps;
    rivmend::TForm1DlgOptions options;
    options.appFolder = options.programFolder = options.workingFolder = folder;
    options.steps = argc > 3 ? &steps : nullptr;
    rivmend::TForm1Dlg w(options, {});
    w.produpd->setCurrentItem(w.produpd->topLevelItem(1));
    w.show();

    QTimer::singleShot(500, [&] {
        bool ok = Save(w, argv[1]);
        if (argc > 2) {
            rivmend::TSettingsDlg settings(w.wizard().prompts(), w.wizard().Help(), false, &w);
            settings.show();
            QApplication::processEvents();
            ok = Save(settings, argv[2]) && ok;
        }
        if (argc > 3) {
            w.btnNext->click();
            QApplication::processEvents();
            ok = Save(w, argv[3]) && ok;
        }
        if (argc > 4) {
            w.btnNext->click();
            QApplication::processEvents();
            ok = Save(w, argv[4]) && ok;
        }
        app.exit(ok ? 0 : 1);
    });
    return app.exec();
}
