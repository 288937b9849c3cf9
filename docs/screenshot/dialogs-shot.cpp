// Renders the options dialog and the list editor into PNGs, for the documentation.
// Run through scripts/screenshot-dialogs (under Xvfb).
#include "app/ui/ProjOptions.h"
#include "app/ui/boxprompts.h"
#include "app/ui/program.h"
#include "app/ui/treelistedit.h"
#include "crawl/webdm.h"
#include "platform/files.h"

#include <QApplication>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QTimer>
#include <QTreeWidget>

#include <cstdio>
#include <filesystem>
#include <string>

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s OPTIONS.png LISTEDITOR.png\n", argv[0]);
        return 2;
    }
    prowl::TApplication app(argc, argv);
    std::string folder = (std::filesystem::temp_directory_path() / "prowlscan-dialogs-shot").string() + "/";
    std::filesystem::create_directories(folder + "Lists");
    plat::WriteFileAtomic(folder + "Lists/useragents.lls",
                          "Internet Explorer 6=Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1)\r\n"
                          "Firefox=Mozilla/5.0 (X11; Linux x86_64; rv:128.0) Gecko/20100101 Firefox/128.0\r\n");
    plat::WriteFileAtomic(folder + "Lists/starturls.txt",
                          "http://www.example.com/\r\nhttp://www.example.com/support/\r\nhttps://shop.example.com/\r\n");
    prowl::Tdb db(folder);
    prowl::TBoxPrompts prompts(nullptr);

    prowl::TProjOptionsf options(folder, db, prompts);
    options.SetProject("");
    options.UserAgent->setCurrentIndex(2);
    options.show();
    prowl::TListEditFrm editor(folder, prompts);
    editor.show();
    QTreeWidgetItem* root = editor.TreeView1->topLevelItem(0);
    editor.TreeView1->setCurrentItem(root->child(0));
    editor.TreeView1DblClick();

    int rc = 0;
    QTimer::singleShot(500, [&] {
        const char* out[2] = {argv[1], argv[2]};
        QWidget* shots[2] = {&options, &editor};
        for (int i = 0; i < 2; ++i) {
            bool ok = shots[i]->grab().save(QString::fromLocal8Bit(out[i]), "PNG");
            std::printf("%s %s\n", ok ? "wrote" : "could not write", out[i]);
            if (!ok) rc = 1;
        }
        app.exit(rc);
    });
    app.exec();
    std::filesystem::remove_all(folder);
    return rc;
}
