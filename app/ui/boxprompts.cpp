#include "app/ui/boxprompts.h"

#include "platform/ui/displaytext.h"
#include "app/mainactions.h"

#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QStringList>

namespace prowl {

namespace {
std::string Utf8(const QString& s) { return s.toUtf8().toStdString(); }
}  // namespace

plat::TModalResult TBoxPrompts::MessageDlg(const std::string& text, plat::TMsgDlgType type,
                                           plat::TMsgDlgButtons buttons, int) {
    using B = QMessageBox::StandardButton;
    QMessageBox::StandardButtons set = QMessageBox::Ok;
    switch (buttons) {
        case plat::TMsgDlgButtons::mbOK: set = B::Ok; break;
        case plat::TMsgDlgButtons::mbOKCancel: set = B::Ok | B::Cancel; break;
        case plat::TMsgDlgButtons::mbYesNo: set = B::Yes | B::No; break;
        case plat::TMsgDlgButtons::mbYesNoCancel: set = B::Yes | B::No | B::Cancel; break;
    }
    QMessageBox::Icon icon = QMessageBox::Information;
    switch (type) {
        case plat::TMsgDlgType::mtWarning: icon = QMessageBox::Warning; break;
        case plat::TMsgDlgType::mtError: icon = QMessageBox::Critical; break;
        case plat::TMsgDlgType::mtConfirmation: icon = QMessageBox::Question; break;
        case plat::TMsgDlgType::mtInformation: icon = QMessageBox::Information; break;
    }
    QMessageBox box(icon, QString::fromLatin1(kApplicationTitle), plat::DisplayText(text), set, parent_);
    const int pressed = box.exec();
    switch (pressed) {
        case B::Ok: return plat::TModalResult::mrOk;
        case B::Yes: return plat::TModalResult::mrYes;
        case B::No: return plat::TModalResult::mrNo;
        case B::Cancel: return plat::TModalResult::mrCancel;
        default: break;
    }
    // Closed without a button.
    if (set & B::Cancel) return plat::TModalResult::mrCancel;
    if (set & B::No) return plat::TModalResult::mrNo;
    return plat::TModalResult::mrOk;
}

bool TBoxPrompts::InputQuery(const std::string& caption, const std::string& prompt, std::string& value) {
    bool ok = false;
    QString text = QInputDialog::getText(parent_, plat::DisplayText(caption), plat::DisplayText(prompt), QLineEdit::Normal,
                                         plat::DisplayText(value), &ok);
    if (ok) value = plat::TextBytes(text, value);
    return ok;
}

bool TBoxPrompts::OpenFileDialog(plat::TFileDialog& dialog) { return FileDialog(dialog, false); }
bool TBoxPrompts::SaveFileDialog(plat::TFileDialog& dialog) { return FileDialog(dialog, true); }

bool TBoxPrompts::FileDialog(plat::TFileDialog& dialog, bool save) {
    QStringList filters;
    for (const auto& [caption, patterns] : plat::SplitDialogFilter(dialog.Filter))
        filters << plat::DisplayText(plat::DialogFilterEntry(caption, patterns));
    QFileDialog d(parent_, plat::DisplayText(dialog.Title), plat::DisplayText(dialog.InitialDir));
    d.setNameFilters(filters);
    if (dialog.FilterIndex >= 1 && dialog.FilterIndex <= filters.size())
        d.selectNameFilter(filters[dialog.FilterIndex - 1]);
    d.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    d.setFileMode(save ? QFileDialog::AnyFile : dialog.FileMustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    if (!dialog.OverwritePrompt) d.setOption(QFileDialog::DontConfirmOverwrite);
    if (!dialog.DefaultExt.empty()) d.setDefaultSuffix(plat::DisplayText(dialog.DefaultExt));
    if (!dialog.FileName.empty()) d.selectFile(plat::DisplayText(dialog.FileName));
    if (d.exec() != QDialog::Accepted || d.selectedFiles().isEmpty()) return false;
    dialog.FileName = plat::WithDefaultExt(Utf8(d.selectedFiles().front()), dialog.DefaultExt);
    return true;
}

}  // namespace prowl
