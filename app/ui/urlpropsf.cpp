#include "app/ui/urlpropsf.h"

#include "app/mainactions.h"
#include "app/urlprops.h"
#include "platform/strings.h"
#include "platform/ui/displaytext.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace prowl {

namespace {

QLineEdit* ReadOnlyField(QWidget* parent, const char* name) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setReadOnly(true);
    return e;
}

void Show(QLineEdit* field, const std::string& text) {
    field->setText(plat::DisplayText(plat::Trim(text)));
    field->setCursorPosition(0);
}

constexpr int kUrlRole = Qt::UserRole;   // the bytes of a listed URL

QTreeWidget* LinkList(QWidget* parent, const char* name) {
    auto* l = new QTreeWidget(parent);
    l->setObjectName(name);
    l->setColumnCount(1);
    l->setHeaderLabels({"Linking URLs"});
    l->setRootIsDecorated(false);
    l->setUniformRowHeights(true);
    l->setSelectionMode(QAbstractItemView::SingleSelection);
    return l;
}

}  // namespace

Turlprops::Turlprops(UiHooks hooks, std::string helpFile, QWidget* parent)
    : QDialog(parent), hooks_(std::move(hooks)), helpFile_(std::move(helpFile)) {
    setObjectName("urlprops");
    setWindowTitle("URL Properties");
    setModal(true);
    auto* outer = new QVBoxLayout(this);
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName("PageControl1");
    outer->addWidget(PageControl1);

    // General
    auto* general = new QWidget(PageControl1);
    auto* g = new QGridLayout(general);
    URLEdit = ReadOnlyField(general, "URLEdit");
    AnnotEdit = ReadOnlyField(general, "AnnotEdit");
    ContentTypeEdit = ReadOnlyField(general, "ContentTypeEdit");
    SizeEdit = ReadOnlyField(general, "SizeEdit");
    LastModEdit = ReadOnlyField(general, "LastModEdit");
    StatusEdit = ReadOnlyField(general, "StatusEdit");
    int row = 0;
    for (auto [caption, field] : {std::pair<const char*, QLineEdit*>{"URL:", URLEdit}, {"Description:", AnnotEdit},
                                  {"Content-Type:", ContentTypeEdit}, {"Size:", SizeEdit},
                                  {"Last Modified:", LastModEdit}, {"Access Status:", StatusEdit}}) {
        g->addWidget(new QLabel(caption, general), row, 0);
        g->addWidget(field, row++, 1);
    }
    auto* details = new QGroupBox(" URL Details ", general);
    auto* d = new QGridLayout(details);
    ProtocolEdit = ReadOnlyField(details, "ProtocolEdit");
    HostEdit = ReadOnlyField(details, "HostEdit");
    PathEdit = ReadOnlyField(details, "PathEdit");
    FileNameEdit = ReadOnlyField(details, "FileNameEdit");
    PathLabel = new QLabel("Path:", details);
    PathLabel->setObjectName("PathLabel");
    FileNameLabel = new QLabel("File Name:", details);
    FileNameLabel->setObjectName("FileNameLabel");
    d->addWidget(new QLabel("Protocol:", details), 0, 0);
    d->addWidget(ProtocolEdit, 0, 1);
    d->addWidget(new QLabel("Host Name:", details), 1, 0);
    d->addWidget(HostEdit, 1, 1);
    d->addWidget(PathLabel, 2, 0);
    d->addWidget(PathEdit, 2, 1);
    d->addWidget(FileNameLabel, 3, 0);
    d->addWidget(FileNameEdit, 3, 1);
    g->addWidget(details, row, 0, 1, 2);
    g->setRowStretch(row + 1, 1);
    PageControl1->addTab(general, "General");

    // Download Time
    auto* download = new QWidget(PageControl1);
    auto* dl = new QVBoxLayout(download);
    auto* speeds = new QGroupBox(" Approximate Time to Download per Modem Speed ", download);
    auto* sg = new QGridLayout(speeds);
    sg->addWidget(new QLabel("Modem Speed", speeds), 0, 0);
    sg->addWidget(new QLabel("Download Time", speeds), 0, 1);
    for (size_t i = 0; i < kLineSpeeds.size(); ++i) {
        DownloadTimeEdits[i] = ReadOnlyField(speeds, kLineSpeeds[i].field);
        sg->addWidget(new QLabel(kLineSpeeds[i].caption, speeds), static_cast<int>(i) + 1, 0);
        sg->addWidget(DownloadTimeEdits[i], static_cast<int>(i) + 1, 1);
    }
    dl->addWidget(speeds);
    dl->addStretch(1);
    PageControl1->addTab(download, "Download Time");

    // Incoming and Outgoing Links
    auto* links = new QWidget(PageControl1);
    auto* ll = new QVBoxLayout(links);
    auto linkGroup = [&](const char* title, QTreeWidget*& list, const char* listName, const char* countCaption,
                         QLineEdit*& count, const char* countName) {
        auto* box = new QGroupBox(title, links);
        auto* bl = new QGridLayout(box);
        list = LinkList(box, listName);
        count = ReadOnlyField(box, countName);
        bl->addWidget(list, 0, 0, 1, 2);
        bl->addWidget(new QLabel(countCaption, box), 1, 0, Qt::AlignRight);
        bl->addWidget(count, 1, 1);
        bl->setColumnStretch(0, 1);
        ll->addWidget(box, 1);
        list->installEventFilter(this);
    };
    linkGroup(" URLs that link to this Resource ", lvIncoming, "lvIncoming", "Number of Incoming Links:", NumInLinkEdit,
              "NumInLinkEdit");
    linkGroup(" URLs that are linked to by this Resource ", lvOutGoing, "lvOutGoing", "Number of Outgoing Links:",
              NumOutLinkEdit, "NumOutLinkEdit");
    PageControl1->addTab(links, "Incoming and Outgoing Links");

    auto* buttons = new QHBoxLayout;
    Button1 = new QPushButton("&Open URL", this);
    Button1->setObjectName("Button1");
    Button1->setToolTip("Open URL of Interest");
    Button3 = new QPushButton("&Help", this);
    Button3->setObjectName("Button3");
    Button3->setToolTip("Help with URL Properties");
    Button2 = new QPushButton("&Close", this);
    Button2->setObjectName("Button2");
    Button2->setToolTip("Close the URL Properties");
    buttons->addStretch(1);
    for (QPushButton* b : {Button1, Button3, Button2}) {
        b->setAutoDefault(false);   // Enter in a list opens its URL, not a button's command
        buttons->addWidget(b);
    }
    outer->addLayout(buttons);
    openurl = new QLabel(this);
    openurl->setObjectName("openurl");
    openurl->setVisible(false);

    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(Button3, &QPushButton::clicked, this, [this] { Button3Click(); });
    connect(Button2, &QPushButton::clicked, this, &QDialog::accept);
    connect(PageControl1, &QTabWidget::currentChanged, this, [this] { PageControl1Change(); });
    resize(480, 420);
    FormCreate();
}

Turlprops::~Turlprops() { FormDestroy(); }

void Turlprops::FormCreate() {
    incomingUrls.clear();
    outgoingUrls.clear();
    PageControl1->setCurrentIndex(0);
}

void Turlprops::FormDestroy() {
    if (destroyed_) return;
    destroyed_ = true;
    incomingUrls.clear();
    outgoingUrls.clear();
}

void Turlprops::SetUrl(const std::string& text) {
    url_ = plat::Trim(text);
    Show(URLEdit, url_);
}
void Turlprops::SetDescription(const std::string& text) { Show(AnnotEdit, text); }
void Turlprops::SetStatus(const std::string& text) { Show(StatusEdit, text); }
void Turlprops::SetContentType(const std::string& text) { Show(ContentTypeEdit, text); }
void Turlprops::SetLastModified(const std::string& text) { Show(LastModEdit, text); }
void Turlprops::SetIncomingCount(const std::string& text) { Show(NumInLinkEdit, text); }
void Turlprops::SetOutgoingCount(const std::string& text) { Show(NumOutLinkEdit, text); }
void Turlprops::SetProtocol(const std::string& text) { Show(ProtocolEdit, text); }
void Turlprops::SetHostName(const std::string& text) { Show(HostEdit, text); }
void Turlprops::SetPath(const std::string& text) { Show(PathEdit, text); }
void Turlprops::SetFileName(const std::string& text) { Show(FileNameEdit, text); }

void Turlprops::SetSize(const std::string& text) {
    Show(SizeEdit, text);
    const auto times = DownloadTimes(text);
    for (size_t i = 0; i < times.size(); ++i) DownloadTimeEdits[i]->setText(QString::fromLatin1(times[i]));
}

void Turlprops::SetLinkType(const std::string& kind) {
    const bool mail = plat::LowerCase(kind) == "mail";
    PathLabel->setText(mail ? "Address:" : "Path:");
    FileNameLabel->setVisible(!mail);
    FileNameEdit->setVisible(!mail);
}

void Turlprops::Fill(const TUrlPropsData& data) {
    SetUrl(data.url);
    SetDescription(data.description);
    SetStatus(data.status);
    SetContentType(data.contentType);
    SetSize(data.size);
    SetLastModified(data.lastModified);
    SetIncomingCount(data.incomingCount);
    SetOutgoingCount(data.outgoingCount);
    SetProtocol(data.protocol);
    SetLinkType(data.linkType);
    SetHostName(data.host);
    SetPath(data.path);
    SetFileName(data.fileName);
    incomingUrls = data.incomingUrls;
    outgoingUrls = data.outgoingUrls;
}

void Turlprops::FillList(QTreeWidget* list, const std::vector<std::string>& urls) {
    list->setUpdatesEnabled(false);
    list->clear();
    QList<QTreeWidgetItem*> items;
    items.reserve(static_cast<qsizetype>(urls.size()));
    for (const std::string& url : urls) {
        const std::string t = plat::Trim(url);
        if (t.empty()) continue;
        auto* item = new QTreeWidgetItem({plat::DisplayText(t)});
        item->setData(0, kUrlRole, QByteArray(t.data(), static_cast<qsizetype>(t.size())));
        items.push_back(item);
    }
    list->addTopLevelItems(items);
    if (!items.isEmpty()) list->setCurrentItem(items.front());
    list->setUpdatesEnabled(true);
}

void Turlprops::FormShow() {
    FillList(lvIncoming, incomingUrls);
    FillList(lvOutGoing, outgoingUrls);
}

void Turlprops::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (QScreen* screen = QGuiApplication::primaryScreen()) move(screen->availableGeometry().center() - rect().center());
    FormShow();
}

void Turlprops::OpenCrawledUrl(const std::string& url) {
    if (url.empty()) return;
    if (!MayOpenCrawledUrl(url)) {
        hooks_.Show(this, MsgKind::Error, kUrlNotOpened + url);
        return;
    }
    openurl->setText(plat::DisplayText(url));
    if (!hooks_.Open(plat::Trim(url))) hooks_.Show(this, MsgKind::Error, "Unable to open " + url);
}

void Turlprops::Button1Click() { OpenCrawledUrl(url_); }

void Turlprops::Button3Click() {
    static const int contexts[3] = {hcUrlPropsGeneral, hcUrlPropsDownload, hcUrlPropsLinks};
    const int page = PageControl1->currentIndex();
    const int context = (page >= 0 && page < 3) ? contexts[page] : hcUrlProps;
    if (!plat::FileExists(helpFile_) || !hooks_.Open(HelpUrl(helpFile_, context)))
        hooks_.Show(this, MsgKind::Error, "Unable to open " + helpFile_);
}

namespace {
std::string SelectedUrl(QTreeWidget* list) {
    const QTreeWidgetItem* item = list->currentItem();
    if (!item || !item->isSelected()) return {};
    return item->data(0, kUrlRole).toByteArray().toStdString();
}
}  // namespace

void Turlprops::lvIncomingKeyPress() { OpenCrawledUrl(SelectedUrl(lvIncoming)); }
void Turlprops::lvOutGoingKeyPress() { OpenCrawledUrl(SelectedUrl(lvOutGoing)); }

void Turlprops::PageControl1Change() { Button1->setEnabled(PageControl1->currentIndex() != 2); }

bool Turlprops::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // The key is swallowed: it neither reaches the list nor closes the dialog.
            if (watched == lvIncoming) lvIncomingKeyPress();
            else if (watched == lvOutGoing) lvOutGoingKeyPress();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

}  // namespace prowl
