// The modal window "Running Orphan File Analysis": it shows the analysis of orphans/ofamain.h
// (its kind, server, start folder and phase) and runs it. The launcher sets the run values on
// ofa, shows the window modally, then reads ofa.AnalysisSucceeded and ofa.CandidateFiles.
#pragma once
#include <string>
#include <vector>

#include <QDialog>

#include "orphans/ofamain.h"

class QLabel;
class QPushButton;

namespace prowl {

class TOFAMainDlg : public QDialog {
    Q_OBJECT
public:
    // appFolder: the program folder with its trailing "/"; args: the command-line parameters.
    TOFAMainDlg(std::string appFolder, const std::vector<std::string>& args = {}, QWidget* parent = nullptr);
    ~TOFAMainDlg() override;

    TOFAMain ofa;

    QLabel* AnalysisTypeLabel = nullptr;
    QLabel* FTPServerLabel = nullptr;
    QLabel* StartFolderLabel = nullptr;
    QLabel* ProcStatusLabel = nullptr;
    QPushButton* Button1 = nullptr;   // Stop

    // Stop: stops the run and closes the window once the run has returned.
    void Button1Click();
    // Escape and the window's close request stop the run as Stop does.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // On the first activation the run is queued to this window's thread, once.
    void FormActivate();
    void CloseWindow();
    bool running_ = false;
    bool closePending_ = false;
    bool busy_ = false;
};

}  // namespace prowl
