/*
 * Runs one orphan file analysis inside a modal window and shows its progress. The first showing
 * fills the labels from ofa and queues the run, which then occupies the window's thread. ofa
 * reports back through three callbacks for status, closing and the busy cursor. A close asked for
 * during the run is held in closePending_ and carried out when the run returns, with
 * AnalysisSucceeded as the dialog result.
 */
#include "orphans/ui/OFAMainf.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QMetaObject>
#include <QPushButton>
#include <QScreen>

#include "platform/ui/displaytext.h"
#include "platform/thread.h"

namespace prowl {

namespace {

QString Shown(const std::string& bytes) { return plat::DisplayText(bytes); }

constexpr int kLabelLeft = 8;
constexpr int kLabelWidth = 330;
constexpr int kLabelHeight = 16;

}  // namespace

TOFAMainDlg::TOFAMainDlg(std::string appFolder, const std::vector<std::string>& args, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), ofa(std::move(appFolder), args) {
    setObjectName("OFAMain");
    setWindowTitle("Running Orphan File Analysis");
    setModal(true);
    setFixedSize(346, 92);
    const auto label = [this](const char* name, int top) {
        auto* l = new QLabel(this);
        l->setObjectName(name);
        l->setGeometry(kLabelLeft, top, kLabelWidth, kLabelHeight);
        return l;
    };
    AnalysisTypeLabel = label("AnalysisTypeLabel", 8);
    FTPServerLabel = label("FTPServerLabel", 24);
    StartFolderLabel = label("StartFolderLabel", 24);
    ProcStatusLabel = label("ProcStatusLabel", 40);
    Button1 = new QPushButton("&Stop", this);
    Button1->setObjectName("Button1");
    Button1->setGeometry(263, 60, 75, 25);
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });

    ofa.OnStatusText = [this](const std::string& text) {
        ProcStatusLabel->setText(Shown(text));
        // The run holds the event loop's thread, so the text is drawn at once instead of waiting
        // for a later paint event.
        ProcStatusLabel->repaint();
    };
    ofa.OnClose = [this] { CloseWindow(); };
    ofa.OnBusy = [this](bool busy) {
        // Override cursors stack up; skipping repeated states keeps one restore for each set.
        if (busy == busy_) return;
        busy_ = busy;
        if (busy)
            QApplication::setOverrideCursor(Qt::WaitCursor);
        else
            QApplication::restoreOverrideCursor();
    };
}

TOFAMainDlg::~TOFAMainDlg() {
    if (busy_) QApplication::restoreOverrideCursor();
    // ofa is destroyed after this body, so its callbacks are cut first and cannot reach a
    // half-destroyed window.
    ofa.OnStatusText = nullptr;
    ofa.OnClose = nullptr;
    ofa.OnBusy = nullptr;
}

void TOFAMainDlg::showEvent(QShowEvent* event) {
    if (ofa.FirstActivation) {
        ofa.FormShow();
        AnalysisTypeLabel->setText(Shown(ofa.AnalysisTypeLabel));
        FTPServerLabel->setText(Shown(ofa.FTPServerLabel));
        FTPServerLabel->setVisible(ofa.FTPServerLabelVisible);
        StartFolderLabel->setText(Shown(ofa.StartFolderLabel));
        // Both labels start at top 24. For FTP the start folder moves to 40 and the status to 59;
        // the status line's old position must be read before it moves.
        if (ofa.FTPServerLabelVisible) {
            // The start folder takes the status line's place; the status moves below it.
            StartFolderLabel->move(kLabelLeft, ProcStatusLabel->y());
            ProcStatusLabel->move(kLabelLeft, 59);
        }
        if (QScreen* s = screen()) move(s->availableGeometry().center() - rect().center());
    }
    QDialog::showEvent(event);
    // An offscreen or unmanaged display may never activate the window; the first showing
    // starts the run all the same.
    FormActivate();
}

void TOFAMainDlg::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    // The event also comes when the window loses activation, hence the second test.
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) FormActivate();
}

void TOFAMainDlg::FormActivate() {
    // Showing and activation both lead here, and only the first call passes. The flag is taken
    // before messages are processed, since those may bring an activation that calls this again.
    if (!ofa.TakeFirstActivation()) return;
    plat::Application::ProcessMessages();
    // Queued so that the show event can finish before the long run begins; with this as context,
    // the call is dropped if the window is gone.
    QMetaObject::invokeMethod(
        this,
        [this] {
            running_ = true;
            ofa.WMRunAnalysis();
            running_ = false;
            if (closePending_) done(ofa.AnalysisSucceeded ? QDialog::Accepted : QDialog::Rejected);
        },
        Qt::QueuedConnection);
}

void TOFAMainDlg::CloseWindow() {
    // A run in progress finishes first (it waits for its jobs); the window goes after it.
    closePending_ = true;
    if (!running_) done(ofa.AnalysisSucceeded ? QDialog::Accepted : QDialog::Rejected);
}

void TOFAMainDlg::Button1Click() {
    Button1->setEnabled(false);
    ofa.Button1Click();
}

void TOFAMainDlg::reject() {
    // Escape asks for a stop instead of closing the window. Once Stop has disabled the button,
    // further requests do nothing.
    if (Button1->isEnabled()) Button1Click();
}

}  // namespace prowl
