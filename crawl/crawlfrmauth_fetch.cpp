// Get Form: the download of the login page and what follows it.
#include "crawl/crawlfrmauth.h"
#include "crawl/crawlerdm.h"

#include "crawl/parseutils.h"
#include "crawl/tagscan.h"
#include "platform/apppaths.h"
#include "platform/strings.h"
#include "platform/url.h"

#include <filesystem>
#include <system_error>

namespace prowl {

namespace {

// The busy cursor for the length of a download, restored however it ends.
class BusyScope {
public:
    explicit BusyScope(const std::function<void(bool)>& hook) : hook_(hook) {
        if (hook_) hook_(true);
    }
    ~BusyScope() {
        if (hook_) hook_(false);
    }

private:
    // Held by reference, so the function object must outlive the scope; FetchPage passes the
    // OnBusy member.
    const std::function<void(bool)>& hook_;
};

// The extracted block is thrown away. Only pos matters: it starts at 0 and counts as a hit when
// ExtractBetween leaves it above 0.
bool HasFormBlock(const std::string& text, const char* open, const char* close) {
    std::string block;
    int pos = 0;
    ExtractBetween(text, open, close, block, false, true, pos);
    return pos > 0;
}

}  // namespace

bool Tcrawlfrmauth::FetchPage() {
    if (plat::Trim(pageUrl_).empty()) throw EFormAuthError("The URL for the page is blank.");
    if (!plat::StartsText("http://", pageUrl_) && !plat::StartsText("https://", pageUrl_))
        throw EFormAuthError("Invalid URL Scheme for use with this feature.");

    BusyScope busy(OnBusy);
    try {
        const std::string folder = plat::AppPath(appFolder_, "~tmp\\");
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
        if (ec) throw EFormAuthError("Cannot create the folder " + folder + ": " + ec.message());
        TempFile = folder + "~ostfrmau.tmp";
        if (std::filesystem::exists(std::filesystem::symlink_status(TempFile, ec))) {
            std::filesystem::remove(TempFile, ec);
            if (ec) TempFile = UniqueFileName(TempFile);
        }

        HTTPS.SetURL(pageUrl_);
        HTTPS.LocalFile = TempFile;
        HTTPS.MaxBodyBytes = kMaxPageBytes;   // no download to a file without a cap
        HTTPS.User = plat::Trim(webUser_);
        HTTPS.Password = plat::Trim(webPassword_);
        // The web credentials belong to the page's own site and go nowhere else.
        plat::TUrlParts site;
        HTTPS.AuthSite = plat::ParseUrl(pageUrl_, site)
                             ? site.Scheme + "://" + site.Server + ":" + plat::IntToStr(site.Port)
                             : std::string();
        const bool proxy = !ProxyServer.empty();
        HTTPS.ProxyServer = proxy ? ProxyServer : "";
        HTTPS.ProxyUser = proxy ? ProxyUser : "";
        HTTPS.ProxyPassword = proxy ? ProxyPassword : "";
        HTTPS.SecurityFlags = SecurityFlags;
        HTTPS.SetAction(plat::ickhttpsGet);
        // An error page is no login page: the download failed, and its status says why.
        if (HTTPS.StatusCode() >= 400) throw EFormAuthError(HTTPS.StatusLine());

        if (!plat::FileExists(TempFile)) return false;
        if (!LoadFileToList(TempFile, PageLines)) throw EFormAuthError("Error Loading Temp File: " + TempFile);

        std::string text;
        BlankComments(plat::Trim(PageLines.Text()), text);
        BlankScripts(text);
        text = plat::Trim(text);
        if (HasFormBlock(text, "<form", "</form") || HasFormBlock(text, "<cfform", "</cfform")) return true;
        prompts_.Warning("The page contains no forms. The page must contain at least one FORM element to use this feature.");
        return false;
    } catch (const std::exception& e) {
        prompts_.Warning(std::string("Error Getting Form Authentication Page") + "\n" + e.what());
        PageLines.Clear();
        return false;
    }
}

void Tcrawlfrmauth::Button4Click() {
    if (!FetchPage()) return;
    PageText.clear();
    // CR LF goes between lines and not after the last one: lines "a" and "b" give "a", CR LF, "b".
    // FindForms gets this same text, so its positions count the line ends.
    for (int i = 0; i < PageLines.Count(); ++i) {
        if (i > 0) PageText += "\r\n";
        PageText += PageLines[i];
    }
    if (!FindForms(PageText)) return;
    if (FormList.size() > 1) {
        int chosen = SelectForm ? SelectForm(PickerRows()) : -1;
        if (chosen >= 0) ChooseForm(chosen);
    }
    // This comes before FillFieldGrid because the grid is filled from the FormBlock made here.
    TakeChosenForm();
    FillFieldGrid();
}

}  // namespace prowl
