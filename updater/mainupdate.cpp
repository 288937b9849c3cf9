#include "updater/mainupdate.h"

#include "platform/registry.h"
#include "platform/strings.h"

#include <algorithm>
#include <exception>
#include <utility>

namespace rivmend {

namespace {
constexpr const char* kUpdatesAvailable =
    "Updates are available. Select the products you wish to download.\r\nSelect the Next button to start downloading.";
constexpr const char* kNoUpdates = "There are no updates available at this time.  Select Cancel to exit.";
constexpr const char* kDownloadHeading = "Download your updates.";

void Set(TControlState& c, const char* caption, const char* hint = "") {
    c.Caption = caption;
    c.Hint = hint;
}
}  // namespace

TForm1::TForm1(TForm1Options options) : options_(std::move(options)) {
    if (!options_.steps) {
        ownSteps_ = std::make_unique<TStepsNotAvailable>();
        options_.steps = ownSteps_.get();
    }
    help_.File = HelpFileIn(options_.programFolder);
    help_.OpenAt = options_.openHelp;
    TWizardDisplay& d = Display;
    Set(d.LabelWelcome, "Welcome to Quenbrook Tidewaller");
    Set(d.btnBack, "<< &Back", "Go back to the previous screen");
    Set(d.btnNext, "&Next >>", "Proceed to the next screen");
    Set(d.btnCancel, "&Cancel", "Cancel the operation and close the program.");
    Set(d.btnHelp, "&Help", "Get Help on this program.");
    Set(d.BtnSettings, "Confi&gure...");
    Set(d.btnStop1, "&Stop", "Stop checking for updates");
    Set(d.btnSelectAll, "Select &All");
    Set(d.btnSelectNone, "Select N&one");
    Set(d.btnStop2, "&Stop", "Stop downloading");
    Set(d.Button2, "Select &All");
    Set(d.Button1, "Select N&one");
    // Cancel waits for the first Next; the Stop buttons for a step to stop.
    d.btnCancel.Enabled = false;
    d.btnStop1.Enabled = false;
    d.btnStop2.Enabled = false;
    d.btnBack.Enabled = false;
}

void TForm1::ReadProxy() {
    plat::TRegistry reg;
    ReadProxyValues(reg, proxy_);
}

TUpdateServer TForm1::Server() const {
    try {
        plat::TRegistry reg;
        return ReadUpdateServer(reg);
    } catch (const std::exception&) {
        return TUpdateServer{kDefaultServerHost, kDefaultServerUser, kDefaultServerPassword};
    }
}

void TForm1::FormCreate(bool programStart, const std::vector<std::string>& args) {
    // A registry file that cannot be read is told once; the list then stays empty.
    std::string registryError;
    try {
        ReadProxy();
    } catch (const std::exception& e) {
        registryError = e.what();
    }
    std::vector<TProductKey> keys;
    if (registryError.empty()) {
        plat::TRegistry reg;
        keys = ReadProductKeys(reg, [&](const std::string& text) { registryError = text; });
    }
    try {
        WriteRegVersionInfo(options_.workingFolder, keys);
    } catch (const std::exception&) {
        // Nothing reads the file; a folder that takes no file costs the user nothing.
    }
    if (!registryError.empty()) prompts().Error(registryError);

    produpd.clear();
    for (const TProductKey& k : keys) {
        ProductEntry row;
        row.Caption = k.Name;
        row[ProductEntry::siInstalled] = k.InstalledVersion();
        row[ProductEntry::siFolder] = k.f;
        row[ProductEntry::siVersionFile] = k.p;
        row[ProductEntry::siInstaller] = k.fn;
        row[ProductEntry::siProductCode] = k.productcode;
        produpd.push_back(std::move(row));
    }
    ++listRevision_;
    DeleteRows([](const ProductEntry& r) { return r[ProductEntry::siInstalled] == kNotInstalled; });
    SetAllChecked(true);

    if (!programStart) return;
    try {
        // The switch asks for one check: a second "/s" must not run Next on the download page.
        for (const std::string& arg : args) {
            if (plat::Trim(arg) != "/s") continue;
            SilentMode = true;
            Display.Hidden = true;
            btnNextClick();
            break;
        }
    } catch (const std::exception&) {
    }
    Display.Hidden = false;
}

void TForm1::WindowActivated() {
    if (!firstActivation_) return;
    firstActivation_ = false;
    // A silent start that has already reached the download page shows it as the check left it.
    if (Display.Page == 1) FormActivate();
}

void TForm1::FormActivate() {
    TWizardDisplay& d = Display;
    d.Page = 1;
    d.LabelUpdates.Caption.clear();
    d.bytesnum = TControlState{false, true, "", ""};
    d.totalnum = TControlState{false, true, "", ""};
    d.RzProgressBar1 = TProgressState{};
    d.Labelchecking.Caption.clear();
    d.label9.Caption = "Tidewall will use the Internet to get your updates.";
    d.Label10.Caption = "Check the products for which you wish to get updates for and then click on the Next button.";
    d.btnSelectAll.Enabled = d.btnSelectNone.Enabled = true;
    d.NextFocus = d.btnNext.Enabled;
    d.btnBack.Enabled = false;
}

bool TForm1::AnyChecked() const {
    return std::any_of(produpd.begin(), produpd.end(), [](const ProductEntry& r) { return r.Checked; });
}

void TForm1::SetAllChecked(bool on) {
    for (ProductEntry& r : produpd) r.Checked = on;
}

template <class Pred>
void TForm1::DeleteRows(Pred drop) {
    auto end = std::remove_if(produpd.begin(), produpd.end(), drop);
    if (end == produpd.end()) return;
    produpd.erase(end, produpd.end());
    ++listRevision_;
}

void TForm1::RunStep(void (TUpdateSteps::*step)(TForm1&)) {
    stepRunning_ = true;
    try {
        (options_.steps->*step)(*this);
    } catch (const std::exception& e) {
        prompts().Error(std::string("An error has occurred. ") + e.what());
    }
    stepRunning_ = false;
}

bool TForm1::RunStoppableStep(void (TUpdateSteps::*step)(TForm1&), void (TUpdateSteps::*idle)(),
                              TControlState& stop) {
    RunStep(step);
    // The step is over: its Stop button has nothing left to stop.
    stop.Enabled = false;
    if (!StopRequested) return false;
    try {
        (options_.steps->*idle)();
    } catch (const std::exception&) {
    }
    StopRequested = false;
    return true;
}

void TForm1::btnNextClick() {
    TWizardDisplay& d = Display;
    if (d.Page == 1) {
        if (!AnyChecked()) {
            prompts().Warning("You must check at least one product in the list.");
            return;
        }
        if (!options_.steps->Available()) {
            prompts().Information(kCheckNotAvailable);
            return;
        }
        d.btnStop1.Enabled = d.btnCancel.Enabled = true;
        d.btnNext.Enabled = d.btnBack.Enabled = d.btnSelectAll.Enabled = d.btnSelectNone.Enabled = false;
        d.label9.Visible = d.Label10.Visible = false;
        d.Labelchecking.Caption = "Checking for updates...";
        UncheckedProducts.clear();
        if (RunStoppableStep(&TUpdateSteps::BtnAcceptClick, &TUpdateSteps::IdleCheckConnection, d.btnStop1)) return;
        for (ProductEntry& r : produpd)
            if (r[ProductEntry::siUpdateMark] == kUpdateMark) r.Checked = true;
        DeleteRows([](const ProductEntry& r) { return r[ProductEntry::siUpdateMark] != kUpdateMark; });
        ShowDownloadPage();
    } else if (d.Page == 2) {
        d.btnStop2.Enabled = true;
        d.LabelUpdates.Caption.clear();
        d.btnNext.Enabled = d.btnBack.Enabled = d.Button1.Enabled = d.Button2.Enabled = false;
        if (RunStoppableStep(&TUpdateSteps::BtnExecuteClick, &TUpdateSteps::IdleDownloadConnection, d.btnStop2))
            return;
        SetAllChecked(false);
        ListViewCopy = produpd;
        DeleteRows([](const ProductEntry& r) { return r[ProductEntry::siDownloadMark] != kDownloadMark; });
        d.btnNext.Enabled = d.btnBack.Enabled = d.Button1.Enabled = d.Button2.Enabled = true;
        d.LabelWelcome.Caption = "Install your updates.";
        d.Page = 3;
    } else {
        if (produpd.empty()) return;
        RunStep(&TUpdateSteps::BtnFinishClick);
        SetAllChecked(false);
        d.btnCancel.Caption = "&Finish";
        d.btnCancel.Hint = "Select this button to close Tidewaller.";
    }
}

void TForm1::ShowDownloadPage() {
    TWizardDisplay& d = Display;
    d.Page = 2;
    d.LabelWelcome.Caption = kDownloadHeading;
    d.btnStop2.Enabled = false;
    d.LabelUpdates.Visible = true;
    d.LabelUpdates.Caption = produpd.empty() ? kNoUpdates : kUpdatesAvailable;
    d.btnNext.Enabled = !produpd.empty();
    if (SilentMode && !UncheckedProducts.empty()) {
        std::string names;
        for (const std::string& n : UncheckedProducts) names += (names.empty() ? "" : ", ") + n;
        d.LabelUpdates.Caption += "\r\nThese products could not be checked for updates: " + names + ".";
    }
    d.btnCancel.Enabled = d.btnBack.Enabled = d.Button1.Enabled = d.Button2.Enabled = true;
}

void TForm1::btnBackClick() {
    TWizardDisplay& d = Display;
    if (d.Page == 2) {
        d.btnNext.Enabled = true;
        produpd.clear();
        ++listRevision_;
        FormCreate(false);
        FormActivate();
        d.label9.Visible = d.Label10.Visible = true;
        d.LabelWelcome.Caption = "Welcome to Quenbrook Tidewaller.";
    } else if (d.Page == 3) {
        produpd = ListViewCopy;
        ++listRevision_;
        d.Page = 2;
        d.btnCancel.Caption = "&Cancel";
        d.btnCancel.Hint = "Cancel the current operation.";
        d.LabelWelcome.Caption = kDownloadHeading;
        d.LabelUpdates.Visible = true;
        d.LabelUpdates.Caption = kUpdatesAvailable;
    }
}

void TForm1::btnStop1Click() {
    TWizardDisplay& d = Display;
    StopRequested = true;
    d.btnNext.Enabled = d.btnCancel.Enabled = true;
    d.btnBack.Enabled = false;
    d.label9.Visible = d.Label10.Visible = true;
    d.Labelchecking.Caption.clear();
    d.btnSelectAll.Enabled = d.btnSelectNone.Enabled = true;
    d.BusyCursor = false;
    d.btnStop1.Enabled = false;
}

void TForm1::btnStop2Click() {
    TWizardDisplay& d = Display;
    StopRequested = true;
    try {
        options_.steps->IdleDownloadConnection();
    } catch (const std::exception&) {
        try {
            options_.steps->IdleDownloadConnection();
        } catch (const std::exception&) {
        }
    }
    prompts().Information("Download cancelled at user request.");
    EnableAllButtons();
    d.bytesnum = TControlState{false, true, "", ""};
    d.totalnum = TControlState{false, true, "", ""};
    d.RzProgressBar1 = TProgressState{};
    d.BusyCursor = false;
    d.Title = kWizardTitle;
    d.LabelUpdates.Visible = false;
    d.btnNext.Enabled = d.btnCancel.Enabled = d.btnBack.Enabled = true;
    d.Button1.Enabled = d.Button2.Enabled = true;
    d.btnStop2.Enabled = false;
}

void TForm1::btnCancelClick() {
    Display.CloseRequested = true;
    // A running step is stopped first; the window closes once it has returned.
    if (stepRunning_) StopRequested = true;
}

void TForm1::btnHelpClick() { help_.Open(kWizardHelpContext, prompts()); }

void TForm1::btnSelectAllClick() { SetAllChecked(true); }
void TForm1::btnSelectNoneClick() { SetAllChecked(false); }

void TForm1::SetChecked(size_t row, bool checked) {
    if (row < produpd.size()) produpd[row].Checked = checked;
}

void TForm1::BtnSettingsrenamedClick() {
    if (options_.showSettings) options_.showSettings();
    // Read again whichever button closed the dialog.
    try {
        ReadProxy();
    } catch (const std::exception& e) {
        prompts().Error(e.what());
    }
}

void TForm1::DisableAllButtons() { Display.BtnSettings.Enabled = Display.btnHelp.Enabled = false; }
void TForm1::EnableAllButtons() { Display.BtnSettings.Enabled = Display.btnHelp.Enabled = true; }

void TForm1::ProcessMessages() {
    if (options_.processMessages) options_.processMessages();
}

void TForm1::NoteUncheckedProduct(const std::string& product) { UncheckedProducts.push_back(product); }

}  // namespace rivmend
