/*
 * Builds the about dialog and answers clicks on its picture and its title with version messages.
 * Plain labels have no click signal, so the dialog installs itself as their event filter and turns
 * mouse releases and double clicks into calls of Image3Click and Label3Click. Both show their text
 * through the hooks given to the constructor.
 */
#include "app/ui/aboutbo.h"

#include "app/ui/categoryicons.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace prowl {

TAboutBox* AboutBox = nullptr;

namespace {
// The picture of the about box: a magnifier over a linked page.
QPixmap AboutPicture() {
    QPixmap pm(64, 64);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.drawPixmap(4, 4, CategoryIcon(0).pixmap(32, 32));
    p.setPen(QPen(QColor(0x30, 0x30, 0x30), 4));
    p.setBrush(QColor(200, 225, 255, 160));
    p.drawEllipse(QPointF(34, 32), 14, 14);
    // The handle starts on the rim of the lens: centre (34, 32) plus about 10 each way (14 times
    // 0.707) gives (44, 42).
    p.drawLine(QPointF(44, 42), QPointF(58, 56));
    return pm;
}
}  // namespace

TAboutBox::TAboutBox(UiHooks hooks, QWidget* parent) : QDialog(parent), hooks_(std::move(hooks)) {
    setObjectName("AboutBox");
    setWindowTitle("About");
    Image3 = new QLabel(this);
    Image3->setObjectName("Image3");
    Image3->setPixmap(AboutPicture());
    Image3->installEventFilter(this);
    Label3 = new QLabel("Vantrel Utility R9", this);
    Label3->setObjectName("Label3");
    Label3->installEventFilter(this);
    QFont f = Label3->font();
    f.setBold(true);
    f.setPointSizeF(f.pointSizeF() * 1.3);
    Label3->setFont(f);
    Button1 = new QPushButton("&Ok", this);
    Button1->setObjectName("Button1");
    Button1->setToolTip("Close Window");
    Button1->setDefault(true);
    // accept ends exec and hides the dialog without deleting it, so the same box can be shown
    // again.
    connect(Button1, &QPushButton::clicked, this, &QDialog::accept);

    auto* top = new QHBoxLayout;
    top->addWidget(Image3);
    top->addWidget(Label3, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(Button1);
    auto* box = new QVBoxLayout(this);
    box->addLayout(top);
    box->addLayout(buttons);
}

void TAboutBox::Image3Click() { hooks_.Show(this, MsgKind::Information, "9.0.0.24"); }

void TAboutBox::Label3Click() {
    // The byte 0xAE is the registered sign in Latin-1; the space after it ends the hex escape.
    hooks_.Show(this, MsgKind::Information, std::string("Quenbrook\xAE Vantrel Utility") + "\r\n" + "Version 9.0.0.24");
}

// Returning true keeps a handled click from the label; other events take the base class's path.
bool TAboutBox::eventFilter(QObject* watched, QEvent* event) {
    bool click = event->type() == QEvent::MouseButtonRelease || event->type() == QEvent::MouseButtonDblClick;
    if (click && watched == Image3) {
        Image3Click();
        return true;
    }
    if (click && watched == Label3) {
        Label3Click();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

}  // namespace prowl
