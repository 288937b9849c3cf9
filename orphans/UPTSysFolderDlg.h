// The folder-browse dialog's rules without its window: the tree's root, the selection it opens
// on and returns, its status text and OK button that the events may change only while the
// dialog runs. A window (orphans/ui/foldertreedlg.h) shows the tree and reports to it.
#pragma once
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

namespace prowl {

// The special folders a tree may start at, numbered as the desktop shell numbers them.
enum TCSIDL : int {
    csidlDesktop = 0, csidl_None1 = 1, csidlPrograms = 2, csidlControls = 3, csidlPrinters = 4,
    csidlPersonal = 5, csidlFavorites = 6, csidlStartup = 7, csidlRecent = 8, csidlSendTo = 9,
    csidlBitBucket = 10, csidlStartMenu = 11, csidl_None2 = 12, csidl_None3 = 13, csidl_None4 = 14,
    csidl_None5 = 15, csidlDesktopDirectory = 16, csidlDrives = 17, csidlNetwork = 18, csidlNethood = 19,
    csidlFonts = 20, csidlTemplates = 21, csidlCommonStartMenu = 22, csidlCommonPrograms = 23,
    csidlCommonStartup = 24, csidlCommonDesktopDirectory = 25, csidlAppData = 26, csidlPrintHood = 27,
    csidlNone = 28,
};

// The browse options, each the flag it stands for.
enum TPTSysFolderDlgOption : unsigned {
    fdoComputers = 0x1000,
    fdoPrinters = 0x2000,
    fdoDontGoBelowDomain = 0x2,
    fdoReturnFSAncestors = 0x8,
    fdoReturnOnlyFSDirs = 0x1,
    fdoStatusText = 0x4,
};
using TPTSysFolderDlgOptions = unsigned;

class EFolderDlgError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The folder a special folder stands for on this system ("/" for the desktop, the namespace's
// root; the home folder for csidlPersonal ...); nullopt when it has none.
std::optional<std::string> SpecialFolderPath(TCSIDL domain);

class TPTSysFolderDlg {
public:
    // What the dialog's window offers the component while it runs.
    class Window {
    public:
        virtual ~Window() = default;
        virtual void SetStatusText(const std::string& text) = 0;
        virtual void EnableOk(bool enabled) = 0;
        // Moves the tree's selection to the folder (an existing folder below the root).
        virtual void SetSelection(const std::string& folder) = 0;
    };
    // Shows the dialog modally over the tree rooted at root; it calls DoInitialized once shown
    // and DoSelChanged for each new selection. Returns the chosen folder, nullopt on cancel.
    using TRunDialog = std::function<std::optional<std::string>(TPTSysFolderDlg& dlg, const std::string& root)>;

    explicit TPTSysFolderDlg(std::string name = "PTSysFolderDlg");
    virtual ~TPTSysFolderDlg() = default;

    std::string Name;
    TCSIDL Domain = csidlDesktop;
    TPTSysFolderDlgOptions Options = 0;
    std::string Title;
    std::function<void(TPTSysFolderDlg& sender, Window* window)> OnInitialized;
    std::function<void(TPTSysFolderDlg& sender, Window* window, const std::string& selection)> OnSelChanged;
    // The window; empty: Execute returns false without a dialog.
    TRunDialog RunDialog;

    // Only while Execute runs; otherwise EFolderDlgError.
    virtual void SetOkEnabled(bool enabled);
    virtual void SetStatusText(const std::string& text);
    // True when a folder was chosen (then it is the selection); false on cancel (no selection)
    // or when the root cannot be found (selection unchanged). EFolderDlgError when running.
    virtual bool Execute();

    // The selected folder with a trailing "/"; with no selection the tree's namespace root.
    std::string GetFolder() const;
    // The folder the dialog opens on; a path that is no folder leaves the selection as it was.
    void SetFolder(const std::string& path);
    bool HasSelection() const { return Selection.has_value(); }
    bool Executing() const { return executing_; }

    // Called by the window.
    virtual void DoInitialized(Window* window);
    virtual void DoSelChanged(Window* window, const std::string& folder);

private:
    std::optional<std::string> Selection;
    Window* DialogWindow = nullptr;
    bool executing_ = false;
};

}  // namespace prowl
