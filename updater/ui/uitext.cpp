#include "updater/ui/uitext.h"

#include "platform/ui/displaytext.h"
#include "updater/mainupdate.h"

#include <QDesktopServices>
#include <QMessageBox>
#include <QUrl>

namespace rivmend {

QString ShowText(const std::string& bytes) {
    QString text = plat::DisplayText(bytes);
    // The core writes line breaks as CR LF.
    return text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
}

plat::TModalResult BoxPrompts::MessageDlg(const std::string& text, plat::TMsgDlgType type,
                                          plat::TMsgDlgButtons buttons, int) {
    using B = QMessageBox::StandardButton;
    QMessageBox::Icon icon = QMessageBox::Information;
    switch (type) {
        case plat::TMsgDlgType::mtWarning: icon = QMessageBox::Warning; break;
        case plat::TMsgDlgType::mtError: icon = QMessageBox::Critical; break;
        case plat::TMsgDlgType::mtConfirmation: icon = QMessageBox::Question; break;
        case plat::TMsgDlgType::mtInformation: break;
    }
    QMessageBox::StandardButtons set = B::Ok;
    switch (buttons) {
        case plat::TMsgDlgButtons::mbOK: break;
        case plat::TMsgDlgButtons::mbOKCancel: set = B::Ok | B::Cancel; break;
        case plat::TMsgDlgButtons::mbYesNo: set = B::Yes | B::No; break;
        case plat::TMsgDlgButtons::mbYesNoCancel: set = B::Yes | B::No | B::Cancel; break;
    }
    QMessageBox box(icon, QString::fromLatin1(kWizardTitle), ShowText(text), set, parent_);
    switch (box.exec()) {
        case B::Ok: return plat::TModalResult::mrOk;
        case B::Yes: return plat::TModalResult::mrYes;
        case B::No: return plat::TModalResult::mrNo;
        case B::Cancel: return plat::TModalResult::mrCancel;
        default: break;
    }
    // Closed without a button: Cancel, else No, else OK.
    if (set & B::Cancel) return plat::TModalResult::mrCancel;
    if (set & B::No) return plat::TModalResult::mrNo;
    return plat::TModalResult::mrOk;
}

bool OpenHelpPage(const std::string& file, int context) {
    QUrl url = QUrl::fromLocalFile(QString::fromLocal8Bit(file.data(), static_cast<qsizetype>(file.size())));
    url.setFragment(QStringLiteral("ctx-%1").arg(context));
    // The desktop's opener gets the URL as one argument, never through a shell.
    return QDesktopServices::openUrl(url);
}

}  // namespace rivmend
