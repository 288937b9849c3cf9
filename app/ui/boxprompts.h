// The program's questions and boxes as Qt dialogs over a parent window: message boxes with
// their buttons, the input box and the open and save dialogs.
#pragma once
#include "platform/prompts.h"

class QWidget;

namespace prowl {

class TBoxPrompts : public plat::Prompts {
public:
    explicit TBoxPrompts(QWidget* parent) : parent_(parent) {}
    plat::TModalResult MessageDlg(const std::string& text, plat::TMsgDlgType type, plat::TMsgDlgButtons buttons,
                                  int helpContext = 0) override;
    bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value) override;
    bool OpenFileDialog(plat::TFileDialog& dialog) override;
    bool SaveFileDialog(plat::TFileDialog& dialog) override;

private:
    bool FileDialog(plat::TFileDialog& dialog, bool save);
    QWidget* parent_;
};

}  // namespace prowl
