// The update wizard's rules: start-up from the registry, the product list, the three pages and
// what Next, Back, Stop, Cancel, the selection buttons, Configure and Help do on each. The
// window shows the state kept here (Display and produpd) and forwards its events.
//
// The three steps that Next runs (check for updates, download, install) plug in through
// TUpdateSteps; a build without them says so instead of pretending to check.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/prompts.h"
#include "updater/help.h"
#include "updater/updatersettings.h"

namespace rivmend {

inline constexpr const char* kWizardTitle = "Quenbrook Tidewaller";
inline constexpr int kWizardHelpContext = 1;

// One row of the product list: the product name as caption and nine text sub-items.
struct ProductEntry {
    enum SubItem {
        siInstalled = 0,   // version1, or "Not Installed"
        siServerVersion,   // line 1 of the version file
        siFolder,          // f: the product's folder on the server
        siVersionFile,     // p: the version file's name
        siInstaller,       // fn, then line 2 of the version file
        siProductCode,     // productcode
        siSize,            // the installer's size in bytes, from the server's listing
        siUpdateMark,      // "Update" when the server's version is newer
        siDownloadMark,    // "Download" after a completed download
        kSubItemCount
    };
    std::string Caption;
    std::array<std::string, kSubItemCount> SubItems;
    bool Checked = false;
    // The installer's SHA-256 (lower-case hex) from the version file's third line; empty when
    // the server gave none.
    std::string Sha256;

    std::string& operator[](SubItem i) { return SubItems[i]; }
    const std::string& operator[](SubItem i) const { return SubItems[i]; }
};
inline constexpr const char* kUpdateMark = "Update";
inline constexpr const char* kDownloadMark = "Download";

// What a window shows of one control.
struct TControlState {
    bool Visible = true;
    bool Enabled = true;
    std::string Caption;
    std::string Hint;
};

// The download's progress bar.
struct TProgressState {
    bool Visible = false;
    int64_t PartsComplete = 0;
    int64_t TotalParts = 0;
};

// Everything the wizard window shows besides the product list.
struct TWizardDisplay {
    int Page = 1;  // 1 check, 2 download, 3 install
    std::string Title = kWizardTitle;
    TControlState LabelWelcome, label9, Label10, Labelchecking, LabelUpdates, bytesnum, totalnum;
    TControlState btnBack, btnNext, btnCancel, btnHelp, BtnSettings;
    TControlState btnStop1, btnSelectAll, btnSelectNone;  // page 1
    TControlState btnStop2, Button2, Button1;              // page 2: Select All, Select None
    TProgressState RzProgressBar1;
    bool BusyCursor = false;
    bool Hidden = false;       // hidden during a silent start
    bool NextFocus = false;    // Next should take the focus
    bool CloseRequested = false;
};

class TForm1;

// The steps Next runs. Each works on the wizard's rows and flags (produpd, StopRequested,
// SilentMode, Proxy(), Server()), tells the user through the wizard's prompts (none in
// SilentMode: NoteUncheckedProduct instead), changes Display (Labelchecking, the progress texts,
// Title, BusyCursor, DisableAllButtons) and calls ProcessMessages while it waits, so the window
// shows the changes and Stop can run in between.
class TUpdateSteps {
public:
    virtual ~TUpdateSteps() = default;
    // False when this build cannot reach the update server: Next then says so and stays.
    virtual bool Available() const = 0;
    virtual void BtnAcceptClick(TForm1& wizard) = 0;   // check for updates (page 1)
    virtual void BtnExecuteClick(TForm1& wizard) = 0;  // download (page 2)
    virtual void BtnFinishClick(TForm1& wizard) = 0;   // install the checked row (page 3)
    // Puts the check or download connection to idle, which makes a transfer in progress fail.
    // Throws on failure.
    virtual void IdleCheckConnection() {}
    virtual void IdleDownloadConnection() {}
};

// The steps of a build that has no update server client yet.
class TStepsNotAvailable : public TUpdateSteps {
public:
    bool Available() const override { return false; }
    void BtnAcceptClick(TForm1&) override {}
    void BtnExecuteClick(TForm1&) override {}
    void BtnFinishClick(TForm1&) override {}
};
inline constexpr const char* kCheckNotAvailable =
    "Checking for updates is not available in this version of rivmend yet: it cannot reach the "
    "update server. Your products are listed, and the proxy settings can be configured.";

struct TForm1Options {
    std::string appFolder;      // the tool's data folder (downloads, "wversion.txt"), with "/"
    std::string programFolder;  // the executable's folder (the help page), with "/"
    std::string workingFolder;  // where "regversioninfo.txt" goes, with "/"; "" = current folder
    plat::Prompts* prompts = nullptr;
    TUpdateSteps* steps = nullptr;  // null: the steps are not available
    // Opens the help page at a context; empty: nothing opens.
    std::function<bool(const std::string& file, int context)> openHelp;
    // Shows the proxy settings dialog modally (the window's part of Configure).
    std::function<void()> showSettings;
    // Lets the window show the current state and handle its events during a step.
    std::function<void()> processMessages;
};

class TForm1 {
public:
    explicit TForm1(TForm1Options options);

    // Start-up: reads the proxy values and the products; with programStart, the "/s" switch of
    // the command line (args without the program name) starts a silent check.
    void FormCreate(bool programStart, const std::vector<std::string>& args = {});
    // Resets the display to page 1 (the first activation, and Back from page 2).
    void FormActivate();
    // The window's activation: the first one resets to page 1.
    void WindowActivated();
    void btnNextClick();
    void btnBackClick();
    void btnStop1Click();
    void btnStop2Click();
    // Asks the window to close; during a step, stops it first (see StepRunning).
    void btnCancelClick();
    void btnHelpClick();
    void btnSelectAllClick();
    void btnSelectNoneClick();
    void BtnSettingsrenamedClick();
    void DisableAllButtons();
    void EnableAllButtons();
    // The user ticked or cleared a row's check box.
    void SetChecked(size_t row, bool checked);
    // For the steps: show the state and process pending events (Stop can run in between).
    void ProcessMessages();
    // For the check step: a product that could not be checked. After a silent check the
    // download page names them, since no boxes were shown.
    void NoteUncheckedProduct(const std::string& product);

    // True while Next runs a step: the window must not close before the step has returned.
    bool StepRunning() const { return stepRunning_; }
    const TProxyValues& Proxy() const { return proxy_; }
    TUpdateServer Server() const;
    plat::Prompts& prompts() { return *options_.prompts; }
    const TForm1Options& options() const { return options_; }
    const THelp& Help() const { return help_; }
    // Changes whenever rows are added or removed, so a window knows when to rebuild its list.
    unsigned ListRevision() const { return listRevision_; }

    std::vector<ProductEntry> produpd;
    std::vector<ProductEntry> ListViewCopy;
    bool StopRequested = false;
    bool SilentMode = false;
    TWizardDisplay Display;
    std::vector<std::string> UncheckedProducts;

    // Reads the proxy values into the in-memory copy (throws when the registry file is damaged).
    void ReadProxy();

private:
    void ShowDownloadPage();
    void SetAllChecked(bool on);
    bool AnyChecked() const;
    template <class Pred> void DeleteRows(Pred drop);
    // Runs a step; an error that escapes it is shown, and the wizard goes on as after the step.
    void RunStep(void (TUpdateSteps::*step)(TForm1&));
    // Runs a step that Stop can end: after a stop, the connection is put to idle (a failure
    // is ignored), the request cleared, and the answer is true.
    bool RunStoppableStep(void (TUpdateSteps::*step)(TForm1&), void (TUpdateSteps::*idle)(), TControlState& stop);

    TForm1Options options_;
    std::unique_ptr<TUpdateSteps> ownSteps_;
    THelp help_;
    TProxyValues proxy_;
    bool firstActivation_ = true;
    bool stepRunning_ = false;
    unsigned listRevision_ = 0;
};

}  // namespace rivmend
