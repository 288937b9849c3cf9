// The options dialog "Options" ("Project Options - " + name for a project): six pages of
// crawl, exclusion, connection, security, report and filter values, bound to the rules of
// app/options.h, with Help, Ok and Cancel.
#pragma once
#include <array>
#include <functional>
#include <string>

#include <QDialog>

#include "app/options.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;

namespace prowl {

class TProjOptionsf : public QDialog {
    Q_OBJECT
public:
    TProjOptionsf(std::string appFolder, Tdb& db, plat::Prompts& prompts, QWidget* parent = nullptr);

    // A radio group: its frame and its buttons; the checked button's number is the item index.
    struct TRadioGroup {
        QGroupBox* Box = nullptr;
        QButtonGroup* Buttons = nullptr;
        int ItemIndex() const;
        void SetItemIndex(int index);
    };

    QTabWidget* PagCtrlOptions = nullptr;
    TRadioGroup RadioGroup1, RadioGroup3, RadioGroup2, rgGroupResultsOpt;
    QComboBox* UserAgent = nullptr;
    QSpinBox *timeoutSpinEdit = nullptr, *RzSpinEdit1 = nullptr, *retrySpinEdit = nullptr,
             *ProxyPortSpinEdit = nullptr;
    QCheckBox *cbtreatasdir = nullptr, *cbCrawlExcDyn = nullptr, *cbValBookmarks = nullptr;
    QGroupBox* GroupExclusions = nullptr;
    QPlainTextEdit* MemoExclusions = nullptr;
    QPushButton* btnSDefaults = nullptr;
    QLineEdit *EditAddress = nullptr, *EditUser = nullptr, *EditPass = nullptr, *UserWeb = nullptr,
              *PasswordWeb = nullptr;
    std::array<QCheckBox*, 6> cbSecFlag{};  // cbSec1Flag ... cbSec32Flag
    QCheckBox* cbUseTemplates = nullptr;
    QLineEdit* detedit = nullptr;
    QComboBox* cmbStatusFilter = nullptr;
    std::array<QCheckBox*, 15> cbShow{};  // cbShowWebFiles ... cbShowOtherFiles
    QPushButton *btnHelp = nullptr, *btnOK = nullptr, *btnCancel = nullptr;

    // Opens the help page at a context; empty: nothing.
    std::function<void(int context)> OnHelp;

    void SetProject(const std::string& name);
    void UpdateExclusionControls();
    void btnOKClick();
    void btnCancelClick();
    void btnHelpClick();
    void btnSDefaultsClick();
    void deteditButtonClick();

    // The rules and the values the controls are bound to.
    TProjOptions options;
    // Controls from options.values, and back.
    void ShowValues();
    void TakeValues();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void CreatePages();
    TOptionsValues shown_;  // what ShowValues put into the controls
};

}  // namespace prowl
