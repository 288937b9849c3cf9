// The rules of the list editor: the six list files it edits, their text as the editor shows it
// and the bytes it writes back, opening, saving and the questions about unsaved changes. The
// window (app/ui/treelistedit.h) shows the tree and the editor control and forwards its events.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace plat {
class Prompts;
}

namespace prowl {

// One list of the editor's tree: node caption, window caption while open, file under appFolder.
struct TEditableList {
    const char* Node;
    const char* Caption;
    const char* File;
};
// The six lists, in tree order.
const std::vector<TEditableList>& EditableLists();
inline constexpr const char* kListEditorCaption = "List Editor";
inline constexpr int kListEditorHelpContext = 1200;

// A list file's text as the editor shows it (UTF-8, lines joined by "\n") and the bytes written
// back for an edited text. Nothing is re-encoded: the characters keep the file's form (UTF-8
// when the file is valid UTF-8, else one byte each), every line break keeps the form it had at
// its place ("\r\n", "\n" or "\r"), and a line break beyond the file's own takes the file's
// first form (CR LF for a file without one). An unedited text gives back the file's bytes.
class TListText {
public:
    void Load(std::string_view bytes);
    const std::string& Shown() const { return shown_; }
    std::string Bytes(std::string_view shown) const;

private:
    std::vector<std::string> breaks_;
    std::string newBreak_ = "\r\n";
    bool utf8_ = true;
    std::string shown_;
};

// Writes a list file whole through a temp file and a rename; a new file is readable by its
// owner only (an existing one keeps its mode). Throws plat::EFileError with the path and cause.
void WriteListFile(const std::string& path, const std::string& bytes);

// The editor control as the rules see it.
class IListEditorView {
public:
    virtual ~IListEditorView() = default;
    virtual std::string EditorText() = 0;  // UTF-8, lines joined by "\n"
    virtual void SetEditorText(const std::string& text) = 0;
    virtual bool Modified() = 0;
    virtual void SetModified(bool modified) = 0;
    virtual void SetCaption(const std::string& caption) = 0;
    virtual void SetBusy(bool busy) = 0;  // the hourglass cursor
};

class TListEdit {
public:
    TListEdit(std::string appFolder, IListEditorView& view, plat::Prompts& prompts);

    // The full path of the open list; "" while none is open.
    const std::string& CurrentFile() const { return currentFile_; }
    std::string ListPath(int node) const;

    // Double-click on a node: -1 is the root "Lists", 0..5 the lists in tree order. Asks about
    // unsaved changes of the open list first; opens nothing for the root.
    void TreeView1DblClick(int node);
    // Shows the list of a node: caption, current file, text ("" for a missing file, which the
    // first save creates); "Error loading list." when it cannot be read (no file is current then).
    void OpenList(int node);
    // Save: writes the editor's text to the current file. True when written (modified cleared);
    // a failure shows the path and cause and keeps the edit.
    bool RzToolbarButton1Click();
    // Closing: true when the window may close (asks about unsaved changes of an open list).
    bool FormCloseQuery();

private:
    bool AskToSave(const char* question);
    std::string appFolder_;
    IListEditorView& view_;
    plat::Prompts& prompts_;
    std::string currentFile_;
    TListText text_;
};

}  // namespace prowl
