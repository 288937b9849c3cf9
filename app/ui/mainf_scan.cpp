// The main window's control of a link scan: Start, Stop, the finishing step with the summary
// dialog, and Clear. The scan runs inside the Start command; the controller and the result
// calls let window events run, which keeps the window and its Stop button alive.
#include "app/ui/mainf.h"

#include "app/headlessscan.h"
#include "app/scancommand.h"
#include "app/ui/loadf.h"
#include "app/ui/scancomplete.h"
#include "crawl/CrawlerMainf.h"
#include "crawl/crawlfrmauth.h"
#include "crawl/ui/crawlfrmauthf.h"
#include "crawl/webdm.h"
#include "platform/errors.h"
#include "platform/strings.h"
#include "platform/ui/displaytext.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>

#include <unistd.h>

#include <cstdio>
#include <exception>
#include <memory>

namespace prowl {

TCrawlerMain* CrawlerMain = nullptr;

namespace {

void ProcessPending() { QCoreApplication::processEvents(); }

}  // namespace

int Tmain::RunModal(QDialog& dialog) { return options_.runModal ? options_.runModal(dialog) : dialog.exec(); }

void Tmain::ShowPanel1(const std::string& text) {
    resultList_->SetStatusPanel(1, text);
    ShowStatusTexts();
}

void Tmain::cmbUrlKeyPress(int& key) {
    if (key != 13) return;
    key = 0;
    // The box is disabled while a scan runs; the Start command refuses to start twice anyway.
    AutomatedWebBrowseSelect1Click();
}

void Tmain::AutomatedWebBrowseSelect1Click() {
    if (scanRunning) return;
    // 1 to 3
    const bool useLoginForm = cbAuthForm->isChecked();
    LoadCrawlSettings();
    const std::string url = plat::Trim(StartUrlBytes());
    const int levels = levelsSpinEdit->value();
    const int jobs = threadsSpinEdit->value();
    // 4, 5
    const std::string refused = StartUrlError(url);
    if (!refused.empty()) {
        options_.hooks.Show(this, MsgKind::Error, refused);
        return;
    }
    // The scan's one cookie store: the login dialog's fetch starts the session the scan goes on.
    const plat::TCookieStorePtr cookies = std::make_shared<plat::TCookieStore>();
    TAuthFormData form;
    // 6 to 13
    if (!useLoginForm || RunLoginForm(url, cookies, form)) RunLinkScan(url, levels, jobs, useLoginForm, form, cookies);
    // 14
    if (!listSorted) plat::Quietly([&] { resultList_->SetListSorting(true); });
}

bool Tmain::RunLoginForm(const std::string& url, const plat::TCookieStorePtr& cookies, TAuthFormData& form) {
    try {
        if (!db_) db_ = std::make_unique<Tdb>(appFolder);
        TcrawlfrmauthDlg dlg(appFolder, *db_, options_.prompts, this);
        dlg.OnHelp = [this](int context) { OpenHelp(context); };
        Tcrawlfrmauth& auth = dlg.auth;
        auth.SecurityFlags = settings.SecurityFlagsOpt;
        auth.ProxyServer = settings.ProxyServer();
        auth.ProxyUser = settings.ProxyUser;
        auth.ProxyPassword = settings.ProxyPass;
        auth.SetPageUrl(url);
        auth.SetWebUser(settings.UserWeb);
        auth.SetWebPassword(settings.PasswordWeb);
        auth.HTTPS.Timeout = settings.TimeOut;
        auth.HTTPS.UserAgent = settings.ResolvedUserAgent.empty() ? "QBRK - VTQ Scanner" : settings.ResolvedUserAgent;
        auth.HTTPS.CookieStore = cookies;
        auth.SetProjectName(plat::Trim(projectName));
        auth.LoadFormData();
        dlg.ShowSession();
        if (RunModal(dlg) != QDialog::Accepted) return false;
        formDataFile = auth.FormDataPath;
        form = auth.AuthFormData();
        return true;
    } catch (...) {
        options_.hooks.Show(this, MsgKind::Error,
                            "Error Processing Authentication Form \r\n" + plat::ExceptionText(std::current_exception()));
        return false;
    }
}

void Tmain::SetScanControls(bool scanning) {
    SetScanning(scanning);
    cmbUrl->setEnabled(!scanning);
    cbAuthForm->setEnabled(!scanning);
    for (QAction* a : {BtnUtilities, BtnBlankButton, BtnExecute, BtnOpen, BtnSave, BtnErase, BtnProperties, BtnSearch,
                       BtnNote, BtnShowTree})
        a->setEnabled(!scanning);
    // Buttons whose commands this build lacks stay off.
    ApplyStatesNotBuilt();
    PageControl1->setTabVisible(1, !scanning);
}

void Tmain::RunLinkScan(const std::string& url, int levels, int jobs, bool useLoginForm, const TAuthFormData& form,
                        const plat::TCookieStorePtr& cookies) {
    scanError_.clear();
    std::unique_ptr<TCrawlerMain> ctl;
    bool prepared = false;
    try {
        // 7
        resultList_->SetStatusPanel(0, url);
        resultList_->SetErrorsText("Errors : 0");
        ShowPanel1("Starting...");
        resultList_->linksFoundCount = 0;
        PageControl1->setCurrentIndex(0);
        SetScanControls(true);
        std::vector<std::string> items;
        for (int i = 0; i < cmbUrl->count(); ++i) {
            const QByteArray b = cmbUrl->itemData(i).toByteArray();
            items.push_back(b.isNull() ? cmbUrl->itemText(i).toStdString() : std::string(b.constData(), b.size()));
        }
        if (AddStartUrl(items, url)) {
            const QString shown = cmbUrl->currentText();
            cmbUrl->clear();
            for (const std::string& item : items)
                cmbUrl->addItem(plat::DisplayText(item), QByteArray(item.data(), static_cast<qsizetype>(item.size())));
            cmbUrl->setEditText(shown);
        }
        SaveStartUrls(appFolder, items);
        currentResultsFile.clear();
        currentLogFile.clear();
        // 8
        ctl = std::make_unique<TCrawlerMain>(appFolder, *this, options_.args);
        CrawlerMain = ctl.get();
        HandOverScanSettings(*ctl, settings, loggingFlag, url, levels, jobs);
        ctl->CookieStore = cookies;
        if (useLoginForm) HandOverLoginForm(*ctl, form);
        // 9
        Memo1->clear();
        resultList_->Memo1.Clear();
        resultList_->Clear();
        plat::Quietly([&] { resultList_->SetListSorting(false); });
        plat::Quietly([&] { ClearFolderTree(); });
        currentResultsFile.clear();
        currentLogFile.clear();
        scanStart_ = std::chrono::steady_clock::now();
        prepared = true;
    } catch (...) {
        // Shown by the finishing step, in place of the summary of a scan that never ran.
        scanError_ = plat::ExceptionText(std::current_exception());
    }
    if (prepared) {
        // 10
        QApplication::setOverrideCursor(Qt::WaitCursor);
        bool run = true;
        try {
            ::unlink(ctl->ScanLogFile.c_str());
            ctl->InitScan();
        } catch (...) {
            scanError_ = plat::ExceptionText(std::current_exception());
            ctl->LogMsg("** ERROR - " + scanError_);
            plat::Quietly([&] { ctl->StopScan(); });
            run = false;
        }
        // 11
        if (run && !ctl->StopRequested) {
            try {
                HttpScan1Working(nullptr, true);
                ctl->RunScan();
                ctl->LogMsg("Link Scan Complete.");
            } catch (...) {
                scanError_ = plat::ExceptionText(std::current_exception());
                plat::Quietly([&] { ctl->StopScan(); });
                ctl->LogMsg("** ERROR - " + scanError_);
            }
        }
        // 12
        QApplication::restoreOverrideCursor();
    }
    HttpScan1Working(nullptr, false);
    // 13
    CrawlerMain = nullptr;
    plat::Quietly([&] { ctl.reset(); });
}

void Tmain::Button2Click() {
    plat::Quietly([&] { Button2->setEnabled(false); });
    plat::Quietly([&] { ShowPanel1("Stopping..."); });
    plat::Quietly([&] {
        if (CrawlerMain) CrawlerMain->StopScan();
    });
}

void Tmain::HttpScan1Working(QObject* /*sender*/, bool working) {
    if (working) {
        ShowPanel1("Working...");
        return;
    }
    ScanFinished();
}

void Tmain::ScanFinished() {
    const bool failed = !scanError_.empty();
    try {
        // 1
        Button2->setEnabled(false);
        resultModel_->Publish();
        ShowPanel1("Completing...");
        scanSeconds_ = std::chrono::duration<double>(std::chrono::steady_clock::now() - scanStart_).count();
        ProcessPending();
        // 2, 3: the texts of the summary
        resultList_->FlushAnchorFiles();
        const TScanSummaryTexts texts = ScanSummaryTexts(scanSeconds_, resultList_->pagesDoneCount,
                                                         resultList_->linksFoundCount,
                                                         resultList_->Status().ErrorsStaticText);
        // 4 to 6: the busy notice while the folder tree is built
        {
            std::unique_ptr<Tloadform> busy(new Tloadform(nullptr));
            try {
                if (isMinimized()) showNormal();
                ProcessPending();
                busy->move(x() + width() / 2 - busy->width() / 2, y() + height() / 2 - busy->height() / 2);
                ProcessPending();
                plat::Quietly([&] { resultList_->SetListSorting(true); });
                busy->SetMessage("Building Folder View...Please Wait");
                busy->show();
                ProcessPending();
                ShowPanel1("Building Folder View");
                ProcessPending();
                if (buildFolderTreeFlag) plat::Quietly([&] { RebuildFolderTree(); });
                busy->hide();
            } catch (...) {
            }
        }
        // 7
        ShowPanel1(failed ? "Failed" : "Completed");
        ProcessPending();
        // 8: a failed scan is not reported as complete; a window being closed shows nothing.
        if (failed) {
            options_.hooks.Show(this, MsgKind::Error, scanError_);
        } else if (!closeAfterScan_) {
            plat::Quietly([&] {
                TForm1 summary(this);
                summary.SetTexts(texts);
                summary.SetCommands([this] { GenerateHTML1Click(); }, [this] { BtnExportClick(); });
                RunModal(summary);
            });
        }
    } catch (...) {
    }
    // 9: idle again, however the scan and this step went.
    plat::Quietly([&] {
        ShowPanel1(failed ? "Failed" : "Completed");
        SetScanControls(false);
    });
}

void Tmain::Clear1Click() {
    if (scanRunning) return;
    if (DialogPrompts().Confirm("Clear the Current Results?", plat::TMsgDlgButtons::mbOKCancel) !=
        plat::TModalResult::mrOk)
        return;
    plat::Quietly([&] { resultList_->Clear(); });
    plat::Quietly([&] { ClearFolderTree(); });
    plat::Quietly([&] {
        Memo1->clear();
        resultList_->Memo1.Clear();
    });
    plat::Quietly([&] {
        resultList_->SetStatusPanel(1, "");
        resultList_->SetStatusPanel(2, "");
    });
    currentResultsFile.clear();
    currentLogFile.clear();
    plat::Quietly([&] { resultList_->ShowScanStatus(0, 0); });
    plat::Quietly([&] { ShowStatusTexts(); });
}

}  // namespace prowl
