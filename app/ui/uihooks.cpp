#include "app/ui/uihooks.h"

#include "app/mainactions.h"

#include <QDesktopServices>
#include <QFile>
#include <QFileDialog>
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

namespace {
// A filter entry as Qt takes it: the caption with its patterns in brackets, blank-separated
// ("HTML Files (*.htm;*.html)" and "*.htm;*.html" give "HTML Files (*.htm *.html)").
QString QtFilter(const std::string& caption, const std::string& patterns) {
    QString c = QString::fromLatin1(caption.data(), static_cast<qsizetype>(caption.size())).trimmed();
    if (c.endsWith(')') && c.lastIndexOf('(') > 0) c = c.left(c.lastIndexOf('(')).trimmed();
    QString p = QString::fromLatin1(patterns.data(), static_cast<qsizetype>(patterns.size()));
    p.replace(';', ' ');
    return c + " (" + p + ")";
}
}  // namespace

bool UiHooks::SaveFile(QWidget* parent, plat::TFileDialog& dialog) const {
    if (saveFile) return saveFile(dialog);
    QFileDialog dlg(parent, QString::fromUtf8(dialog.Title));
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    dlg.setFileMode(QFileDialog::AnyFile);
    QStringList filters;
    for (const auto& [caption, patterns] : plat::SplitDialogFilter(dialog.Filter)) filters << QtFilter(caption, patterns);
    if (!filters.isEmpty()) {
        dlg.setNameFilters(filters);
        dlg.selectNameFilter(filters.value(dialog.FilterIndex - 1, filters.front()));
    }
    dlg.setDefaultSuffix(QString::fromUtf8(dialog.DefaultExt));
    dlg.setOption(QFileDialog::DontConfirmOverwrite, !dialog.OverwritePrompt);
    if (!dialog.InitialDir.empty()) dlg.setDirectory(QFile::decodeName(dialog.InitialDir.c_str()));
    if (!dialog.FileName.empty()) dlg.selectFile(QFile::decodeName(dialog.FileName.c_str()));
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return false;
    dialog.FileName = plat::WithDefaultExt(QFile::encodeName(dlg.selectedFiles().front()).toStdString(), dialog.DefaultExt);
    return true;
}

}  // namespace prowl
