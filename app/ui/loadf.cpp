/*
 * Shows a small frameless notice that stays on top, with one label filling it; the text can be
 * changed while a command holds up the window's events.
 */
#include "app/ui/loadf.h"

#include "platform/ui/displaytext.h"

#include <QLabel>
#include <QVBoxLayout>

namespace prowl {

Tloadform::Tloadform(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    setObjectName("loadform");
    setFixedSize(297, 88);
    setCursor(Qt::WaitCursor);
    Panel1 = new QLabel("Loading...please wait", this);
    Panel1->setObjectName("Panel1");
    Panel1->setAlignment(Qt::AlignCenter);
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Panel1->setLineWidth(2);
    Panel1->setCursor(Qt::WaitCursor);
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(5, 5, 5, 5);
    box->addWidget(Panel1);
}

void Tloadform::SetMessage(const std::string& text) {
    QString t = plat::DisplayText(text);
    Panel1->setText(t);
    Panel1->setToolTip(t);
    // repaint() draws at once; setText alone would wait for the event loop, which a running
    // command holds up.
    Panel1->repaint();
}

}  // namespace prowl
