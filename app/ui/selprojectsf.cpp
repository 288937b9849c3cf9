/*
 * Shows the stored projects as a sorted list from which the user picks or deletes one. The
 * constructor builds the widgets and calls FormCreate, which loads the entries into projects; the
 * rows are made from those entries later, by FormShow, when the dialog is shown. Each row keeps
 * the stored name under kNameRole, and selection, sorting by name and deletion use that instead of
 * the displayed text.
 */
#include "app/ui/selprojectsf.h"

#include "platform/prompts.h"
#include "platform/strings.h"
#include "platform/ui/displaytext.h"

#include <QApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace prowl {

namespace {
// The row's name as stored (the caption shows it through the display rule).
constexpr int kNameRole = Qt::UserRole;

// A row, kept in the order of the names' letters without regard to case.
class ProjectRow : public QTreeWidgetItem {
public:
    using QTreeWidgetItem::QTreeWidgetItem;
    bool operator<(const QTreeWidgetItem& other) const override {
        const int column = treeWidget() ? treeWidget()->sortColumn() : 0;
        if (column != 0) return QTreeWidgetItem::operator<(other);
        const QByteArray a = data(0, kNameRole).toByteArray(), b = other.data(0, kNameRole).toByteArray();
        const int c = plat::CompareText(std::string_view(a.constData(), static_cast<size_t>(a.size())),
                                        std::string_view(b.constData(), static_cast<size_t>(b.size())));
        // Names that differ in case alone compare as 0; byte order then decides, so "Site" comes
        // before "site" and the order does not depend on insertion.
        return c != 0 ? c < 0 : a < b;
    }
};
}  // namespace

Tselprojects::Tselprojects(std::string appFolder, plat::Prompts& prompts, QWidget* parent)
    : QDialog(parent), projects(std::move(appFolder)), prompts_(prompts) {
    setObjectName("selprojects");
    auto* outer = new QVBoxLayout(this);
    RzListView1 = new QTreeWidget(this);
    RzListView1->setObjectName("RzListView1");
    RzListView1->setColumnCount(4);
    RzListView1->setHeaderLabels({"Project Name", "Starting URL", "Folder", "Entry"});
    RzListView1->setColumnHidden(2, true);
    RzListView1->setColumnHidden(3, true);
    RzListView1->setColumnWidth(0, 150);
    RzListView1->setColumnWidth(1, 251);
    RzListView1->setRootIsDecorated(false);
    RzListView1->setSelectionMode(QAbstractItemView::SingleSelection);
    RzListView1->setSelectionBehavior(QAbstractItemView::SelectRows);
    RzListView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    RzListView1->setSortingEnabled(true);
    RzListView1->sortByColumn(0, Qt::AscendingOrder);
    outer->addWidget(RzListView1, 1);

    auto* buttons = new QHBoxLayout;
    Button3 = new QPushButton("Select", this);
    Button3->setObjectName("Button3");
    Button3->setToolTip("Select the Project and continue");
    Button3->setDefault(true);
    Button2 = new QPushButton("Cancel ", this);
    Button2->setObjectName("Button2");
    Button2->setToolTip("Cancel Selection");
    Button1 = new QPushButton("&Help", this);
    Button1->setObjectName("Button1");
    Button1->setToolTip("Help with Selecting a Project");
    DelProjectButton = new QPushButton("Delete...", this);
    DelProjectButton->setObjectName("DelProjectButton");
    DelProjectButton->setToolTip("Remove the Selected Project Settings");
    buttons->addWidget(DelProjectButton);
    buttons->addStretch(1);
    for (QPushButton* b : {Button3, Button2, Button1}) buttons->addWidget(b);
    outer->addLayout(buttons);

    connect(Button3, &QPushButton::clicked, this, [this] { Button3Click(); });
    connect(RzListView1, &QTreeWidget::itemDoubleClicked, this, [this] { Button3Click(); });
    // Cancel and the Escape key close with Cancel.
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(DelProjectButton, &QPushButton::clicked, this, [this] { DelProjectButtonClick(); });
    connect(RzListView1, &QTreeWidget::itemSelectionChanged, this, [this] { RzListView1SelectItem(); });

    resize(440, 300);
    // Centres the dialog in the usable screen area: 440 by 300 on a free 1920 by 1080 area
    // starting at 0,0 goes to 740,390.
    if (QScreen* screen = QGuiApplication::primaryScreen()) move(screen->availableGeometry().center() - rect().center());
    // Comes last because it writes to the list header and the buttons made above.
    FormCreate();
}

void Tselprojects::FormCreate() {
    setWindowTitle("Select Project");
    SetProjectKind(0);
    LoadProjects();
    // No rows exist yet, so this disables Select and Delete.
    RzListView1SelectItem();
}

// Switches the kind and the second column's caption; rows already listed stay until the next
// FormShow.
void Tselprojects::SetProjectKind(int kind) {
    projects.SetProjectKind(kind);
    RzListView1->headerItem()->setText(1, QString::fromLatin1(projects.StartColumnCaption().c_str()));
}

// Reads the stored bytes, since the displayed text may differ from the name that DeleteProject
// needs.
void Tselprojects::GetSelectedProject(std::string& name) const {
    const QList<QTreeWidgetItem*> sel = RzListView1->selectedItems();
    name = sel.isEmpty() ? std::string() : sel.front()->data(0, kNameRole).toByteArray().toStdString();
}

std::string Tselprojects::GetSelectedProject() const {
    std::string name;
    GetSelectedProject(name);
    return name;
}

// Fills projects but not the list widget, which follows at the next FormShow.
void Tselprojects::LoadProjects() { projects.LoadProjects(); }
void Tselprojects::LoadOFAProjects() { projects.LoadOFAProjects(); }
int Tselprojects::DeleteProject(const std::string& name) { return projects.DeleteProject(name); }

// Rows are rebuilt at each show event, so an earlier selection is not carried over.
void Tselprojects::showEvent(QShowEvent* event) {
    FormShow();
    QDialog::showEvent(event);
}

void Tselprojects::FormShow() {
    RzListView1->clear();
    // Off while filling: a sorted tree would place each row before its name is set and move it as
    // its data arrives.
    RzListView1->setSortingEnabled(false);
    for (const TProjectEntry& e : projects.projectEntries) {
        // Blank names get no row; an empty one would look like "nothing selected" to
        // GetSelectedProject.
        if (plat::Trim(e.Name).empty()) continue;
        auto* row = new ProjectRow(RzListView1);
        row->setText(0, plat::DisplayText(e.Name));
        row->setData(0, kNameRole, QByteArray(e.Name.data(), static_cast<qsizetype>(e.Name.size())));
        row->setText(1, plat::DisplayText(e.Start));
        row->setText(2, plat::DisplayText(e.Folder));
        row->setText(3, plat::DisplayText(e.Text()));
        row->setIcon(0, style()->standardIcon(QStyle::SP_DirIcon));
    }
    RzListView1->setSortingEnabled(true);
    // Returns to order by name even if the user had sorted by another column.
    RzListView1->sortByColumn(0, Qt::AscendingOrder);
    RzListView1SelectItem();
}

// Also called directly after a refill, so the buttons match the list without relying on a
// selection signal.
void Tselprojects::RzListView1SelectItem() {
    const bool selected = !RzListView1->selectedItems().isEmpty();
    Button3->setEnabled(selected);
    DelProjectButton->setEnabled(selected);
}

void Tselprojects::Button3Click() {
    // Accepts with a row selected, so a caller that sees the dialog accepted can read a name from
    // it.
    if (!RzListView1->selectedItems().isEmpty()) accept();
}

void Tselprojects::Button1Click() {
    if (OnHelp) OnHelp(kSelectProjectHelpContext);
}

void Tselprojects::DelProjectButtonClick() {
    // Copied out now, because the row it comes from is destroyed when FormShow rebuilds the list.
    const std::string name = GetSelectedProject();
    if (name.empty()) return;
    if (prompts_.Confirm("Delete Project: " + name + "?", plat::TMsgDlgButtons::mbYesNo) != plat::TModalResult::mrYes)
        return;
    // A negative result counts as failure, and the list is then left as it was.
    if (DeleteProject(name) < 0) {
        prompts_.Error("Error Deleting Project: " + name);
        return;
    }
    // Must come before FormShow, which makes its rows from projects and would otherwise list the
    // entries held before the deletion.
    projects.Reload();
    RzListView1->clearSelection();
    FormShow();
    RzListView1->setFocus();
}

}  // namespace prowl
