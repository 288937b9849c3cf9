// Texts of the update tool's windows, and message boxes over a window.
#pragma once
#include <QString>

#include <string>

#include "platform/prompts.h"

class QWidget;

namespace rivmend {

// The window text of stored bytes (the one display rule of platform/ui/displaytext.h), with the
// core's CR LF line breaks as plain breaks.
QString ShowText(const std::string& bytes);

// Message boxes over a window, captioned with the tool's title. Input boxes and file dialogs
// are not used by the tool and answer Cancel.
class BoxPrompts : public plat::Prompts {
public:
    explicit BoxPrompts(QWidget* parent) : parent_(parent) {}
    plat::TModalResult MessageDlg(const std::string& text, plat::TMsgDlgType type, plat::TMsgDlgButtons buttons,
                                  int helpContext = 0) override;
    bool InputQuery(const std::string&, const std::string&, std::string&) override { return false; }
    bool OpenFileDialog(plat::TFileDialog&) override { return false; }
    bool SaveFileDialog(plat::TFileDialog&) override { return false; }

private:
    QWidget* parent_;
};

// Opens the help page at a context ("#ctx-2") with the desktop's default program.
bool OpenHelpPage(const std::string& file, int context);

}  // namespace rivmend
