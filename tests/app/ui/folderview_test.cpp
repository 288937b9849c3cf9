#include "app/ui/mainf.h"
#include "app/ui/program.h"
#include "platform/thread.h"
#include "tests/app/ui/qtapp.h"
#include "tests/support/tempdir.h"

#include <QAction>
#include <QComboBox>
#include <QElapsedTimer>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

using namespace prowl;

namespace {

class FolderViewWindowTest : public ::testing::Test {
protected:
    testsupport::TempDir app, config;
    std::vector<std::pair<MsgKind, std::string>> boxes;
    std::vector<std::string> opened;
    std::string chosen;   // the file the save dialog answers; "" cancels
    std::unique_ptr<Tmain> w;

    void SetUp() override {
        testsupport::QtApp();
        ::setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);
        TmainOptions o;
        o.appFolder = app.path() + "/";
        o.programPath = app.path() + "/prowlscan";
        o.hooks.message = [this](MsgKind k, const std::string& t) { boxes.emplace_back(k, t); };
        o.hooks.openUrl = [this](const std::string& url) {
            opened.push_back(url);
            return true;
        };
        o.hooks.saveFile = [this](plat::TFileDialog& d) {
            d.FileName = chosen;
            return !chosen.empty();
        };
        w = std::make_unique<Tmain>(o);
        w->show();
        w->cmbUrl->setEditText("http://127.0.0.1/");
        w->PageControl1->setCurrentIndex(1);
    }

    // A scan's rows: the home page, two pages in docs/, one in docs/api/, a page elsewhere and a
    // mail link found on a page in docs/.
    void Fill() {
        TResultList& l = w->ResultList();
        auto found = [&](const std::string& url, const std::string& kind, const std::string& referrer) {
            l.AddFoundLink(nullptr, url, kind, referrer, "", "", "");
        };
        found("http://127.0.0.1/", "htm", "");
        found("http://127.0.0.1/docs/b.htm", "htm", "http://127.0.0.1/");
        found("http://127.0.0.1/docs/a.htm", "htm", "http://127.0.0.1/");
        found("http://127.0.0.1/docs/api/c.htm", "htm", "http://127.0.0.1/docs/a.htm");
        found("http://localhost:8080/x/y.htm", "htm", "http://127.0.0.1/");
        found("mailto:me@127.0.0.1", "mail", "http://127.0.0.1/docs/b.htm");
        for (const char* url : {"http://127.0.0.1/", "http://127.0.0.1/docs/b.htm", "http://127.0.0.1/docs/a.htm",
                                "http://127.0.0.1/docs/api/c.htm", "http://localhost:8080/x/y.htm"})
            l.UpdateLinkResult(url, "", std::string("Page ") + url, "OK", "text/html", "10", "", false, "");
    }

    std::vector<std::string> FolderRows() {
        std::vector<std::string> out;
        for (int i = 0; i < w->FolderList().Count(); ++i) out.push_back(w->FolderList().Items(i).Caption);
        return out;
    }

    QTreeWidgetItem* Child(QTreeWidgetItem* item, const QString& text) {
        for (int i = 0; item && i < item->childCount(); ++i)
            if (item->child(i)->text(0) == text) return item->child(i);
        return nullptr;
    }

    void Click(QTreeWidgetItem* item) {
        QTreeWidget* t = w->FolderTreeView;
        t->scrollToItem(item);
        QTest::mouseClick(t->viewport(), Qt::LeftButton, {}, t->visualItemRect(item).center());
    }
};

using V = std::vector<std::string>;

}  // namespace

TEST_F(FolderViewWindowTest, BuildTreeFillsTheTreeAndAClickListsTheFolder) {
    Fill();
    w->Results2Click();
    ASSERT_TRUE(w->Results.BuildTree->isEnabled());
    w->Results.BuildTree->trigger();
    QTreeWidget* t = w->FolderTreeView;
    ASSERT_EQ(t->topLevelItemCount(), 2);
    QTreeWidgetItem* site = t->topLevelItem(0);
    EXPECT_EQ(site->text(0), "http://127.0.0.1");
    EXPECT_EQ(t->topLevelItem(1)->text(0), "http://localhost:8080");
    // The first site is selected and open; the list shows its root folder.
    EXPECT_EQ(t->currentItem(), site);
    EXPECT_TRUE(site->isExpanded());
    EXPECT_EQ(FolderRows(), V{"http://127.0.0.1/"});
    // The result list was sorted by URL on the way.
    EXPECT_EQ(w->sortColumn, 0);
    EXPECT_EQ(w->ResultList().Items(0).Caption, "http://127.0.0.1/");

    QTreeWidgetItem* docs = Child(site, "docs");
    ASSERT_NE(docs, nullptr);
    Click(docs);
    EXPECT_EQ(t->currentItem(), docs);
    EXPECT_EQ(FolderRows(), (V{"http://127.0.0.1/docs/a.htm", "http://127.0.0.1/docs/b.htm", "mailto:me@127.0.0.1"}));
    EXPECT_EQ(w->ResultLVFolder->model()->rowCount(), 3);
    EXPECT_EQ(w->ResultLVFolder->model()->index(2, 0).data().toString(), "mailto:me@127.0.0.1");
    // Sites show image 0 selected or not; folders 1, and 2 while selected.
    EXPECT_EQ(w->FolderTreeViewGetImageIndex(site), 0);
    EXPECT_EQ(w->FolderTreeViewGetSelectedIndex(site), 0);
    EXPECT_EQ(w->FolderTreeViewGetImageIndex(docs), 1);
    EXPECT_EQ(w->FolderTreeViewGetSelectedIndex(docs), 2);
    EXPECT_FALSE(docs->icon(0).isNull());

    // A deeper folder; the folder list follows the sort column and its own direction.
    w->byDescription1Click();
    w->Descending1Click();
    Click(Child(docs, "api"));
    EXPECT_EQ(FolderRows(), V{"http://127.0.0.1/docs/api/c.htm"});
    Click(docs);
    EXPECT_EQ(FolderRows(), (V{"http://127.0.0.1/docs/b.htm", "http://127.0.0.1/docs/a.htm", "mailto:me@127.0.0.1"}));
    // Node captions cannot be edited.
    EXPECT_EQ(t->editTriggers(), QAbstractItemView::NoEditTriggers);

    w->ClearFolderTree();
    EXPECT_EQ(t->topLevelItemCount(), 0);
    EXPECT_EQ(w->FolderList().Count(), 0);
    EXPECT_TRUE(w->FolderTree().Empty());
    EXPECT_TRUE(boxes.empty());
}

TEST_F(FolderViewWindowTest, RebuildRunsWindowEventsOverACopyOfTheRows) {
    Fill();
    InstallGuiPump();
    plat::SetPacing(true);
    // While the tree is built the user adds rows and asks for the tree again.
    int ran = 0;
    QTimer::singleShot(0, w.get(), [&] {
        ++ran;
        w->ResultList().AddFoundLink(nullptr, "http://127.0.0.1/late/z.htm", "htm", "", "", "", "");
        w->BuildTreeClick();   // ignored: one rebuild at a time
    });
    ::usleep(11000);   // the pacing hook runs events at most every 10 ms
    w->BuildTreeClick();
    EXPECT_EQ(ran, 1);
    QTreeWidgetItem* site = w->FolderTreeView->topLevelItem(0);
    ASSERT_NE(site, nullptr);
    EXPECT_EQ(Child(site, "late"), nullptr);
    EXPECT_NE(Child(site, "docs"), nullptr);
    // Results cleared while the tree is built (a scan starting): the finished tree is dropped.
    QTimer::singleShot(0, w.get(), [&] { w->ClearFolderTree(); });
    ::usleep(11000);
    w->BuildTreeClick();
    EXPECT_EQ(w->FolderTreeView->topLevelItemCount(), 0);
    EXPECT_TRUE(w->FolderTree().Empty());
    // The next build shows the row added meanwhile.
    w->BuildTreeClick();
    EXPECT_NE(Child(w->FolderTreeView->topLevelItem(0), "late"), nullptr);
}

TEST_F(FolderViewWindowTest, GenerateSiteMapNeedsTheTreeAndWritesTheStartSite) {
    Fill();
    // No tree yet: the information box, nothing written.
    w->Results2Click();
    ASSERT_TRUE(w->Results.GenerateSiteMap->isEnabled());
    chosen = app.file("Reports/map.htm");
    w->Results.GenerateSiteMap->trigger();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].first, MsgKind::Information);
    EXPECT_EQ(boxes[0].second.rfind("Cannot create site map report file unless Folder View has been built", 0), 0u);
    EXPECT_TRUE(opened.empty());
    boxes.clear();

    w->BuildTreeClick();
    w->Results.GenerateSiteMap->trigger();
    EXPECT_TRUE(boxes.empty());
    ASSERT_EQ(opened, V{"file://" + app.file("Reports/map.htm")});
    const std::string page = app.read("Reports/map.htm");
    EXPECT_NE(page.find("<title>Site Map for 127.0.0.1/</title>"), std::string::npos);
    EXPECT_NE(page.find("<ul><li>127.0.0.1\r\n<dl>\r\n<dd><a href=\"http://127.0.0.1/\">Page http://127.0.0.1/</a></dd>\r\n"
                        "<dl>docs\r\n<dd><a href=\"http://127.0.0.1/docs/a.htm\">"),
              std::string::npos)
        << page;
    EXPECT_EQ(page.find("localhost"), std::string::npos);

    // The hidden toolbar button with default names: Reports/SiteMap.htm without a dialog.
    w->drn1->trigger();
    w->BtnExport->trigger();
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(opened.back(), "file://" + app.file("Reports/SiteMap.htm"));

    // The start URL was changed after the build: the error box names the file and the cause.
    w->cmbUrl->setEditText("http://elsewhere/");
    w->BtnExport->trigger();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].first, MsgKind::Error);
    EXPECT_EQ(boxes[0].second, "Error Creating Site Map Report File: " + app.file("Reports/SiteMap.htm") +
                                   "\r\nThe folder tree holds no folder of the start site http://elsewhere");
    EXPECT_EQ(opened.size(), 2u);
}

TEST_F(FolderViewWindowTest, TwentyThousandRowsBuildQuickly) {
    TResultList& list = w->ResultList();
    for (int i = 0; i < 20000; ++i) {
        const int f = (i * 7919) % 5000;
        ResultItem item;
        item.Caption = "http://127.0.0.1/s" + std::to_string(f % 50) + "/t" + std::to_string(f) + "/p" +
                       std::to_string(i) + ".htm";
        item.SubItems = {"page", "OK", "http", "text/html", "1024", "1", "3", "Unknown"};
        list.AddItem(std::move(item));
    }
    QElapsedTimer t;
    t.start();
    w->BuildTreeClick();
    const qint64 ms = t.elapsed();
    std::printf("folder tree of 20000 rows in the window: %lld ms\n", static_cast<long long>(ms));
    ASSERT_EQ(w->FolderTreeView->topLevelItemCount(), 1);
    EXPECT_EQ(w->FolderTreeView->topLevelItem(0)->childCount(), 50);
    EXPECT_EQ(w->FolderTree().NodeCount(), 1 + 50 + 5000);
    // A generous bound (sanitizer builds are slow); a tree that searched its nodes one by one
    // would need minutes.
    EXPECT_LT(ms, 15000);
}
