#include "app/ui/uihooks.h"

#include "app/mainactions.h"
#include "app/ui/boxprompts.h"

#include "platform/ui/displaytext.h"

#include <QDesktopServices>
#include <QGuiApplication>
#include <QInputDialog>
#include <QMessageBox>
#include <QScreen>
#include <QUrl>

#include <algorithm>

namespace prowl {

// The two escaped bytes are the UTF-8 form of the registered sign, so callers must decode the text
// as UTF-8, not Latin-1.
const char* BrandedTitleUtf8() { return "Quenbrook\xC2\xAE Vantrel Utility"; }

void UiHooks::Show(QWidget* parent, MsgKind kind, const std::string& text) const {
    if (message) {
        message(kind, text);
        return;
    }
    QString t = plat::DisplayText(text);
    QString title = QString::fromLatin1(kApplicationTitle);
    switch (kind) {
        case MsgKind::Information: QMessageBox::information(parent, title, t); break;
        case MsgKind::Warning: QMessageBox::warning(parent, title, t); break;
        case MsgKind::Error: QMessageBox::critical(parent, title, t); break;
    }
}

QRect BoundsOnScreen(int left, int top, int width, int height, const QList<QRect>& availableAreas) {
    // In 64 bits: the far corner of stored bounds may lie beyond what an int holds.
    const int64_t l = left, t = top, w = std::max(width, 1), h = std::max(height, 1);
    QRect area;
    int64_t best = -1;
    for (const QRect& a : availableAreas) {
        const int64_t cw = std::min<int64_t>(l + w, int64_t(a.left()) + a.width()) - std::max<int64_t>(l, a.left());
        const int64_t ch = std::min<int64_t>(t + h, int64_t(a.top()) + a.height()) - std::max<int64_t>(t, a.top());
        const int64_t size = cw > 0 && ch > 0 ? cw * ch : 0;
        if (size > best) {
            best = size;
            area = a;
        }
    }
    if (best < 0) {
        constexpr int64_t kFar = 1 << 24;
        return QRect(int(std::clamp<int64_t>(l, -kFar, kFar)), int(std::clamp<int64_t>(t, -kFar, kFar)),
                     int(std::min<int64_t>(w, kFar)), int(std::min<int64_t>(h, kFar)));
    }
    const int64_t rw = std::min<int64_t>(w, area.width()), rh = std::min<int64_t>(h, area.height());
    const int64_t rl = std::clamp<int64_t>(l, area.left(), int64_t(area.left()) + area.width() - rw);
    const int64_t rt = std::clamp<int64_t>(t, area.top(), int64_t(area.top()) + area.height() - rh);
    return QRect(int(rl), int(rt), int(rw), int(rh));
}

QRect BoundsOnScreen(int left, int top, int width, int height) {
    QList<QRect> areas;
    QScreen* primary = QGuiApplication::primaryScreen();
    if (primary) areas.append(primary->availableGeometry());
    for (QScreen* screen : QGuiApplication::screens())
        if (screen != primary) areas.append(screen->availableGeometry());
    return BoundsOnScreen(left, top, width, height, areas);
}

bool UiHooks::Open(const std::string& url) const {
    if (openUrl) return openUrl(url);
    // QDesktopServices hands the URL to the desktop's opener as one argument, never to a shell.
    return QDesktopServices::openUrl(QUrl(QString::fromUtf8(url.data(), static_cast<qsizetype>(url.size())),
                                          QUrl::StrictMode));
}

bool UiHooks::Ask(QWidget* parent, const std::string& caption, const std::string& prompt, std::string& value) const {
    if (inputQuery) return inputQuery(caption, prompt, value);
    bool ok = false;
    const QString text = QInputDialog::getText(parent, plat::DisplayText(caption), plat::DisplayText(prompt),
                                               QLineEdit::Normal, plat::DisplayText(value), &ok);
    if (ok) value = plat::TextBytes(text, value);
    return ok;
}

bool UiHooks::SaveFile(QWidget* parent, plat::TFileDialog& dialog) const {
    if (saveFile) return saveFile(dialog);
    return TBoxPrompts(parent).SaveFileDialog(dialog);
}

bool UiHooks::OpenFile(QWidget* parent, plat::TFileDialog& dialog) const {
    if (openFile) return openFile(dialog);
    return TBoxPrompts(parent).OpenFileDialog(dialog);
}

}  // namespace prowl
