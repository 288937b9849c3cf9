// Sorting, finding and the URL Properties dialog, driven through the main window's menus,
// header, keys and mouse under the offscreen platform.
#include "app/ui/mainf.h"
#include "app/ui/urlpropsf.h"
#include "tests/app/ui/qtapp.h"
#include "tests/support/tempdir.h"

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace prowl;

namespace {

class SortFindWindowTest : public ::testing::Test {
protected:
    // The window is declared last and so destroyed first, while the vectors its hooks write to and
    // the temporary folders still exist.
    testsupport::TempDir app, config;
    std::vector<std::string> errors, opened, asked;
    std::string answer;   // what the input box answers
    std::unique_ptr<Tmain> w;

    void SetUp() override {
        testsupport::QtApp();
        ::setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);
        TmainOptions o;
        o.appFolder = app.path() + "/";
        o.programPath = app.path() + "/prowlscan";
        o.hooks.message = [this](MsgKind, const std::string& t) { errors.push_back(t); };
        o.hooks.openUrl = [this](const std::string& url) {
            opened.push_back(url);
            return true;
        };
        // Records the caption together with the text the box was prefilled with, then overwrites
        // that text with the scripted answer. Returning true stands for confirming the box.
        o.hooks.inputQuery = [this](const std::string& caption, const std::string&, std::string& value) {
            asked.push_back(caption + ": " + value);
            value = answer;
            return true;
        };
        w = std::make_unique<Tmain>(o);
        w->show();
    }

    // Rows as a scan leaves them: a page linking to two files, then a mail link.
    void Fill() {
        TResultList& l = w->ResultList();
        // The fourth argument is the referring page; it is blank here because nothing links to the
        // start page. The dialog's incoming and outgoing lists are checked against these
        // referrers.
        l.AddFoundLink(nullptr, "http://127.0.0.1/index.htm", "htm", "", "127.0.0.1", ".htm", "index.htm");
        l.AddFoundLink(nullptr, "http://127.0.0.1/big.zip", "htm", "http://127.0.0.1/index.htm", "127.0.0.1",
                       ".zip", "big.zip");
        l.AddFoundLink(nullptr, "http://127.0.0.1/a.png", "img", "http://127.0.0.1/index.htm", "127.0.0.1", ".png",
                       "a.png");
        l.AddFoundLink(nullptr, "mailto:me@127.0.0.1", "mail", "http://127.0.0.1/big.zip", "127.0.0.1", "me",
                       "me@127.0.0.1");
        l.UpdateLinkResult("http://127.0.0.1/index.htm", "", "Home", "OK", "text/html", "7200",
                           "Wed, 07 Jan 2004 10:00:00 GMT", false, "");
        // This size is above 2,147,483,647, the largest signed 32-bit number, so sorting and
        // download times must work with a wider type.
        l.UpdateLinkResult("http://127.0.0.1/big.zip", "", "", "OK", "application/zip", "3221225472", "Unknown",
                           false, "");
        l.UpdateLinkResult("http://127.0.0.1/a.png", "", "", "404", "", "900", "Unknown", false, "");
    }
    std::vector<std::string> Captions(const TResultList& l) const {
        std::vector<std::string> out;
        for (int i = 0; i < l.Count(); ++i) out.push_back(l.Items(i).Caption);
        return out;
    }
    // Gives -1 when nothing is selected, otherwise the first selected row.
    int Selected(QTableView* v) const {
        const QModelIndexList rows = v->selectionModel()->selectedRows();
        return rows.isEmpty() ? -1 : rows.front().row();
    }
    // The section's position is taken relative to the viewport, so a scrolled header is still hit.
    // The click lands 5 pixels in from the section's left edge, at half the header's height.
    void ClickHeader(QTableView* v, int column) {
        QHeaderView* h = v->horizontalHeader();
        QTest::mouseClick(h->viewport(), Qt::LeftButton, {},
                          QPoint(h->sectionViewportPosition(column) + 5, h->height() / 2));
    }
    // Runs trigger; when it shows the properties dialog, inspect sees it and then it is closed.
    // Answers whether the dialog was shown. Bounded: the dialog is closed within 5 seconds.
    bool WithDialog(const std::function<void()>& trigger, const std::function<void(Turlprops&)>& inspect) {
        // trigger() does not return while a modal dialog is open, so the dialog has to be handled
        // from a timer that fires inside its event loop. If no dialog opens, trigger() returns at
        // once and the result stays false without any waiting.
        bool shown = false;
        QTimer poll;
        poll.setInterval(10);
        int ticks = 0;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* dlg = qobject_cast<Turlprops*>(QApplication::activeModalWidget());
            if (!dlg) {
                // 500 ticks of 10 ms make the 5 seconds. After that, some other modal window is
                // holding trigger() up and is closed, so that the test can fail instead of
                // hanging.
                if (++ticks > 500 && QApplication::activeModalWidget()) QApplication::activeModalWidget()->close();
                return;
            }
            // Stopped before inspect runs, because inspect may let events through and a further
            // tick would enter this handler again.
            poll.stop();
            shown = true;
            inspect(*dlg);
            // An ASSERT that fails in inspect only leaves that lambda, so this click still closes
            // the dialog.
            dlg->Button2->click();
        });
        poll.start();
        trigger();
        poll.stop();
        return shown;
    }
};

}  // namespace

TEST_F(SortFindWindowTest, HeaderClicksSortTheStoreAndAreIgnoredDuringAScan) {
    Fill();
    w->ResultLV->selectRow(3);   // the mail link stays selected through the sorts
    // Column 5 is the size, compared as a number: the mail link without a size comes first, then
    // 900, 7200 and 3221225472. As text, 3221225472 would come before 7200 and 900.
    ClickHeader(w->ResultLV, 5);
    EXPECT_EQ(Captions(w->ResultList()), (std::vector<std::string>{"mailto:me@127.0.0.1", "http://127.0.0.1/a.png",
                                                                  "http://127.0.0.1/index.htm",
                                                                  "http://127.0.0.1/big.zip"}));
    EXPECT_EQ(w->sortColumn, 5);
    // The selection follows the item and not the row number: the mail link moves from row 3 to row
    // 0, and to row 3 again when the order is reversed.
    EXPECT_EQ(Selected(w->ResultLV), 0);
    EXPECT_EQ(w->ResultLV->horizontalHeader()->sortIndicatorSection(), 5);
    EXPECT_EQ(w->ResultLV->horizontalHeader()->sortIndicatorOrder(), Qt::AscendingOrder);
    // A second click on the same column reverses the direction.
    ClickHeader(w->ResultLV, 5);
    EXPECT_TRUE(w->ResultList().SortDescending());
    EXPECT_EQ(w->ResultList().Items(0).Caption, "http://127.0.0.1/big.zip");
    EXPECT_EQ(w->ResultLV->horizontalHeader()->sortIndicatorOrder(), Qt::DescendingOrder);
    EXPECT_EQ(Selected(w->ResultLV), 3);
    // Read through the model as well, to show that the view presents the store in its new order.
    EXPECT_EQ(w->ResultModel()->data(w->ResultModel()->index(0, 0), Qt::DisplayRole).toString(),
              "http://127.0.0.1/big.zip");

    // With sorting switched off in the list, a header click must change neither the order nor the
    // remembered column.
    w->ResultList().SetListSorting(false);
    const auto before = Captions(w->ResultList());
    ClickHeader(w->ResultLV, 2);
    EXPECT_EQ(Captions(w->ResultList()), before);
    EXPECT_EQ(w->sortColumn, 5);
}

TEST_F(SortFindWindowTest, SortMenusWorkOnTheListOfTheActivePage) {
    Fill();
    w->SortBy[2]->trigger();   // by Status
    EXPECT_EQ(w->ResultList().Items(0).Caption, "http://127.0.0.1/a.png");
    EXPECT_EQ(w->sortColumn, 2);
    // Reverses the list at once, without choosing a column again: the 404 row goes from first to
    // last.
    w->SortDescending->trigger();
    EXPECT_EQ(w->ResultList().Items(3).Caption, "http://127.0.0.1/a.png");
    // Brings the menu's marks up to date; they are read only after this call.
    w->Sort1Click();
    EXPECT_TRUE(w->SortBy[2]->isChecked());
    EXPECT_TRUE(w->SortDescending->isChecked());
    EXPECT_TRUE(w->SortBy[0]->isEnabled());

    // On the Folder View page the folder list is sorted; the result list keeps its order.
    TResultList& folder = w->FolderList();
    // The sizes 10 and 9 tell a numeric sort from a text sort. By number 1.htm comes first; by
    // text "10" would precede "9" and the order would stay as added.
    folder.AddItem({"http://127.0.0.1/d/2.htm", 0, {"", "", "", "", "10"}});
    folder.AddItem({"http://127.0.0.1/d/1.htm", 0, {"", "", "", "", "9"}});
    w->PageControl1->setCurrentIndex(1);
    const auto results = Captions(w->ResultList());
    w->PopupSortBy[5]->trigger();   // by Size, from the pop-up menu
    EXPECT_EQ(Captions(folder), (std::vector<std::string>{"http://127.0.0.1/d/1.htm", "http://127.0.0.1/d/2.htm"}));
    EXPECT_EQ(Captions(w->ResultList()), results);
    // The window keeps one sort column for both lists, so sorting the folder list changes it from
    // 2 to 5 although the result list was not touched.
    EXPECT_EQ(w->sortColumn, 5);
    // The marks show the result list's direction even here.
    w->Sort1Click();
    EXPECT_TRUE(w->SortDescending->isChecked());
    EXPECT_FALSE(folder.SortDescending());
}

TEST_F(SortFindWindowTest, FindSelectsTheNextMatchAndShowsTheMessages) {
    Fill();
    w->ResultLV->clearSelection();
    // The blanks must be trimmed and the case ignored, or no row would match. The trimmed text is
    // remembered in the case it was typed.
    answer = " HTTP://127.0.0.1/ ";
    w->Results.FindURL->trigger();
    EXPECT_EQ(asked, (std::vector<std::string>{"Find URL: "}));
    EXPECT_EQ(Selected(w->ResultLV), 0);
    EXPECT_EQ(w->lastFindText, "HTTP://127.0.0.1/");
    w->Results.FindNext->trigger();
    EXPECT_EQ(Selected(w->ResultLV), 1);
    // A shortcut key works only in the active window, so activation is awaited before F3 is sent.
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get(), 2000));
    QTest::keyClick(w->ResultLV, Qt::Key_F3);
    EXPECT_EQ(Selected(w->ResultLV), 2);
    w->FindNext1Click();
    EXPECT_EQ(Selected(w->ResultLV), 0);   // wrapped past the mail link
    // Find Next reuses the remembered text, so the input box has been shown only once.
    EXPECT_EQ(asked.size(), 1u);
    EXPECT_TRUE(errors.empty());

    answer = "mailto:";
    w->BtnSearch->trigger();
    // The box is prefilled with the previous search text.
    EXPECT_EQ(asked.back(), "Find URL: HTTP://127.0.0.1/");
    EXPECT_EQ(Selected(w->ResultLV), 3);
    // The mail link is the only match and already selected, so the search comes round to it and
    // reports that there is no other one.
    w->FindNext1Click();
    // Each failed search has its own message: no other match, no match at all, and nothing
    // entered. None of them moves the selection from row 3.
    answer = "ftp://";
    w->Popup.FindURL->trigger();
    answer = "";
    w->FindURL1Click();
    EXPECT_EQ(errors, (std::vector<std::string>{"No other URL starting with: mailto: was found.",
                                                "No URL starting with: ftp:// was found.",
                                                "URL to Find was not entered."}));
    EXPECT_EQ(Selected(w->ResultLV), 3);
}

TEST_F(SortFindWindowTest, PropertiesDialogShowsTheSelectedRow) {
    Fill();
    w->ResultLV->clearSelection();
    // Without a selection, or during a scan, nothing opens.
    EXPECT_FALSE(WithDialog([&] { w->Results.URLProperties->trigger(); }, [](Turlprops&) {}));
    w->ResultLV->selectRow(0);
    // A row is selected now, so the scan is the only thing left that can keep the dialog from
    // opening.
    w->SetScanning(true);
    EXPECT_FALSE(WithDialog([&] { w->URLProperties1Click(); }, [](Turlprops&) {}));
    w->SetScanning(false);

    bool seen = WithDialog([&] { w->BtnProperties->trigger(); }, [&](Turlprops& d) {
        EXPECT_EQ(d.windowTitle(), "URL Properties");
        EXPECT_EQ(d.PageControl1->currentIndex(), 0);
        EXPECT_EQ(d.URLEdit->text(), "http://127.0.0.1/index.htm");
        EXPECT_EQ(d.AnnotEdit->text(), "Home");
        EXPECT_EQ(d.StatusEdit->text(), "OK");
        EXPECT_EQ(d.ContentTypeEdit->text(), "text/html");
        EXPECT_EQ(d.SizeEdit->text(), "7200");
        EXPECT_EQ(d.LastModEdit->text(), "Wed, 07 Jan 2004 10:00:00 GMT");
        EXPECT_EQ(d.ProtocolEdit->text(), "http");
        EXPECT_EQ(d.HostEdit->text(), "127.0.0.1");
        EXPECT_EQ(d.PathEdit->text(), "/");
        EXPECT_EQ(d.FileNameEdit->text(), "index.htm");
        EXPECT_EQ(d.PathLabel->text(), "Path:");
        // 7200 bytes in 4.0 seconds works out to 1800 bytes a second for the first speed listed.
        EXPECT_EQ(d.DownloadTimeEdits[0]->text(), "4.0 seconds");
        EXPECT_EQ(d.lvIncoming->topLevelItemCount(), 0);   // its only entry is the blank
        EXPECT_EQ(d.NumInLinkEdit->text(), "0");
        // The outgoing links are the rows that name this page as their referrer. The mail link
        // names big.zip and therefore does not appear.
        ASSERT_EQ(d.lvOutGoing->topLevelItemCount(), 2);
        EXPECT_EQ(d.lvOutGoing->topLevelItem(0)->text(0), "http://127.0.0.1/big.zip");
        EXPECT_EQ(d.lvOutGoing->topLevelItem(1)->text(0), "http://127.0.0.1/a.png");
        EXPECT_EQ(d.NumOutLinkEdit->text(), "2");
        // Opens the URL shown, which makes index.htm the first entry in opened. Enter in the
        // outgoing list below adds big.zip as the second.
        d.Button1->click();
        d.PageControl1->setCurrentIndex(2);
        EXPECT_FALSE(d.Button1->isEnabled());
        // Enter in the outgoing list opens its selected row and does not close the dialog.
        d.lvOutGoing->setFocus();
        QTest::keyClick(d.lvOutGoing, Qt::Key_Return);
        // In a dialog, Enter would normally press the default button, so the list has to take the
        // key for itself.
        EXPECT_TRUE(d.isVisible());
        d.PageControl1->setCurrentIndex(1);
        EXPECT_TRUE(d.Button1->isEnabled());
    });
    EXPECT_TRUE(seen);
    EXPECT_EQ(opened, (std::vector<std::string>{"http://127.0.0.1/index.htm", "http://127.0.0.1/big.zip"}));

    // Enter on the mail link's row: "Address:" and no file name; the big size has real times.
    w->ResultLV->selectRow(3);
    w->ResultLV->setFocus();
    seen = WithDialog([&] { QTest::keyClick(w->ResultLV, Qt::Key_Return); }, [&](Turlprops& d) {
        EXPECT_EQ(d.URLEdit->text(), "mailto:me@127.0.0.1");
        EXPECT_EQ(d.PathLabel->text(), "Address:");
        EXPECT_TRUE(d.FileNameEdit->isHidden());
        EXPECT_TRUE(d.FileNameLabel->isHidden());
        // A mail link has no path to split: the whole address goes into the path field, which is
        // relabelled, and the file name's field and label are hidden.
        EXPECT_EQ(d.PathEdit->text(), "me@127.0.0.1");
        ASSERT_EQ(d.lvIncoming->topLevelItemCount(), 1);
        EXPECT_EQ(d.lvIncoming->topLevelItem(0)->text(0), "http://127.0.0.1/big.zip");
        EXPECT_EQ(d.DownloadTimeEdits[0]->text(), "Unknown");   // size "0"
    });
    EXPECT_TRUE(seen);

    // A double click on a row; a URL the desktop must not open is refused with a message.
    w->ResultList().SetSubItem(1, siFirstReferrer, "javascript:alert(1)<|>");
    const QModelIndex big = w->ResultModel()->index(1, 0);
    seen = WithDialog(
        [&] {
            const QPoint at = w->ResultLV->visualRect(big).center();
            QTest::mouseClick(w->ResultLV->viewport(), Qt::LeftButton, {}, at);
            QTest::mouseDClick(w->ResultLV->viewport(), Qt::LeftButton, {}, at);
        },
        [&](Turlprops& d) {
            EXPECT_EQ(d.URLEdit->text(), "http://127.0.0.1/big.zip");
            // The time comes to 16690.287 seconds, which is 3221225472 bytes at 193,000 bytes a
            // second. A size cut to 32 signed bits could not give it.
            EXPECT_EQ(d.DownloadTimeEdits[6]->text(), "4 Hours, 38 Minutes, 10.287 seconds");
            ASSERT_EQ(d.lvIncoming->topLevelItemCount(), 1);
            d.lvIncoming->setFocus();
            // This is the keypad's Enter, a different key code from the Return used above; the
            // list must react to both.
            QTest::keyClick(d.lvIncoming, Qt::Key_Enter);
        });
    EXPECT_TRUE(seen);
    // Still the two URLs from the first dialog: the refused one never reached the hook, and the
    // message names it in full.
    EXPECT_EQ(opened.size(), 2u);
    EXPECT_EQ(errors, (std::vector<std::string>{"Only http, https, ftp and mailto URLs can be opened: javascript:alert(1)"}));
}
