/*
 * Builds the list editor window and leaves its decisions to rules_, which is handed this form.
 * Menus, toolbar and pop-up share the same click methods. Opening a list goes from the tree
 * through SelectedList to rules_; closing passes through reject, where rules_ can refuse. The
 * text, modified flag, caption and busy cursor are reached through small methods at the end, and
 * terms1SelectionChange keeps the clipboard commands enabled to match the selection and the
 * clipboard.
 */
#include "app/ui/treelistedit.h"

#include "app/ui/plaintext.h"
#include "platform/ui/displaytext.h"

#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QShowEvent>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace prowl {

// rules_ receives the form before the widgets below are made, so its constructor must not call
// back into the editor.
TListEditFrm::TListEditFrm(std::string appFolder, plat::Prompts& prompts, QWidget* parent)
    : QDialog(parent), rules_(std::move(appFolder), *this, prompts) {
    setObjectName("ListEditFrm");
    setWindowTitle(kListEditorCaption);
    resize(680, 440);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    // Hands the action back, so a call can wrap addAction and still be assigned to the field.
    auto hinted = [](QAction* a, const char* hint) {
        a->setToolTip(QString::fromLatin1(hint));
        a->setStatusTip(QString::fromLatin1(hint));
        return a;
    };
    MainMenu1 = new QMenuBar(this);
    outer->setMenuBar(MainMenu1);
    File1 = MainMenu1->addMenu("&File");
    OpenSelected1 = File1->addAction("&Open Selected", this, [this] { TreeView1DblClick(); });
    Save1 = File1->addAction("&Save", this, [this] { RzToolbarButton1Click(); });
    File1->addSeparator();
    Close1 = File1->addAction("&Close", this, [this] { RzToolbarButton2Click(); });
    // The Edit menu and the editor's pop-up menu hold the same five commands.
    auto editEntries = [this](QMenu* menu, QAction*& cut, QAction*& copy, QAction*& paste, QAction*& all,
                              QAction*& wrap) {
        // Each menu gets its own actions, stored through the reference parameters. Their enabled
        // and checked states are therefore set on both sets, or the menus would disagree.
        cut = menu->addAction("Cu&t", this, [this] { ctClick(); });
        copy = menu->addAction("&Copy", this, [this] { cpClick(); });
        paste = menu->addAction("&Paste", this, [this] { ptClick(); });
        menu->addSeparator();
        all = menu->addAction("Select &All", this, [this] { SelectAll1Click(); });
        wrap = menu->addAction("&Word Wrap", this, [this] { WordWrap1Click(); });
        wrap->setCheckable(true);
    };
    Edit1 = MainMenu1->addMenu("&Edit");
    editEntries(Edit1, Cut1, Copy1, Paste1, SelectAll1, WordWrap1);
    Help1 = MainMenu1->addMenu("&Help");
    EditorHelp1 = Help1->addAction("&Editor Help", this, [this] { RzToolbarButton3Click(); });

    QStyle* st = style();
    RzToolbar1 = new QToolBar(this);
    RzToolbar1->setObjectName("RzToolbar1");
    RzToolbar1->setIconSize(QSize(20, 20));
    // Captions beside the icons: the style has no pictures for the clipboard commands.
    RzToolbar1->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    RzToolbarButton1 = hinted(RzToolbar1->addAction(st->standardIcon(QStyle::SP_DialogSaveButton), "Save",
                                                    this, [this] { RzToolbarButton1Click(); }),
                              "Save Current File");
    RzToolbar1->addSeparator();
    ctButton = hinted(RzToolbar1->addAction("Cut", this,
                                            [this] { ctClick(); }),
                      "Cut selected text to clipboard");
    cpButton = hinted(RzToolbar1->addAction("Copy", this,
                                            [this] { cpClick(); }),
                      "Copy selected text to clipboard");
    ptButton = hinted(RzToolbar1->addAction("Paste", this,
                                            [this] { ptClick(); }),
                      "Paste text from clipboard");
    RzToolbar1->addSeparator();
    RzToolbarButton2 = hinted(RzToolbar1->addAction(st->standardIcon(QStyle::SP_DialogCloseButton), "Close",
                                                    this, [this] { RzToolbarButton2Click(); }),
                              "Close List Editor");
    RzToolbarButton3 = hinted(RzToolbar1->addAction(st->standardIcon(QStyle::SP_MessageBoxQuestion), "Help",
                                                    this, [this] { RzToolbarButton3Click(); }),
                              "Help with List Editor");
    outer->addWidget(RzToolbar1);

    RzSplitter1 = new QSplitter(Qt::Horizontal, this);
    RzSplitter1->setObjectName("RzSplitter1");
    TreeView1 = new QTreeWidget(RzSplitter1);
    TreeView1->setObjectName("TreeView1");
    TreeView1->setHeaderHidden(true);
    TreeView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // A double click is the open command here, so it must not fold the tree as well.
    TreeView1->setExpandsOnDoubleClick(false);
    terms1 = new QPlainTextEdit(RzSplitter1);
    terms1->setObjectName("terms1");
    terms1->setLineWrapMode(QPlainTextEdit::NoWrap);
    terms1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    terms1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Replaces the editor's built-in menu with a signal, which is connected below to open
    // PopupMenu1.
    terms1->setContextMenuPolicy(Qt::CustomContextMenu);
    // Both were already placed in the splitter through their parent; adding them again settles the
    // order, tree left and editor right.
    RzSplitter1->addWidget(TreeView1);
    RzSplitter1->addWidget(terms1);
    // The two widths add up to the dialog's starting width of 680.
    RzSplitter1->setSizes({270, 410});
    outer->addWidget(RzSplitter1, 1);
    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName("StatusBar1");
    outer->addWidget(StatusBar1);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName("PopupMenu1");
    editEntries(PopupMenu1, PopupCut, PopupCopy, PopupPaste, PopupSelectAll, PopupWordWrap);

    connect(TreeView1, &QTreeWidget::itemDoubleClicked, this, [this] { TreeView1DblClick(); });
    connect(terms1, &QPlainTextEdit::selectionChanged, this, [this] { terms1SelectionChange(); });
    // Another program can change the clipboard, so Paste follows this signal too. With this as
    // context the connection ends with the form, while the clipboard object lives on.
    connect(QApplication::clipboard(), &QClipboard::dataChanged, this, [this] { terms1SelectionChange(); });
    connect(File1, &QMenu::aboutToShow, this, [this] { File1Click(); });
    connect(Edit1, &QMenu::aboutToShow, this, [this] { Edit1Click(); });
    connect(PopupMenu1, &QMenu::aboutToShow, this, [this] { PopupMenu1Popup(); });
    connect(terms1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { PopupMenu1->popup(terms1->viewport()->mapToGlobal(pos)); });

    BuildListTree();
    // Sets the commands' first enabled state, as no signal need have come yet.
    terms1SelectionChange();
}

void TListEditFrm::BuildListTree() {
    TreeView1->clear();
    QStyle* st = style();
    auto* root = new QTreeWidgetItem(TreeView1, QStringList("Lists"));
    root->setIcon(0, st->standardIcon(QStyle::SP_DirIcon));
    // Nodes are added in the order of EditableLists, which makes a node's place under the root its
    // list index. SelectedList depends on this, so sorting the tree or adding other nodes among
    // them would open the wrong list.
    for (const TEditableList& list : EditableLists()) {
        auto* node = new QTreeWidgetItem(root, QStringList(QString::fromLatin1(list.Node)));
        node->setIcon(0, st->standardIcon(QStyle::SP_FileIcon));
    }
    TreeView1->expandAll();
    TreeView1->setCurrentItem(root);
}

void TListEditFrm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (event->spontaneous() || shown_) return;  // once, when the window opens
    // Stays set for the form's life, so hiding and showing it again keeps the tree item then
    // current.
    shown_ = true;
    TreeView1->setCurrentItem(TreeView1->topLevelItem(0));
    terms1->setFocus();
    terms1SelectionChange();
}

// Gives the current node's place under "Lists", so the third list gives 2. The root, or no current
// item, gives -1.
int TListEditFrm::SelectedList() const {
    QTreeWidgetItem* item = TreeView1->currentItem();
    if (!item || !item->parent()) return -1;
    return item->parent()->indexOfChild(item);
}

// Passes on -1 when the root is double-clicked, so rules_ has to accept that value.
void TListEditFrm::TreeView1DblClick() { rules_.TreeView1DblClick(SelectedList()); }
void TListEditFrm::RzToolbarButton1Click() { rules_.RzToolbarButton1Click(); }
// Closing a visible QDialog calls reject, so the question about closing is asked there and not
// here.
void TListEditFrm::RzToolbarButton2Click() { close(); }

void TListEditFrm::RzToolbarButton3Click() {
    if (OnHelp) OnHelp(kListEditorHelpContext);
}

// Escape, the window's close button and the Close command all arrive here. When FormCloseQuery
// returns false the dialog stays open with its text untouched.
void TListEditFrm::reject() {
    if (rules_.FormCloseQuery()) QDialog::reject();
}

void TListEditFrm::ctClick() {
    terms1->cut();
    // Focus returns to the text so that typing can go on after a toolbar or menu command.
    terms1->setFocus();
}

void TListEditFrm::cpClick() {
    terms1->copy();
    terms1->setFocus();
}

void TListEditFrm::ptClick() {
    terms1->paste();
    terms1->setFocus();
}

void TListEditFrm::SelectAll1Click() { terms1->selectAll(); }

void TListEditFrm::WordWrap1Click() {
    // The new mode is worked out from the editor, not from a check mark: Qt has already flipped
    // the clicked action, while its twin in the other menu still shows the old state.
    const bool wrap = terms1->lineWrapMode() == QPlainTextEdit::NoWrap;
    terms1->setLineWrapMode(wrap ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
    WordWrap1->setChecked(wrap);
    PopupWordWrap->setChecked(wrap);
}

// Takes the check mark from the editor's mode each time the menu is about to open.
void TListEditFrm::Edit1Click() { WordWrap1->setChecked(terms1->lineWrapMode() != QPlainTextEdit::NoWrap); }
void TListEditFrm::PopupMenu1Popup() {
    PopupWordWrap->setChecked(terms1->lineWrapMode() != QPlainTextEdit::NoWrap);
}
// With the root current SelectedList gives -1 and the command is greyed out.
void TListEditFrm::File1Click() { OpenSelected1->setEnabled(SelectedList() >= 0); }

void TListEditFrm::terms1SelectionChange() {
    const bool selected = terms1->textCursor().hasSelection();
    // A clipboard that holds just a picture gives an empty text, so Paste is disabled for it.
    const bool clip = !QApplication::clipboard()->text().isEmpty();
    for (QAction* a : {Cut1, Copy1, PopupCut, PopupCopy, ctButton, cpButton}) a->setEnabled(selected);
    for (QAction* a : {Paste1, PopupPaste, ptButton}) a->setEnabled(clip);
}

std::string TListEditFrm::EditorText() { return EditorTextUtf8(terms1); }

void TListEditFrm::SetEditorText(const std::string& text) {
    // Setting the text also clears the undo history, so undo cannot bring back the text of a list
    // opened earlier.
    terms1->setPlainText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
}

// The flag lives in the document, where Qt raises it on edits; SetModified(false) marks the
// present text as the unmodified state.
bool TListEditFrm::Modified() { return terms1->document()->isModified(); }
void TListEditFrm::SetModified(bool modified) { terms1->document()->setModified(modified); }
void TListEditFrm::SetCaption(const std::string& caption) { setWindowTitle(plat::DisplayText(caption)); }

void TListEditFrm::SetBusy(bool busy) {
    if (busy) {
        // Qt stacks override cursors, so each SetBusy(true) needs its own SetBusy(false), or the
        // wait cursor remains.
        QApplication::setOverrideCursor(Qt::WaitCursor);
    } else {
        QApplication::restoreOverrideCursor();
    }
}

}  // namespace prowl
