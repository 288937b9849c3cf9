#include "app/ui/uihooks.h"

#include "app/mainactions.h"

#include <QDesktopServices>
#include <QInputDialog>
#include <QMessageBox>
#include <QUrl>

namespace prowl {

const char* BrandedTitleUtf8() { return "Quenbrook\xC2\xAE Vantrel Utility"; }

void UiHooks::Show(QWidget* parent, MsgKind kind, const std::string& text) const {
    if (message) {
        message(kind, text);
        return;
    }
    QString t = QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
    QString title = QString::fromLatin1(kApplicationTitle);
    switch (kind) {
        case MsgKind::Information: QMessageBox::information(parent, title, t); break;
        case MsgKind::Warning: QMessageBox::warning(parent, title, t); break;
        case MsgKind::Error: QMessageBox::critical(parent, title, t); break;
    }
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
    const QString text = QInputDialog::getText(parent, QString::fromUtf8(caption), QString::fromUtf8(prompt),
                                               QLineEdit::Normal, QString::fromUtf8(value), &ok);
    if (ok) value = text.toUtf8().toStdString();
    return ok;
}

}  // namespace prowl
