// Texts of the update tool's windows: bytes shown as UTF-8 when they are valid UTF-8, else as
// Latin-1, and message boxes over a window.
#pragma once
#include <QString>

#include <string>

#include "platform/prompts.h"

class QWidget;

namespace rivmend {

QString ShowText(const std::string& bytes);
// The bytes of a text the user may have edited: the original bytes when the text still reads
// as they were shown, else the text's UTF-8.
std::string TextBytes(const QString& shown, const std::string& original);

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
