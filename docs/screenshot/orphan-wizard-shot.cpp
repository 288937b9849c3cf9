// Renders the pages of the orphan analysis wizard and its folder dialog into one PNG, for the
// documentation. Run through scripts/screenshot-orphan-wizard (under Xvfb).
#include "app/ui/boxprompts.h"
#include "app/ui/program.h"
#include "crawl/webdm.h"
#include "orphans/ui/UPTSysFolderDlgf.h"
#include "orphans/ui/orphRptf.h"

#include <QApplication>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s WIZARD.png\n", argv[0]);
        return 2;
    }
    prowl::TApplication app(argc, argv);
    const std::string folder = (std::filesystem::temp_directory_path() / "prowlscan-wizard-shot").string() + "/";
    std::filesystem::create_directories(folder + "www/docs");
    std::filesystem::create_directories(folder + "www/images");
    prowl::Tdb db(folder);
    prowl::TBoxPrompts prompts(nullptr);
    prowl::TorphRptDlg wizard(folder, db, prompts);
    wizard.wizard.PickProject = [](std::string&) { return false; };
    wizard.LFSStartFolderEdit->setText(QString::fromStdString(folder + "www/"));
    wizard.LFSBaseURLEdit->setText("http://www.example.com/");
    wizard.LFSDefaultPageEdit->setText("index.htm");
    wizard.FTPServerEdit->setText("ftp.example.com");
    wizard.FTPUserName->setText("webmaster");
    wizard.FTPPassword->setText("secret");
    wizard.FTPStartingPathEdit->setText("/htdocs/");
    wizard.FTPBaseURLEdit->setText("http://www.example.com/");
    wizard.FTPDefaultPageEdit->setText("index.htm");
    wizard.ExcFolderMemo->setPlainText(QString::fromStdString(folder + "www/stats/"));
    wizard.ToModel();
    wizard.wizard.LocalExcFolders = wizard.wizard.ExcFolderMemo;
    wizard.wizard.FtpExcFolders = {"stats/", "cgi-bin/"};
    wizard.FromModel();
    wizard.show();

    int rc = 0;
    std::vector<QImage> shots;
    auto grab = [&] { shots.push_back(wizard.grab().toImage()); };
    QTimer::singleShot(300, [&] {
        grab();                                   // 1 type
        wizard.Button3->click();
        grab();                                   // 2 local
        wizard.Button3->click();
        grab();                                   // 4 excluded (local)
        wizard.Button3->click();
        wizard.rbIncFileTypes->setChecked(true);
        wizard.IncFileTypesMemo->setPlainText(".gif\n.jpg\n.pdf");
        grab();                                   // 5 file types
        for (int i = 0; i < 3; ++i) wizard.Button4->click();
        wizard.rbFTP->click();
        wizard.Button3->click();
        grab();                                   // 3 FTP
        // The folder dialog as the web root folder's "..." opens it.
        QTimer::singleShot(500, [&] {
            auto* tree = qobject_cast<prowl::TFolderTreeDialog*>(QApplication::activeModalWidget());
            if (!tree) {
                std::fprintf(stderr, "no folder dialog\n");
                rc = 1;
                app.exit(rc);
                return;
            }
            shots.push_back(tree->grab().toImage());
            tree->reject();
            const int w = shots[0].width(), h = shots[0].height();
            QImage sheet(3 * w + 40, 2 * h + 30, QImage::Format_RGB32);
            sheet.fill(Qt::white);
            QPainter p(&sheet);
            const int order[6] = {0, 1, 4, 2, 3, 5};
            for (int i = 0; i < 6; ++i) {
                const QImage& img = shots[static_cast<size_t>(order[i])];
                p.drawImage(10 + (i % 3) * (w + 10), 10 + (i / 3) * (h + 10), img.scaled(w, h, Qt::KeepAspectRatio));
            }
            p.end();
            const bool ok = sheet.save(QString::fromLocal8Bit(argv[1]), "PNG");
            std::printf("%s %s\n", ok ? "wrote" : "could not write", argv[1]);
            if (!ok) rc = 1;
            QTimer::singleShot(0, [&] { app.exit(rc); });
        });
        wizard.LFSStartFolderButton->click();
    });
    app.exec();
    std::filesystem::remove_all(folder);
    return rc;
}
