#include "crawl/ui/crawlfrmauthf.h"

#include "crawl/ui/showfilesf.h"
#include "platform/ui/displaytext.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>

namespace prowl {

namespace {


// Message boxes over the dialog. The dialog asks no questions and opens no file dialogs.
class BoxPrompts : public plat::Prompts {
public:
    explicit BoxPrompts(QWidget* parent) : parent_(parent) {}
    plat::TModalResult MessageDlg(const std::string& text, plat::TMsgDlgType type, plat::TMsgDlgButtons,
                                  int) override {
        QString title = parent_->windowTitle(), t = plat::DisplayText(text);
        switch (type) {
            case plat::TMsgDlgType::mtWarning: QMessageBox::warning(parent_, title, t); break;
            case plat::TMsgDlgType::mtError: QMessageBox::critical(parent_, title, t); break;
            default: QMessageBox::information(parent_, title, t); break;
        }
        return plat::TModalResult::mrOk;
    }
    bool InputQuery(const std::string&, const std::string&, std::string&) override { return false; }
    bool OpenFileDialog(plat::TFileDialog&) override { return false; }
    bool SaveFileDialog(plat::TFileDialog&) override { return false; }

private:
    // Not owned; the dialog must outlive this object.
    QWidget* parent_;
};

// Called from the dialog's initializer list while auth is being built. It stores into own, so that
// member has to be constructed before auth, which means declared ahead of it. The given prompts
// are not owned.
plat::Prompts& PromptsFor(plat::Prompts* given, std::unique_ptr<plat::Prompts>& own, QWidget* parent) {
    if (given) return *given;
    own = std::make_unique<BoxPrompts>(parent);
    return *own;
}

// Value cells of password fields are shown masked and edited in a password line edit; every
// editable cell uses the plain line editor.
class FieldDelegate : public QStyledItemDelegate {
public:
    FieldDelegate(const Tcrawlfrmauth& auth, QObject* parent) : QStyledItemDelegate(parent), auth_(auth) {}
    // Loading and storing the text is left to the base class, which uses the line edit's text
    // property; the editor therefore starts with the real value, and the echo mode merely hides it
    // on screen.
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const override {
        auto* edit = new QLineEdit(parent);
        edit->setFrame(false);
        if (auth_.FieldGridIsPasswordCell(index.row() + 1, index.column())) edit->setEchoMode(QLineEdit::Password);
        return edit;
    }

protected:
    // Changes just the text being painted, one star per character. The item keeps the real value,
    // so FieldGridCellChanged never reads stars back into auth.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        if (auth_.FieldGridIsPasswordCell(index.row() + 1, index.column()))
            option->text = QString(option->text.size(), QChar('*'));
    }

private:
    const Tcrawlfrmauth& auth_;
};

}  // namespace

TcrawlfrmauthDlg::TcrawlfrmauthDlg(std::string appFolder, Tdb& db, plat::Prompts* prompts, QWidget* parent)
    : QDialog(parent), auth(std::move(appFolder), db, PromptsFor(prompts, ownPrompts_, this)) {
    // The same object that auth was given, so messages of the dialog and of auth take the same
    // route.
    prompts_ = prompts ? prompts : ownPrompts_.get();
    auth.SelectForm = [this](const std::vector<TFormPickerRow>& rows) { return PickForm(rows); };
    // Override cursors form a stack: every true must be followed by one false, or the wait cursor
    // stays for the whole application.
    auth.OnBusy = [](bool busy) {
        if (busy)
            QApplication::setOverrideCursor(Qt::WaitCursor);
        else
            QApplication::restoreOverrideCursor();
    };
    setObjectName("crawlfrmauth");
    setWindowTitle("Crawler Form Authentication");

    PageUrlLabel = new QLabel(this);
    PageUrlLabel->setObjectName("PageUrlLabel");
    FormNameLabel = new QLabel(this);
    FormNameLabel->setObjectName("FormNameLabel");
    FormActionLabel = new QLabel(this);
    FormActionLabel->setObjectName("FormActionLabel");
    FormMethodLabel = new QLabel(this);
    FormMethodLabel->setObjectName("FormMethodLabel");
    // By default a label guesses from its content whether it is rich text; a form name or address
    // with tags in it would then be drawn as formatting instead of being shown as it is.
    for (QLabel* l : {PageUrlLabel, FormNameLabel, FormActionLabel, FormMethodLabel})
        l->setTextFormat(Qt::PlainText);

    FieldGrid = new QTableWidget(this);
    FieldGrid->setObjectName("FieldGrid");
    FieldGrid->setColumnCount(3);
    FieldGrid->setHorizontalHeaderLabels({"Field Name", "Field Type", "Field Value"});
    FieldGrid->horizontalHeader()->setStretchLastSection(true);
    FieldGrid->verticalHeader()->hide();
    FieldGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    FieldGrid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                               QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked);
    // The view does not take ownership of a delegate, so FieldGrid is passed as its parent and
    // frees it.
    FieldGrid->setItemDelegate(new FieldDelegate(auth, FieldGrid));
    connect(FieldGrid, &QTableWidget::cellChanged, this, &TcrawlfrmauthDlg::FieldGridCellChanged);

    Button4 = new QPushButton("Get Form... ", this);
    Button4->setObjectName("Button4");
    Button1 = new QPushButton("Save", this);
    Button1->setObjectName("Button1");
    Button2 = new QPushButton("Cancel", this);
    Button2->setObjectName("Button2");
    Button3 = new QPushButton("Help", this);
    Button3->setObjectName("Button3");
    connect(Button4, &QPushButton::clicked, this, &TcrawlfrmauthDlg::Button4Click);
    connect(Button1, &QPushButton::clicked, this, &TcrawlfrmauthDlg::Button1Click);
    // Cancel goes straight to reject, with neither CommitEdit nor SaveFormData.
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
    connect(Button3, &QPushButton::clicked, this, &TcrawlfrmauthDlg::Button3Click);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(Button4);
    buttons->addStretch(1);
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    buttons->addWidget(Button3);
    auto* box = new QVBoxLayout(this);
    box->addWidget(PageUrlLabel);
    box->addWidget(FormNameLabel);
    box->addWidget(FormActionLabel);
    box->addWidget(FormMethodLabel);
    box->addWidget(FieldGrid, 1);
    box->addLayout(buttons);
    resize(560, 380);
    ShowSession();
}

TcrawlfrmauthDlg::~TcrawlfrmauthDlg() = default;

void TcrawlfrmauthDlg::showEvent(QShowEvent* event) {
    // Must come before ShowSession, which only copies what auth holds at that moment.
    auth.FormShow();
    ShowSession();
    QDialog::showEvent(event);
}

void TcrawlfrmauthDlg::ShowSession() {
    PageUrlLabel->setText(plat::DisplayText(auth.PageUrlLabel));
    FormNameLabel->setText(plat::DisplayText(auth.FormNameLabel));
    FormActionLabel->setText(plat::DisplayText(auth.FormActionLabel));
    FormMethodLabel->setText(plat::DisplayText(auth.FormMethodLabel));

    filling_ = true;
    FieldGrid->clearContents();
    FieldGrid->setRowCount(auth.RowCount() - 1);
    for (int r = 0; r < auth.RowCount() - 1; ++r) {
        const TFieldRow& row = auth.FieldRows[static_cast<size_t>(r)];
        const std::string* cells[] = {&row.Name, &row.Type, &row.Value};
        for (int c = 0; c < 3; ++c) {
            auto* item = new QTableWidgetItem(plat::DisplayText(*cells[c]));
            Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
            if (auth.FieldGridCanEditCell(r + 1, c)) flags |= Qt::ItemIsEditable;
            item->setFlags(flags);
            FieldGrid->setItem(r, c, item);
        }
    }
    filling_ = false;
}

void TcrawlfrmauthDlg::FieldGridCellChanged(int row, int column) {
    if (filling_ || row < 0 || row >= auth.RowCount() - 1 || column != 2) return;
    std::string& value = auth.FieldRows[static_cast<size_t>(row)].Value;
    value = plat::TextBytes(FieldGrid->item(row, column)->text(), value);
}

// The commit raises cellChanged during this call, so auth.FieldRows holds the typed value when it
// returns.
void TcrawlfrmauthDlg::CommitEdit() {
    // Moving the current cell away closes its editor and commits what it holds.
    FieldGrid->setCurrentIndex(QModelIndex());
}

// Runs the picker modally and returns only when it is closed; -1 stands for a cancelled choice.
// Rows are added in the order received, which the returned index refers to.
int TcrawlfrmauthDlg::PickForm(const std::vector<TFormPickerRow>& rows) {
    TshowfilesFrm picker(this);
    picker.setObjectName("FormPicker");
    picker.SelectFormMode();
    picker.OnHelp = OnHelp;
    for (const TFormPickerRow& row : rows) picker.AddRow(row.Caption, row.SubItems);
    return picker.exec() == QDialog::Accepted ? picker.SelectedIndex() : -1;
}

void TcrawlfrmauthDlg::Button4Click() {
    // Done before the grid is disabled and before auth replaces or uses the field values.
    CommitEdit();
    // Loading the page lets pending events run; the dialog takes no other command meanwhile.
    const QList<QWidget*> controls{Button4, Button1, Button2, Button3, FieldGrid};
    for (QWidget* w : controls) w->setEnabled(false);
    try {
        auth.Button4Click();
    } catch (const EFormAuthError& e) {
        // The warning appears while the controls are still disabled; afterwards the code continues
        // normally, enables them and redraws the session.
        prompts_->Warning(e.what());
    } catch (...) {
        // Any other exception goes on to the caller, but the controls are enabled first, as the
        // dialog could not be used otherwise.
        for (QWidget* w : controls) w->setEnabled(true);
        throw;
    }
    for (QWidget* w : controls) w->setEnabled(true);
    ShowSession();
}

void TcrawlfrmauthDlg::Button1Click() {
    CommitEdit();
    // When saving returns false the dialog stays open with its values, so the user can correct
    // them.
    if (auth.SaveFormData()) accept();
}

void TcrawlfrmauthDlg::Button3Click() {
    // The handler is optional; without one the button does nothing.
    if (OnHelp) OnHelp(HelpContext);
}

}  // namespace prowl
