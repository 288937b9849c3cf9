// The small list picker; the program opens it only in its "Select Form" mode, where it lists
// the forms of a login page (name and action) and hands back the one the user picks.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include <QDialog>

class QPushButton;
class QTreeWidget;

namespace prowl {

class TshowfilesFrm : public QDialog {
    Q_OBJECT
public:
    explicit TshowfilesFrm(QWidget* parent = nullptr);

    // Caption, help context, columns and buttons of the form picker.
    void SelectFormMode();
    // One row: the caption in the first column, the first sub-item in the second; all
    // sub-items are kept with the row.
    void AddRow(const std::string& caption, const std::vector<std::string>& subItems);
    // The selected row, -1 when none.
    int SelectedIndex() const;
    const std::vector<std::string>& SubItems(int row) const { return subItems_.at(static_cast<size_t>(row)); }

    QTreeWidget* FileList = nullptr;
    QPushButton* OpenButton = nullptr;
    QPushButton* CloseButton = nullptr;
    QPushButton* HelpButton = nullptr;
    int HelpContext = 0;
    // Shows a help context; empty: nothing happens.
    std::function<void(int context)> OnHelp;

    void OpenButtonClick();
    void FileListDblClick();

private:
    void UpdateButtons();
    std::vector<std::vector<std::string>> subItems_;
};

}  // namespace prowl
