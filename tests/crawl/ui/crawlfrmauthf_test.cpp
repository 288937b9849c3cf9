/*
 * Drives the form authentication dialog and its form picker as real Qt widgets, with messages
 * caught by scripted prompts and files kept in temporary folders. The fixture stores a form on
 * disk; a test then sets the page URL, loads or fetches a form, types into the grid and saves, and
 * compares labels, cells and the written file. A fetch goes to a local test server. The picker it
 * opens blocks the test until it is closed, so timers started beforehand have to answer it.
 */
#include "crawl/ui/crawlfrmauthf.h"
#include "crawl/ui/showfilesf.h"
#include "crawl/webdm.h"
#include "tests/app/ui/qtapp.h"
#include "platform/httpclient.h"
#include "tests/support/httpserver.h"
#include "tests/support/scripted_prompts.h"
#include "tests/support/tempdir.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <cstdlib>

using namespace prowl;

namespace {

// The same address stands as FormURL in the stored file below, which is how the stored form is
// found for this page.
const char* const kPage = "http://127.0.0.1/login.htm";

class FormAuthDialog : public ::testing::Test {
protected:
    FormAuthDialog() {
        // Qt needs its application object before the first widget is made, so this comes ahead of
        // everything a test creates.
        testsupport::QtApp();
        ::setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);
        // One field of each kind the dialog treats differently: text, password, submit and hidden.
        // The stored password is empty, so a password found after a save can only be the one
        // typed.
        app.write("formdata.xml",
                  "<?xml version=\"1.0\"?>\r\n<OstrivelFormData>\r\n<FormURL>\r\nhttp://127.0.0.1/login.htm\r\n"
                  "</FormURL>\r\n<FormHeader name=\"login\" action=\"in.asp\" method=\"post\" enctype=\"\" />\r\n"
                  "<FormData>\r\n<FormField  name=\"user\" type=\"Text\" value=\"old\" />\r\n"
                  "<FormField  name=\"pw\" type=\"Password\" value=\"\" />\r\n"
                  "<FormField  name=\"go\" type=\"Submit\" value=\"Log in\" />\r\n"
                  "<FormField  name=\"t\" type=\"Hidden\" value=\"7\" />\r\n</FormData>\r\n</OstrivelFormData>\r\n");
    }
    // Opens the value cell of a row for editing and types text into it, leaving the edit open.
    QLineEdit* TypeInto(TcrawlfrmauthDlg& dlg, int row, const QString& text) {
        // Qt deletes a closed editor later, through a posted event. Without handling that event
        // now, the search below could return the editor of the row typed into before.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);  // editors closed before
        QModelIndex index = dlg.FieldGrid->model()->index(row, 2);
        dlg.FieldGrid->setCurrentIndex(index);
        dlg.FieldGrid->edit(index);
        // There is no editor when the cell does not take edits; the caller gets null and has to
        // check it.
        auto* editor = dlg.FieldGrid->findChild<QLineEdit*>();
        if (!editor) return nullptr;
        // Setting the text does not commit it. The cell keeps its old value until CommitEdit or a
        // save takes the text over.
        editor->setText(text);  // typed, not yet committed
        return editor;
    }

    testsupport::TempDir app, config;
    // Members are made in the order they are declared, and this one needs the path of app, so it
    // has to stay below it.
    Tdb db{app.path() + "/"};
    testsupport::ScriptedPrompts prompts;
};

}  // namespace

TEST_F(FormAuthDialog, OpensWithTheStoredFormAndSavesWhatWasTyped) {
    TcrawlfrmauthDlg dlg(app.path() + "/", db, &prompts);
    // The page URL goes in before the load, which looks for the stored form of that page.
    dlg.auth.SetPageUrl(kPage);
    ASSERT_TRUE(dlg.auth.LoadFormData());
    dlg.show();
    // Waits up to 5 seconds for the window to be on screen, so that editing starts in a dialog
    // that is really shown.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg, 5000));
    EXPECT_EQ(dlg.windowTitle(), "Crawler Form Authentication");
    EXPECT_EQ(dlg.PageUrlLabel->text(), "Page: http://127.0.0.1/login.htm");
    EXPECT_EQ(dlg.FormNameLabel->text(), "Form Name: login");
    EXPECT_EQ(dlg.FormMethodLabel->text(), "Method: post");
    EXPECT_EQ(dlg.Button4->text(), "Get Form... ");
    EXPECT_EQ(dlg.FieldGrid->horizontalHeaderItem(2)->text(), "Field Value");
    // All four stored fields are listed, even those that cannot be edited.
    ASSERT_EQ(dlg.FieldGrid->rowCount(), 4);

    // Only value cells of editable types take edits.
    auto editable = [&](int r, int c) { return (dlg.FieldGrid->item(r, c)->flags() & Qt::ItemIsEditable) != 0; };
    EXPECT_TRUE(editable(0, 2));
    EXPECT_TRUE(editable(1, 2));
    EXPECT_FALSE(editable(2, 2)) << "submit";
    EXPECT_FALSE(editable(3, 2)) << "hidden";
    EXPECT_FALSE(editable(0, 0));
    EXPECT_FALSE(editable(0, 1));

    QLineEdit* userEdit = TypeInto(dlg, 0, "new user");
    ASSERT_NE(userEdit, nullptr);
    EXPECT_EQ(userEdit->echoMode(), QLineEdit::Normal);
    // Ends the first edit before another cell is opened, so the two values reach the grid one
    // after the other.
    dlg.CommitEdit();
    QLineEdit* pwEdit = TypeInto(dlg, 1, "top secret");
    ASSERT_NE(pwEdit, nullptr);
    EXPECT_EQ(pwEdit->echoMode(), QLineEdit::Password) << "the password cell is masked";

    // Save (as the default button's Enter key does, without moving the focus) with the password
    // edit still open: it is committed first.
    dlg.Button1Click();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_TRUE(prompts.shown().empty()) << prompts.LastText();
    const std::string saved = app.read("formdata.xml");
    EXPECT_NE(saved.find("<FormField  name=\"user\" type=\"Text\" value=\"new user\" />"), std::string::npos) << saved;
    // The password must not appear in the file as it was typed.
    EXPECT_EQ(saved.find("top secret"), std::string::npos) << saved;
    const std::string pwTag = "name=\"pw\" type=\"Password\" value=\"";
    // Cuts out what stands between the quotes after the password tag and decodes it, which proves
    // that the stored text leads back to the typed one.
    size_t v = saved.find(pwTag);
    ASSERT_NE(v, std::string::npos) << saved;
    v += pwTag.size();
    EXPECT_EQ(db.DecodePassword(saved.substr(v, saved.find('"', v) - v)), "top secret");
    // In memory the password stays readable; the encoded form is found in the file alone.
    EXPECT_EQ(dlg.auth.AuthFormData().Fields.ToVector(),
              (std::vector<std::string>{"user=new user", "pw=top secret", "go=Log in", "t=7"}));
}

TEST_F(FormAuthDialog, FailedSaveKeepsTheDialogOpenAndHelpShowsItsContext) {
    TcrawlfrmauthDlg dlg(app.path() + "/", db, &prompts);
    int helpShown = 0;
    dlg.OnHelp = [&](int context) { helpShown = context; };
    dlg.auth.SetPageUrl(kPage);
    // A project of this name does not exist in the fresh folder, and that makes the save fail.
    dlg.auth.SetProjectName("NoSuchProject");
    dlg.show();
    dlg.Button1->click();
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_NE(dlg.result(), QDialog::Accepted);
    // Exactly one message is shown, and it names the file that could not be written.
    ASSERT_EQ(prompts.shown().size(), 1u);
    EXPECT_NE(prompts.LastText().find(dlg.auth.FormDataPath), std::string::npos);
    dlg.Button3->click();
    // The help button passes its context number to OnHelp and leaves the dialog open, so it can
    // still be cancelled afterwards.
    EXPECT_EQ(helpShown, 1976);
    dlg.Button2->click();
    EXPECT_EQ(dlg.result(), QDialog::Rejected);
}

TEST_F(FormAuthDialog, GetFormOffersBothFormsAndListsTheChosenOne) {
    // The network layer is set up before the first request.
    plat::NetworkGlobalInit();
    testsupport::TestHttpServer server;
    testsupport::ScriptedResponse page;
    // Two forms on one page, so the dialog has to ask which one is meant. The one chosen later is
    // the second, which a plain use of the first form would miss.
    page.body =
        "<form name=search action=/find><input name=q></form>"
        "<form name=login action=/in method=post><input name=user>"
        "<input type=password name=pw><input type=hidden name=t value=9></form>";
    server.Route("/login.htm", page);
    TcrawlfrmauthDlg dlg(app.path() + "/", db, &prompts);
    dlg.auth.HTTPS.Timeout = 10;
    dlg.auth.SetPageUrl(server.Url("/login.htm"));
    dlg.show();

    // The picker runs modally: pick its second row once it is up (polled, at most 2 s), and
    // close it unanswered after 5 s so the test cannot hang.
    QStringList offered;
    // Starts as true, so the check at the end fails if the picker did not appear and nothing was
    // recorded.
    bool saveEnabledMeanwhile = true;
    int polls = 0;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* picker = dlg.findChild<TshowfilesFrm*>("FormPicker");
        // Returns and waits for the next tick until the picker is visible. The 200th tick goes on
        // regardless, which with 10 ms between ticks is the limit of 2 seconds.
        if ((!picker || !picker->isVisible()) && ++polls < 200) return;
        poll.stop();
        if (!picker) return;
        // Read while the picker is open, the one moment at which Save has to be disabled.
        saveEnabledMeanwhile = dlg.Button1->isEnabled();
        for (int i = 0; i < picker->FileList->topLevelItemCount(); ++i)
            offered << picker->FileList->topLevelItem(i)->text(0) + "|" + picker->FileList->topLevelItem(i)->text(1);
        // The click needs a selected row, and it closes the picker, which lets the blocked Get
        // Form call go on.
        picker->FileList->topLevelItem(1)->setSelected(true);
        picker->OpenButton->click();
    });
    poll.start();
    // Tied to the dialog, so Qt drops the call if the dialog is gone before the 5 seconds are
    // over.
    QTimer::singleShot(5000, &dlg, [&] {
        if (auto* picker = dlg.findChild<TshowfilesFrm*>("FormPicker")) picker->reject();
    });
    // This click returns after the picker has closed. Both timers run inside it, so they must be
    // started before.
    dlg.Button4->click();

    EXPECT_EQ(offered, (QStringList{"search|/find", "login|/in"}));
    EXPECT_FALSE(saveEnabledMeanwhile) << "no Save while Get Form runs";
    EXPECT_TRUE(dlg.Button1->isEnabled());
    EXPECT_TRUE(prompts.shown().empty()) << prompts.LastText();
    EXPECT_EQ(dlg.FormNameLabel->text(), "Form Name: login");
    // The login form has three fields, against one in the search form, so the count shows which
    // form was taken.
    ASSERT_EQ(dlg.FieldGrid->rowCount(), 3);
    EXPECT_EQ(dlg.FieldGrid->item(1, 0)->text(), "pw");
    EXPECT_EQ(dlg.FieldGrid->item(1, 1)->text(), "Password");
    EXPECT_FALSE(dlg.FieldGrid->item(2, 2)->flags() & Qt::ItemIsEditable) << "hidden";

    // An ftp: page URL is refused with its message.
    dlg.auth.SetPageUrl("ftp://127.0.0.1/");
    // The refusal leaves the grid as it was, with the three fields of the form fetched before.
    dlg.Button4->click();
    EXPECT_EQ(prompts.LastText(), "Invalid URL Scheme for use with this feature.");
    EXPECT_EQ(dlg.FieldGrid->rowCount(), 3);
}

TEST(FormPicker, SelectFormModeListsFormsAndHandsBackTheChosenRow) {
    testsupport::QtApp();
    TshowfilesFrm picker;
    picker.SelectFormMode();
    // The first text fills column 0 and the first of the listed values fills column 1; the others
    // can be read back through SubItems.
    picker.AddRow("search", {"/find.asp", "get", "", "f1", "10", "40", "form"});
    picker.AddRow("[Unamed Form]", {"login.asp", "post", "", "", "60", "200", "form"});
    EXPECT_EQ(picker.windowTitle(), "Select Form");
    EXPECT_EQ(picker.HelpContext, 1976);
    EXPECT_EQ(picker.FileList->headerItem()->text(0), "Form Name (Double-click to select form)");
    EXPECT_EQ(picker.FileList->headerItem()->text(1), "Form Action");
    EXPECT_EQ(picker.FileList->header()->sectionSize(0), 250);
    EXPECT_EQ(picker.OpenButton->text(), "&Select");
    EXPECT_EQ(picker.OpenButton->toolTip(), "Select Form and Continue");
    EXPECT_EQ(picker.FileList->topLevelItem(1)->text(1), "login.asp");

    picker.show();
    EXPECT_FALSE(picker.OpenButton->isEnabled()) << "no row selected";
    // The handler is called directly because a disabled button ignores click(). It must refuse by
    // itself when no row is selected.
    picker.OpenButtonClick();
    EXPECT_EQ(picker.result(), QDialog::Rejected) << "nothing to select yet";
    picker.FileList->topLevelItem(1)->setSelected(true);
    EXPECT_TRUE(picker.OpenButton->isEnabled());
    picker.OpenButton->click();
    EXPECT_EQ(picker.result(), QDialog::Accepted);
    EXPECT_EQ(picker.SelectedIndex(), 1);
    // Values are counted from 0 and without the name, so index 4 of the second row is "60".
    EXPECT_EQ(picker.SubItems(1)[4], "60");

    // A new picker is needed, since the first one already holds the result Accepted.
    TshowfilesFrm twice;
    twice.SelectFormMode();
    twice.AddRow("a", {"x"});
    twice.AddRow("b", {"y"});
    twice.show();
    // A double-click on a row (as the list reports it) closes the picker only with a selection.
    emit twice.FileList->itemDoubleClicked(twice.FileList->topLevelItem(0), 0);
    EXPECT_EQ(twice.result(), QDialog::Rejected) << "a double-click needs a selected row";
    twice.FileList->topLevelItem(0)->setSelected(true);
    emit twice.FileList->itemDoubleClicked(twice.FileList->topLevelItem(0), 0);
    EXPECT_EQ(twice.result(), QDialog::Accepted);
    EXPECT_EQ(twice.SelectedIndex(), 0);

    // Closing gives Rejected even though the list has a row that could have been chosen.
    TshowfilesFrm closed;
    closed.SelectFormMode();
    closed.AddRow("a", {"x"});
    closed.show();
    closed.CloseButton->click();
    EXPECT_EQ(closed.result(), QDialog::Rejected);
}
