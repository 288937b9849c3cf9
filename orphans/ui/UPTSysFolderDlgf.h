// The folder-browse dialog's window: a tree of the file system's folders below the component's
// root, its title above, a status line and OK and Cancel; every selection is reported to the
// component, whose events set the status text and enable OK.
#pragma once
#include <memory>
#include <optional>
#include <string>

#include <QAbstractFileIconProvider>
#include <QDialog>

#include "orphans/UPTSysFolderDlg.h"

class QAbstractFileIconProvider;
class QFileSystemModel;
class QLabel;
class QPushButton;
class QTreeView;

namespace prowl {

class TFolderTreeDialog : public QDialog, public TPTSysFolderDlg::Window {
    Q_OBJECT
public:
    TFolderTreeDialog(TPTSysFolderDlg& owner, const std::string& root, QWidget* parent = nullptr);
    ~TFolderTreeDialog() override;

    QLabel* TitleLabel = nullptr;
    QTreeView* Tree = nullptr;
    QLabel* StatusLabel = nullptr;
    QPushButton* OkButton = nullptr;
    QPushButton* CancelButton = nullptr;

    void SetStatusText(const std::string& text) override;
    void EnableOk(bool enabled) override;
    void SetSelection(const std::string& folder) override;
    // The folder of the tree's current item ("" for none).
    std::string CurrentFolder() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    TPTSysFolderDlg& owner_;
    std::unique_ptr<QAbstractFileIconProvider> icons_;
    QFileSystemModel* model_ = nullptr;
    bool initialized_ = false;
};

// The component's window for this program: shows a TFolderTreeDialog over parent modally.
TPTSysFolderDlg::TRunDialog QtFolderDialog(QWidget* parent);

}  // namespace prowl
