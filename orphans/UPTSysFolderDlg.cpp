#include "orphans/UPTSysFolderDlg.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace prowl {

namespace {

std::string EnvOr(const char* name, const std::string& fallback) {
    const char* v = std::getenv(name);
    return v && *v ? std::string(v) : fallback;
}

std::string Home() { return EnvOr("HOME", "/"); }

bool IsFolder(const std::string& path) {
    std::error_code ec;
    return !path.empty() && std::filesystem::is_directory(path, ec);
}

}  // namespace

std::optional<std::string> SpecialFolderPath(TCSIDL domain) {
    switch (domain) {
        case csidlDesktop:
        case csidlDrives: return std::string("/");
        case csidlPersonal: return Home();
        case csidlDesktopDirectory: return EnvOr("XDG_DESKTOP_DIR", Home() + "/Desktop");
        case csidlAppData: return EnvOr("XDG_CONFIG_HOME", Home() + "/.config");
        case csidlTemplates: return EnvOr("XDG_TEMPLATES_DIR", Home() + "/Templates");
        default: return std::nullopt;
    }
}

TPTSysFolderDlg::TPTSysFolderDlg(std::string name) : Name(std::move(name)) {}

void TPTSysFolderDlg::SetOkEnabled(bool enabled) {
    if (!executing_ || !DialogWindow)
        throw EFolderDlgError(Name + ": SetOkEnabled assignment only valid during Execute");
    DialogWindow->EnableOk(enabled);
}

void TPTSysFolderDlg::SetStatusText(const std::string& text) {
    if (!executing_ || !DialogWindow)
        throw EFolderDlgError(Name + ": Status text assignment only valid during Execute");
    DialogWindow->SetStatusText(text);
}

bool TPTSysFolderDlg::Execute() {
    if (executing_) throw EFolderDlgError(Name + ": Execute already called.");
    const std::optional<std::string> root = SpecialFolderPath(Domain);
    if (!root || !IsFolder(*root) || !RunDialog) return false;
    executing_ = true;
    struct Reset {
        TPTSysFolderDlg& d;
        ~Reset() {
            d.executing_ = false;
            d.DialogWindow = nullptr;
        }
    } reset{*this};
    std::optional<std::string> chosen = RunDialog(*this, *root);
    Selection = std::move(chosen);
    return Selection.has_value();
}

std::string TPTSysFolderDlg::GetFolder() const {
    std::string path = Selection ? *Selection : SpecialFolderPath(Domain).value_or("/");
    if (path.empty()) return "";
    if (path.back() != '/') path += '/';
    return path;
}

void TPTSysFolderDlg::SetFolder(const std::string& path) {
    if (!IsFolder(path)) return;
    std::error_code ec;
    std::filesystem::path p = std::filesystem::absolute(path, ec);
    if (ec) return;
    std::string s = p.lexically_normal().string();
    if (s.size() > 1 && s.back() == '/') s.pop_back();
    Selection = s;
}

void TPTSysFolderDlg::DoInitialized(Window* window) {
    DialogWindow = window;
    if (OnInitialized) OnInitialized(*this, window);
    if (Selection && window) window->SetSelection(*Selection);
}

void TPTSysFolderDlg::DoSelChanged(Window* window, const std::string& folder) {
    DialogWindow = window;
    Selection = folder;
    if (OnSelChanged) OnSelChanged(*this, window, *Selection);
}

}  // namespace prowl
