// The update wizard's window: three pages over one product list. It shows the state that
// TForm1 keeps and forwards every button and check box to it.
#pragma once
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "updater/mainupdate.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QTreeWidget;

namespace rivmend {

class TSettingsDlg;

struct TForm1DlgOptions {
    std::string appFolder, programFolder, workingFolder;
    plat::Prompts* prompts = nullptr;  // null: message boxes over the window
    TUpdateSteps* steps = nullptr;     // null: the steps are not available
    // Null: the desktop's default program.
    std::function<bool(const std::string& file, int context)> openHelp;
};

class TForm1Dlg : public QWidget {
    Q_OBJECT
public:
    // Runs start-up; args are the command-line parameters without the program's name.
    TForm1Dlg(TForm1DlgOptions options, const std::vector<std::string>& args, QWidget* parent = nullptr);
    ~TForm1Dlg() override;

    TForm1& wizard() { return *wizard_; }
    // Shows the wizard's current state.
    void Render();

    QWidget* TopPanel = nullptr;
    QLabel* LabelWelcome = nullptr;
    QLabel* introLabel = nullptr;
    QStackedWidget* PageControl = nullptr;
    QTreeWidget* produpd = nullptr;
    QLabel *label9 = nullptr, *Label10 = nullptr, *Labelchecking = nullptr, *LabelUpdates = nullptr;
    QProgressBar* RzProgressBar1 = nullptr;
    QLabel *bytesnum = nullptr, *totalnum = nullptr, *installNote1 = nullptr, *installNote2 = nullptr;
    QPushButton *btnBack = nullptr, *btnNext = nullptr, *btnCancel = nullptr, *btnHelp = nullptr;
    QPushButton *btnStop1 = nullptr, *btnSelectAll = nullptr, *btnSelectNone = nullptr, *BtnSettings = nullptr;
    QPushButton *btnStop2 = nullptr, *Button2 = nullptr, *Button1 = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // Runs a handler of the wizard, then shows its state; closes when it asked to.
    void Run(void (TForm1::*handler)());
    void ShowSettings();
    void FillList();

    std::unique_ptr<plat::Prompts> ownPrompts_;
    std::unique_ptr<TForm1> wizard_;
    unsigned shownRevision_ = ~0u;
    bool rendering_ = false;
};

}  // namespace rivmend
