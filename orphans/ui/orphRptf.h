// The modal wizard "Orphan File Analysis Wizard": five pages without tabs (analysis type, local
// folder, FTP server, excluded folders, file types) and Help, Back, Next, Start and Close, bound
// to the wizard of orphans/orphrpt.h. It closes with OK only through Start.
#pragma once
#include <functional>
#include <string>

#include <QDialog>

#include "orphans/orphrpt.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QStackedWidget;
class QToolButton;

namespace prowl {

class TorphRptDlg : public QDialog {
    Q_OBJECT
public:
    TorphRptDlg(std::string appFolder, Tdb& tdb, plat::Prompts& prompts, QWidget* parent = nullptr);

    TorphRpt wizard;

    QLabel* HeadingPanel = nullptr;
    QStackedWidget* PageControl1 = nullptr;
    QRadioButton *rbLFS = nullptr, *rbFTP = nullptr, *rbOpenSaved = nullptr;
    QSpinBox* threadsSpinEdit = nullptr;
    QLineEdit *LFSStartFolderEdit = nullptr, *LFSBaseURLEdit = nullptr, *LFSDefaultPageEdit = nullptr;
    QToolButton* LFSStartFolderButton = nullptr;
    QLineEdit *FTPServerEdit = nullptr, *FTPUserName = nullptr, *FTPPassword = nullptr,
              *FTPStartingPathEdit = nullptr, *FTPBaseURLEdit = nullptr, *FTPDefaultPageEdit = nullptr;
    QSpinBox* FTPPortEdit = nullptr;
    QCheckBox* cbFTPPassive = nullptr;
    QLabel* Label10 = nullptr;
    QPlainTextEdit* ExcFolderMemo = nullptr;
    QPushButton* AddFolderButton = nullptr;
    QRadioButton *rbAllFileTypes = nullptr, *rbIncFileTypes = nullptr, *rbExcFileTypes = nullptr;
    QPlainTextEdit *IncFileTypesMemo = nullptr, *ExcFileTypesMemo = nullptr;
    QLabel *IncNote = nullptr, *ExcNote = nullptr;
    QPushButton* Button5 = nullptr;   // Save...
    QPushButton *Button1 = nullptr, *Button4 = nullptr, *Button3 = nullptr, *Button2 = nullptr,
                *CloseButton = nullptr;

    // Opens the help page at a context; empty: nothing.
    std::function<void(int context)> OnHelp;

    // The widgets' values into the wizard, and the wizard's state onto the widgets.
    void ToModel();
    void FromModel();

    void done(int result) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Runs a wizard operation between reading the widgets and showing the result.
    void Run(const std::function<void()>& op);
    QWidget* TypePage();
    QWidget* LocalPage();
    QWidget* FtpPage();
    QWidget* ExcludedPage();
    QWidget* FileTypesPage();
    bool showingModel_ = false;
    bool checking_ = false;
    bool closingOk_ = false;
};

}  // namespace prowl
