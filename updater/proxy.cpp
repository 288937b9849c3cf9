#include "updater/proxy.h"

#include "platform/credentials.h"
#include "platform/registry.h"
#include "updater/updatersettings.h"

#include <exception>
#include <utility>

namespace rivmend {

TSettings::TSettings(plat::Prompts& prompts, THelp help, bool lastPassive)
    : checkpassive(lastPassive), prompts_(prompts), help_(std::move(help)) {}

void TSettings::FormCreate() {
    try {
        plat::TRegistry reg;
        TProxyValues v;
        if (!ReadProxyValues(reg, v)) return;
        Edit1 = v.pxa;
        Edit2 = v.pxu;
        Edit3 = v.pxp;
        checkpassive = v.Passive;
    } catch (const std::exception&) {
        // A registry that cannot be read leaves the fields empty; start-up has reported it.
    }
    passwordEdited_ = false;
}

void TSettings::PasswordEdited(const std::string& text) {
    Edit3 = text;
    passwordEdited_ = true;
}

bool TSettings::BtnAcceptClick() {
    try {
        // The password is prepared first: when the store cannot protect it, nothing is written.
        std::string stored = passwordEdited_ ? plat::EncodePassword(Edit3) : std::string();
        plat::TRegistry reg;
        if (!reg.OpenKey(kUpdaterKey, true)) return true;
        reg.WriteString("pxa", Edit1);
        reg.WriteString("pxu", Edit2);
        if (passwordEdited_) reg.WriteString("pxp", stored);
        reg.WriteString("Passive", checkpassive ? "1" : "0");
        reg.Flush();
        reg.CloseKey();
    } catch (const std::exception& e) {
        prompts_.Error(std::string("The settings could not be saved.\r\n") + e.what());
    }
    return true;
}

void TSettings::BtnHelpClick() { help_.Open(kSettingsHelpContext, prompts_); }

}  // namespace rivmend
