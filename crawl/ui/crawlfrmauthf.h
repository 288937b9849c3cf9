// The modal dialog "Crawler Form Authentication": it shows the login-form session of
// crawl/crawlfrmauth.h (page and form labels, the field grid) and forwards its buttons.
// The main window sets the session's fields through auth, calls auth.LoadFormData, shows the
// dialog modally and, on the OK result, reads auth.FormDataPath and auth.AuthFormData().
#pragma once
#include <functional>
#include <memory>
#include <string>

#include <QDialog>

#include "crawl/crawlfrmauth.h"

class QLabel;
class QPushButton;
class QTableWidget;

namespace prowl {

class TcrawlfrmauthDlg : public QDialog {
    Q_OBJECT
public:
    // prompts: where warnings and errors go; null: message boxes over this dialog.
    TcrawlfrmauthDlg(std::string appFolder, Tdb& db, plat::Prompts* prompts = nullptr, QWidget* parent = nullptr);
    ~TcrawlfrmauthDlg() override;

    QTableWidget* FieldGrid = nullptr;
    QLabel* PageUrlLabel = nullptr;
    QLabel* FormNameLabel = nullptr;
    QLabel* FormActionLabel = nullptr;
    QLabel* FormMethodLabel = nullptr;
    QPushButton* Button4 = nullptr;  // Get Form
    QPushButton* Button1 = nullptr;  // Save
    QPushButton* Button2 = nullptr;  // Cancel
    QPushButton* Button3 = nullptr;  // Help
    int HelpContext = kFormAuthHelpContext;
    // Shows a help context (the main window opens its help page there); empty: nothing.
    std::function<void(int context)> OnHelp;

    // Get Form; a blank or non-http(s) page URL is shown as a warning.
    void Button4Click();
    void Button1Click();
    void Button3Click();
    // Labels and grid from the session (after LoadFormData or any change made to auth).
    void ShowSession();
    // Ends a cell edit in progress, keeping what was typed.
    void CommitEdit();

private:
    std::unique_ptr<plat::Prompts> ownPrompts_;
    plat::Prompts* prompts_ = nullptr;

public:
    Tcrawlfrmauth auth;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FieldGridCellChanged(int row, int column);
    int PickForm(const std::vector<TFormPickerRow>& rows);
    bool filling_ = false;
};

}  // namespace prowl
