// The modal "List Editor" window: a tree of the six list files, a plain-text editor, toolbar,
// menus and a status line showing the hints. Its rules are those of app/listeditor.h.
#pragma once
#include <functional>
#include <string>

#include <QDialog>

#include "app/listeditor.h"

class QAction;
class QMenu;
class QMenuBar;
class QPlainTextEdit;
class QStatusBar;
class QSplitter;
class QToolBar;
class QTreeWidget;

namespace prowl {

class TListEditFrm : public QDialog, public IListEditorView {
    Q_OBJECT
public:
    TListEditFrm(std::string appFolder, plat::Prompts& prompts, QWidget* parent = nullptr);

    QMenuBar* MainMenu1 = nullptr;
    QMenu *File1 = nullptr, *Edit1 = nullptr, *Help1 = nullptr, *PopupMenu1 = nullptr;
    QAction *OpenSelected1 = nullptr, *Save1 = nullptr, *Close1 = nullptr;
    QAction *Cut1 = nullptr, *Copy1 = nullptr, *Paste1 = nullptr, *SelectAll1 = nullptr, *WordWrap1 = nullptr;
    QAction *EditorHelp1 = nullptr;
    QAction *PopupCut = nullptr, *PopupCopy = nullptr, *PopupPaste = nullptr, *PopupSelectAll = nullptr,
            *PopupWordWrap = nullptr;
    QToolBar* RzToolbar1 = nullptr;
    QAction *RzToolbarButton1 = nullptr, *RzToolbarButton2 = nullptr, *RzToolbarButton3 = nullptr;
    QAction *ctButton = nullptr, *cpButton = nullptr, *ptButton = nullptr;
    QSplitter* RzSplitter1 = nullptr;
    QTreeWidget* TreeView1 = nullptr;
    QPlainTextEdit* terms1 = nullptr;
    QStatusBar* StatusBar1 = nullptr;

    // Opens the help page at a context; empty: nothing.
    std::function<void(int context)> OnHelp;

    void BuildListTree();
    void TreeView1DblClick();
    void RzToolbarButton1Click();
    void RzToolbarButton2Click();
    void RzToolbarButton3Click();
    void ctClick();
    void cpClick();
    void ptClick();
    void SelectAll1Click();
    void WordWrap1Click();
    void Edit1Click();
    void PopupMenu1Popup();
    void File1Click();
    void terms1SelectionChange();

    TListEdit& Rules() { return rules_; }

    // IListEditorView
    std::string EditorText() override;
    void SetEditorText(const std::string& text) override;
    bool Modified() override;
    void SetModified(bool modified) override;
    void SetCaption(const std::string& caption) override;
    void SetBusy(bool busy) override;

public slots:
    // Closing asks about unsaved changes first (Escape, the close box and Close).
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    // The list of the selected node: -1 for the root or no selection.
    int SelectedList() const;
    TListEdit rules_;
    bool shown_ = false;
};

}  // namespace prowl
