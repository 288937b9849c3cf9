// The main window's Save, Open and export commands with scripted file dialogs, under the
// offscreen platform with the window's event pump running.
#include "app/filetypes.h"
#include "app/resultsfile.h"
#include "app/ui/mainf.h"
#include "platform/files.h"
#include "platform/thread.h"
#include "tests/app/ui/qtapp.h"
#include "tests/support/scripted_prompts.h"
#include "tests/support/tempdir.h"

#include <QAction>
#include <QTableView>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <utility>
#include <vector>

using namespace prowl;
namespace fs = std::filesystem;

namespace {

// A test scripts an answer with prompts.AnswerFile, triggers a command, then checks the recorded
// dialogs, the recorded messages and the files under app. Messages and dialogs pile up over a
// whole test, so the counts and indexes in the checks run from its start, not from the last
// command.
class ResultsCommandsTest : public ::testing::Test {
protected:
    testsupport::TempDir app, config;
    testsupport::ScriptedPrompts prompts;
    std::vector<std::pair<MsgKind, std::string>> messages;
    std::unique_ptr<Tmain> w;

    // The order matters: Qt needs its application object before any widget, and XDG_CONFIG_HOME
    // must point at the temporary folder before the window is created, or the window could pick up
    // the settings of the user running the tests.
    void SetUp() override {
        testsupport::QtApp();
        ::setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);
        TmainOptions o;
        o.appFolder = app.path() + "/";
        o.programPath = app.path() + "/prowlscan";
        o.hooks.message = [this](MsgKind k, const std::string& t) { messages.emplace_back(k, t); };
        o.hooks.openUrl = [](const std::string&) { return true; };
        o.hooks.saveFile = [this](plat::TFileDialog& d) { return prompts.SaveFileDialog(d); };
        o.hooks.openFile = [this](plat::TFileDialog& d) { return prompts.OpenFileDialog(d); };
        w = std::make_unique<Tmain>(o);
        w->show();
    }
    void TearDown() override {
        // The window goes first, while the prompts and messages its hooks refer to still exist.
        // The check after it makes a scripted answer that no dialog asked for fail the test, so
        // every AnswerFile needs a command that really opens a dialog.
        w.reset();
        EXPECT_EQ(prompts.Unused(), 0u);
    }

    // Three rows as a scan leaves them: a page with a title holding a comma and quotes, an image
    // it links to, and a mail link.
    void Scan() {
        // UpdateLinkResult finds its row by URL, so the rows must be added first. The mail row
        // gets no result and keeps what AddFoundLink gave it.
        TResultList& l = w->ResultList();
        l.AddFoundLink(nullptr, "http://127.0.0.1/", "htm", "", "127.0.0.1", ".htm", "index.htm");
        l.AddFoundLink(nullptr, "http://127.0.0.1/a.jpg", "img", "http://127.0.0.1/", "127.0.0.1", ".jpg", "a.jpg");
        l.AddFoundLink(nullptr, "mailto:x@127.0.0.1", "mail", "http://127.0.0.1/", "127.0.0.1", "x", "x@127.0.0.1");
        l.UpdateLinkResult("http://127.0.0.1/", "", "Home, \"sweet\" home", "OK", "text/html", "10", "Unknown", false, "");
        l.UpdateLinkResult("http://127.0.0.1/a.jpg", "", "", "404", "text/html", "0", "Unknown", false, "");
    }

    // Runs the window's events for a moment, as the program's loop would.
    void Pump() {
        // Several rounds, so that events posted while earlier ones are handled get their turn too.
        for (int i = 0; i < 5; ++i) plat::Application::ProcessMessages();
        QCoreApplication::processEvents();
    }
};

}  // namespace

TEST_F(ResultsCommandsTest, SaveAndOpenRoundTripThroughTheCommands) {
    Scan();
    w->loggingFlag = true;
    app.write("scan.log", "log of the scan\r\n");
    const std::vector<ResultItem> before = w->ResultList().Snapshot();

    // The chosen name already has an extension, but not the program's own. The extension is then
    // added and not swapped: run.txt becomes run.txt.qbrklsr, and the log beside it
    // run.txt.qbrklsl.
    prompts.AnswerFile(app.file("Results/run.txt"));
    w->Results.Save->trigger();
    ASSERT_EQ(prompts.shown().size(), 1u);
    const plat::TFileDialog& saveDlg = prompts.shown()[0].dialog;
    EXPECT_EQ(saveDlg.InitialDir, app.path() + "/Results");
    EXPECT_EQ(saveDlg.Filter, "Link Scan Results|*.qbrklsr");
    EXPECT_EQ(saveDlg.DefaultExt, "qbrklsr");
    EXPECT_TRUE(saveDlg.OverwritePrompt);
    const std::string saved = app.file("Results/run.txt.qbrklsr");
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], std::make_pair(MsgKind::Information, "Results Saved to: " + saved));
    // With loggingFlag set, saving also copies scan.log next to the results, byte for byte, and
    // currentLogFile moves on to that copy.
    EXPECT_EQ(app.read("Results/run.txt.qbrklsl"), "log of the scan\r\n");
    EXPECT_EQ(w->currentLogFile, app.file("Results/run.txt.qbrklsl"));

    // Opened again into a list that holds other rows: exactly the saved rows, icons included.
    w->ResultList().AddFoundLink(nullptr, "http://127.0.0.1/other", "htm", "", "127.0.0.1", "", "other");
    w->ResultList().ShowScanStatus(6, 0);
    prompts.AnswerFile(saved);
    w->BtnOpen->trigger();
    Pump();
    EXPECT_EQ(prompts.shown()[1].dialog.InitialDir, app.path() + "/Results");
    EXPECT_TRUE(prompts.shown()[1].dialog.FileMustExist);
    EXPECT_EQ(messages.size(), 1u) << messages.back().second;
    const std::vector<ResultItem> after = w->ResultList().Snapshot();
    ASSERT_EQ(after.size(), before.size());
    // Comparing by index checks the order of the rows as well as their contents.
    for (size_t i = 0; i < before.size(); ++i) {
        EXPECT_EQ(after[i].Caption, before[i].Caption);
        EXPECT_EQ(after[i].SubItems, before[i].SubItems);
        EXPECT_EQ(after[i].ImageIndex, before[i].ImageIndex) << after[i].Caption;
    }
    EXPECT_EQ(after[2].ImageIndex, fcMail);
    EXPECT_EQ(w->ResultLV->model()->rowCount(), 3);
    // The image row came back with its 404, yet the counter reads 0: opening a file resets the
    // error count and does not work it out from the rows.
    EXPECT_EQ(w->ResultList().Status().ErrorsStaticText, "Errors : 0");
    // The folder tree is built from the opened rows, whatever the Build Folder Tree setting says.
    ASSERT_EQ(w->FolderTreeView->topLevelItemCount(), 1);
    // All three rows end up under one root, made of scheme and host without the closing slash; the
    // mail link adds no top-level item of its own.
    EXPECT_EQ(w->FolderTreeView->topLevelItem(0)->text(0).toStdString(), "http://127.0.0.1");
    EXPECT_EQ(w->currentResultsFile, saved);
    // The results file was the only one chosen; its log is found by the matching name beside it.
    EXPECT_EQ(w->currentLogFile, app.file("Results/run.txt.qbrklsl"));

    // Saving again to the opened file keeps its log.
    app.write("scan.log", "a later scan\r\n");
    prompts.AnswerFile(saved);
    // After the open, currentLogFile names the saved copy, not scan.log. If the save took scan.log
    // again, the log belonging to these rows would be overwritten by that of a later scan.
    w->BtnSave->trigger();
    EXPECT_EQ(app.read("Results/run.txt.qbrklsl"), "log of the scan\r\n");
}

TEST_F(ResultsCommandsTest, OpenFailuresLeaveAnEmptyListAndNameTheCause) {
    Scan();
    w->RebuildFolderTree();
    ASSERT_EQ(w->FolderTreeView->topLevelItemCount(), 1);
    // A log name left from earlier work, so that the empty value checked below can only come from
    // the failed open.
    w->currentLogFile = "/elsewhere/scan.log";
    // The first line has no separator, and that refuses the whole file even though the second line
    // is a good row. The same kind of line further down is only skipped, as the damaged file below
    // shows.
    const std::string bad = app.write("Results/bad.qbrklsr", "no separator\r\nx<||>1\r\n");
    prompts.AnswerFile(bad);
    w->Open1Click();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], std::make_pair(MsgKind::Error, "Error Opening Results from File: " + bad +
                                                             "\r\nThe file is not a valid results file."));
    EXPECT_EQ(w->ResultList().Count(), 0);
    EXPECT_EQ(w->ResultLV->model()->rowCount(), 0);
    EXPECT_EQ(w->FolderTreeView->topLevelItemCount(), 0);
    EXPECT_EQ(w->currentResultsFile, "");
    EXPECT_EQ(w->currentLogFile, "");

    // A missing file (the dialog would refuse it; a file removed meanwhile): the platform's error.
    prompts.AnswerFile(app.file("Results/gone.qbrklsr"));
    w->Open1Click();
    ASSERT_EQ(messages.size(), 2u);
    // rfind with position 0 is a starts-with test. The end of the message is the platform's own
    // wording and is left unchecked.
    EXPECT_EQ(messages[1].second.rfind("Error Opening Results from File: " + app.file("Results/gone.qbrklsr") +
                                           "\r\nCannot open file",
                                       0),
              0u)
        << messages[1].second;

    // A damaged file loads what it can and says what it left out.
    const std::string damaged = app.write("Results/damaged.qbrklsr", "a<||>1\r\nnothing here\r\nb<||>2\r\nc<||>\"cut");
    prompts.AnswerFile(damaged);
    w->Open1Click();
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(messages[2].first, MsgKind::Warning);
    EXPECT_NE(messages[2].second.find("1 line(s) without \"<||>\" skipped"), std::string::npos) << messages[2].second;
    EXPECT_NE(messages[2].second.find("last row may be cut short"), std::string::npos);
    EXPECT_EQ(w->ResultList().Count(), 3);
    // A partial load still counts as opened, so the file name is kept, unlike after an error.
    EXPECT_EQ(w->currentResultsFile, damaged);

    // An empty file: an empty list and no box.
    prompts.AnswerFile(app.write("Results/empty.qbrklsr", ""));
    w->Open1Click();
    // Still three messages: a file without any lines is a valid list of no rows, not an invalid
    // file.
    EXPECT_EQ(messages.size(), 3u);
    EXPECT_EQ(w->ResultList().Count(), 0);
    // Cancel changes nothing.
    Scan();
    // No file name stands for a cancelled dialog. The three rows from Scan must survive, so the
    // list may be emptied only after a file has been chosen.
    prompts.AnswerFile(std::nullopt);
    w->Open1Click();
    EXPECT_EQ(w->ResultList().Count(), 3);
}

// Save shows its dialog even when there are no rows, and complains afterwards. That is why an
// answer is scripted here and why the message can name the chosen file, with the extension already
// added to "report".
TEST_F(ResultsCommandsTest, SavingNothingAndSaveFailuresAreReported) {
    prompts.AnswerFile(app.file("Results/report"));
    w->BtnSave->trigger();   // the toolbar button runs the command whatever the menu says
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], std::make_pair(MsgKind::Error, "Error Saving Results File: " +
                                                             app.file("Results/report.qbrklsr") +
                                                             "\r\nThere are no results to save."));
    Scan();
    // The target folder does not exist, so the write itself fails. The window must then not take
    // the name as its current results file.
    prompts.AnswerFile(app.file("no/such/folder/r.qbrklsr"));
    w->Save1Click();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[1].first, MsgKind::Error);
    EXPECT_EQ(messages[1].second.rfind("Error Saving Results File: " + app.file("no/such/folder/r.qbrklsr") + "\r\n", 0),
              0u);
    EXPECT_EQ(w->currentResultsFile, "");
    // The next dialog opens where the last one was left.
    prompts.AnswerFile(std::nullopt);
    w->Save1Click();
    // The name is remembered from the dialog, not from a successful save, so the user can correct
    // the path that failed.
    EXPECT_EQ(prompts.shown().back().dialog.FileName, app.file("no/such/folder/r.qbrklsr"));
    EXPECT_EQ(messages.size(), 2u);
}

TEST_F(ResultsCommandsTest, ExportsWriteTheFileOrSayWhy) {
    // Unlike Save, the exports check for rows before opening a dialog. No answer is scripted, and
    // each command leaves one message.
    w->ExporttoCSV1Click();
    w->ExporttoExcel1Click();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0], std::make_pair(MsgKind::Error, std::string("There are no results to output.")));
    EXPECT_TRUE(prompts.shown().empty()) << "no dialog without rows";

    Scan();
    prompts.AnswerFile(app.file("Reports/out"));
    w->Results.ExportCSV->trigger();
    const plat::TFileDialog& csvDlg = prompts.shown().back().dialog;
    EXPECT_EQ(csvDlg.InitialDir, app.path() + "/Reports");
    EXPECT_EQ(csvDlg.Filter, "CSV Files (*.csv)|*.csv|All Files (*.*)|*.*");
    EXPECT_EQ(app.read("Reports/out.csv").substr(0, 4), "URL,");
    // The title holds a comma and quotes, so it is wrapped in quotes and each inner quote is
    // doubled; the URL and the status need no quoting and stay bare.
    EXPECT_NE(app.read("Reports/out.csv").find("http://127.0.0.1/,\"Home, \"\"sweet\"\" home\",OK,"), std::string::npos);

    prompts.AnswerFile(app.file("Reports/book"));
    w->Popup.ExportExcel->trigger();
    EXPECT_EQ(prompts.shown().back().dialog.Filter, "Excel Workbook (*.xlsx)|*.xlsx|All Files (*.*)|*.*");
    // An .xlsx workbook is a zip package, and zip files begin with the letters PK.
    EXPECT_EQ(app.read("Reports/book.xlsx").substr(0, 2), "PK");
    EXPECT_EQ(messages.size(), 2u) << "success shows nothing";

    // Nothing creates the folder "gone", so both exports fail on writing, each with its own
    // opening words and the full path.
    prompts.AnswerFile(app.file("gone/book.xlsx"));
    w->ExporttoExcel1Click();
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(messages[2].second.rfind("Error Saving Excel File: " + app.file("gone/book.xlsx") + "\r\n", 0), 0u);
    prompts.AnswerFile(app.file("gone/out.csv"));
    w->ExporttoCSV1Click();
    ASSERT_EQ(messages.size(), 4u);
    EXPECT_EQ(messages[3].second.rfind("Error Saving CSV File: " + app.file("gone/out.csv") + "\r\n", 0), 0u);
}

TEST_F(ResultsCommandsTest, EntriesFollowRowsAndScan) {
    // The entries are brought up to date by the handlers that run when a menu opens. No menu is
    // opened here, so the test calls the handlers itself, and must do so again after each change
    // of rows or scan state.
    w->Results2Click();
    w->PopupMenu1Popup();
    EXPECT_TRUE(w->Results.Open->isEnabled());
    EXPECT_TRUE(w->Popup.Open->isEnabled());
    EXPECT_FALSE(w->Results.Save->isEnabled());
    EXPECT_FALSE(w->Results.ExportCSV->isEnabled());
    EXPECT_FALSE(w->Popup.ExportExcel->isEnabled());
    Scan();
    w->Results2Click();
    w->PopupMenu1Popup();
    // The toolbar's Open and Save are checked with the menu entries, since they are separate
    // actions that can be enabled or disabled on their own.
    for (QAction* a : {w->Results.Save, w->Results.Open, w->Results.ExportCSV, w->Results.ExportExcel,
                       w->Popup.Save, w->Popup.Open, w->Popup.ExportCSV, w->Popup.ExportExcel, w->BtnOpen,
                       w->BtnSave})
        EXPECT_TRUE(a->isEnabled()) << a->text().toStdString();
    w->SetScanning(true);
    w->Results2Click();
    for (QAction* a : {w->Results.Save, w->Results.Open, w->Results.ExportCSV, w->Results.ExportExcel})
        EXPECT_FALSE(a->isEnabled()) << a->text().toStdString();
    // During a scan the commands leave the list alone even when reached.
    w->Open1Click();
    w->Save1Click();
    // No dialog in the whole test: the commands turn back on the scan state before they ask for a
    // file, even though there are rows to save.
    EXPECT_TRUE(prompts.shown().empty());
    w->SetScanning(false);
}
