// The main window's results-file and export commands: dialogs, boxes and the hourglass around
// the core's file operations (app/resultsfile.h).
#include "app/ui/mainf.h"

#include "platform/errors.h"
#include "platform/thread.h"

#include <QApplication>

#include <new>

namespace prowl {

namespace {

// The hourglass while a file is read or written; restored when the scope ends or at Done.
class BusyCursor {
public:
    BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { Done(); }
    void Done() {
        if (on_) QApplication::restoreOverrideCursor();
        on_ = false;
    }

private:
    bool on_ = true;
};

// The window's two file names as the core's operations take them, written back at the end of
// the scope whatever happens.
class NamesOf {
public:
    explicit NamesOf(Tmain& w) : names{w.currentResultsFile, w.currentLogFile}, w_(w) {}
    ~NamesOf() {
        w_.currentResultsFile = names.currentResultsFile;
        w_.currentLogFile = names.currentLogFile;
    }
    TResultsFileNames names;

private:
    Tmain& w_;
};

}  // namespace

void Tmain::SaveResultsFile(const std::string& FileName) {
    NamesOf n(*this);
    prowl::SaveResultsFile(*resultList_, FileName, appFolder, loggingFlag, n.names);
}

TResultsLoadReport Tmain::LoadResultsFile(const std::string& FileName, bool OnlyIfExists) {
    // The views are told of the emptied list and of the loaded rows once each.
    ClearFolderTree();
    TResultsLoadReport report;
    {
        NamesOf n(*this);
        report = prowl::LoadResultsFile(*resultList_, FileName, OnlyIfExists, &fileTypes_, n.names);
    }
    plat::Application::ProcessMessages();
    // Built again from the rows whatever the BuildFolderTree setting says (errors ignored).
    plat::Quietly([&] { RebuildFolderTree(); });
    return report;
}

void Tmain::Save1Click() {
    if (scanRunning) return;
    if (SaveDialog1.FileName.empty()) SaveDialog1.InitialDir = appFolder + "Results";
    if (!options_.hooks.SaveFile(this, SaveDialog1)) return;
    const std::string name = ResultsFileNameFor(SaveDialog1.FileName);
    BusyCursor busy;
    try {
        SaveResultsFile(name);
    } catch (const std::exception& e) {
        busy.Done();
        options_.hooks.Show(this, MsgKind::Error, "Error Saving Results File: " + name + "\r\n" + e.what());
        return;
    }
    busy.Done();
    options_.hooks.Show(this, MsgKind::Information, "Results Saved to: " + name);
}

void Tmain::Open1Click() {
    if (scanRunning) return;
    if (OpenDialog1.FileName.empty()) OpenDialog1.InitialDir = appFolder + "Results";
    if (!options_.hooks.OpenFile(this, OpenDialog1)) return;
    const std::string name = OpenDialog1.FileName;
    BusyCursor busy;
    std::string error;
    TResultsLoadReport report;
    try {
        report = LoadResultsFile(name, false);
    } catch (const std::bad_alloc&) {
        error = "Fatal Error Opening Results from File: " + name;
    } catch (const std::exception& e) {
        error = "Error Opening Results from File: " + name + "\r\n" + e.what();
    }
    busy.Done();
    if (!error.empty()) {
        options_.hooks.Show(this, MsgKind::Error, error);
        // Nothing of a file that failed stays in the list.
        plat::Quietly([&] {
            resultList_->Clear();
            ClearFolderTree();
        });
        currentResultsFile.clear();
        currentLogFile.clear();
        return;
    }
    // A damaged file: what was loaded stays, and the user learns what was not.
    if (!report.Complete()) options_.hooks.Show(this, MsgKind::Warning, report.Text(name));
}

void Tmain::RunExport(plat::TFileDialog& dialog, const char* errorPrefix,
                      void (*write)(const TResultList&, const std::string&)) {
    if (scanRunning) return;
    if (resultList_->Count() == 0) {
        options_.hooks.Show(this, MsgKind::Error, kNoResultsToOutput);
        return;
    }
    if (dialog.FileName.empty()) dialog.InitialDir = appFolder + "Reports";
    if (!options_.hooks.SaveFile(this, dialog)) return;
    const std::string name = dialog.FileName;
    BusyCursor busy;
    try {
        write(*resultList_, name);
    } catch (const std::exception& e) {
        busy.Done();
        options_.hooks.Show(this, MsgKind::Error, errorPrefix + name + "\r\n" + e.what());
    }
}

void Tmain::ExporttoCSV1Click() { RunExport(SaveDialog3, "Error Saving CSV File: ", &ExportToCsv); }
void Tmain::ExporttoExcel1Click() { RunExport(SaveDialog4, "Error Saving Excel File: ", &ExportToExcel); }

}  // namespace prowl
