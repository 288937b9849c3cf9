// Renders the main window with a few hundred result rows into a PNG, for the documentation.
// Run through scripts/screenshot-main-window (under Xvfb).
#include "app/ui/mainf.h"
#include "app/ui/program.h"

#include <QApplication>
#include <QComboBox>
#include <QPixmap>
#include <QSpinBox>
#include <QTableView>
#include <QTimer>

#include <cstdio>
#include <filesystem>
#include <string>

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.png [WIDTHxHEIGHT]\n", argv[0]);
        return 2;
    }
    prowl::TApplication app(argc, argv);
    std::string folder = (std::filesystem::temp_directory_path() / "prowlscan-shot").string() + "/";
    std::filesystem::create_directories(folder);
    prowl::TmainOptions options;
    options.appFolder = folder;
    options.programPath = folder + "prowlscan";
    options.hooks.message = [](prowl::MsgKind, const std::string&) {};
    prowl::Tmain w(options);
    int width = 900, height = 600;
    if (argc > 2) std::sscanf(argv[2], "%dx%d", &width, &height);
    w.resize(width, height);
    w.cmbUrl->setEditText("http://www.example.com/");
    w.levelsSpinEdit->setValue(3);
    w.threadsSpinEdit->setValue(6);

    prowl::TResultList& list = w.ResultList();
    const std::string site = "http://www.example.com/";
    const char* sections[] = {"products", "support", "news", "about", "downloads", "docs"};
    struct Leaf {
        const char* name;
        const char* kind;
        const char* ext;
        const char* type;
        const char* size;
    } leaves[] = {
        {"index.html", "htm", ".html", "text/html", "14210"},
        {"overview.htm", "htm", ".htm", "text/html", "8834"},
        {"logo.png", "img", ".png", "image/png", "5120"},
        {"photo.jpg", "img", ".jpg", "image/jpeg", "48211"},
        {"site.css", "css", ".css", "text/css", "2210"},
        {"menu.js", "scr", ".js", "application/javascript", "3390"},
        {"manual.pdf", "htm", ".pdf", "application/pdf", "512004"},
        {"prices.xls", "htm", ".xls", "application/vnd.ms-excel", "40960"},
        {"setup.zip", "htm", ".zip", "application/zip", "1048576"},
        {"faq.asp", "htm", ".asp", "text/html", "7310"},
    };
    list.AddFoundLink(nullptr, site, "htm", "", "www.example.com", "", "");
    list.UpdateLinkResult(site, "", "Example Company - Home", "OK", "text/html", "12288",
                          "Mon, 07 Dec 2026 09:12:44 GMT", false, "");
    int n = 0;
    for (int round = 0; round < 5; ++round) {
        for (const char* sec : sections) {
            std::string page = site + sec + "/" + (round ? "p" + std::to_string(round) + "/" : "");
            for (const Leaf& leaf : leaves) {
                std::string url = page + leaf.name;
                list.AddFoundLink(nullptr, url, leaf.kind, site, "www.example.com", leaf.ext, leaf.name);
                bool broken = (++n % 23) == 0;
                std::string title = std::string(sec) + " - " + leaf.name;
                title[0] = static_cast<char>(title[0] - 32);
                list.UpdateLinkResult(url, "", broken ? "Not Found" : title, broken ? "404" : "OK",
                                      broken ? "text/html" : leaf.type, broken ? "0" : leaf.size,
                                      broken ? "Unknown" : "Tue, 15 Dec 2026 16:40:02 GMT", false, "");
            }
            list.AddFoundLink(nullptr, "mailto:info@example.com", "mail", page + "index.html",
                              "example.com", "info", "info@example.com");
        }
    }
    list.AddFoundLink(nullptr, site + "index.html#contact", "bkmrk", site, "www.example.com", ".html",
                      "index.html#contact");
    list.SetDoneText("Done : " + std::to_string(list.Count() - 1));
    list.SetErrorsText("Errors : " + std::to_string(n / 23));
    list.SetLevelText("Level : N/A");
    list.SetStatusPanel(0, site);
    list.SetStatusPanel(1, "Completed");
    w.ResultLV->selectRow(3);
    w.show();

    QTimer::singleShot(500, [&] {
        bool ok = w.grab().save(QString::fromLocal8Bit(argv[1]), "PNG");
        std::printf("%s %s (%d rows)\n", ok ? "wrote" : "could not write", argv[1], list.Count());
        app.exit(ok ? 0 : 1);
    });
    return app.exec();
}
