// The proxy settings dialog's rules: which values it shows and what OK stores.
#pragma once
#include <string>

#include "platform/prompts.h"
#include "updater/help.h"

namespace rivmend {

inline constexpr int kSettingsHelpContext = 2;

class TSettings {
public:
    // lastPassive: the passive flag as this run last knew it, shown when the key does not open.
    TSettings(plat::Prompts& prompts, THelp help, bool lastPassive);

    // The dialog's fields.
    std::string Edit1;  // proxy server address (pxa)
    std::string Edit2;  // proxy user (pxu)
    std::string Edit3;  // proxy password in plain text (pxp)
    bool checkpassive = false;

    // Fills the fields from the registry.
    void FormCreate();
    // The user typed in the password field: only then does OK store a new password, so a
    // stored password is kept as it is when the dialog is confirmed without touching it.
    void PasswordEdited(const std::string& text);
    bool PasswordWasEdited() const { return passwordEdited_; }
    // Stores the fields (texts as typed) and answers true: the dialog closes in any case. A
    // failure to store is shown as an error and stores nothing.
    bool BtnAcceptClick();
    void BtnHelpClick();

private:
    plat::Prompts& prompts_;
    THelp help_;
    bool passwordEdited_ = false;
};

}  // namespace rivmend
