#include "app/listeditor.h"

#include "platform/displaytext.h"
#include "platform/apppaths.h"
#include "platform/files.h"
#include "platform/prompts.h"
#include "platform/strings.h"

#include <exception>

namespace prowl {

const std::vector<TEditableList>& EditableLists() {
    static const std::vector<TEditableList> lists = {
        {"Starting URLs", "List Editor - Starting URLs", "Lists\\starturls.txt"},
        {"Browser Emulations", "List Editor - Browser Emulation List", "Lists\\useragents.lls"},
        {"Web Document File Extensions", "List Editor - Web File Extensions", "Lists\\webext.lls"},
        {"File Extensions Not Crawled", "List Editor - File Extensions Not Crawled", "Lists\\exclude.lls"},
        {"JavaScript Link Parse Controllers", "List Editor - JavaScript Link Parse List", "Lists\\jslinks.lls"},
        {"File Type Configuration", "List Editor - File Type Configuration", "Lists\\filetypecfg.lls"},
    };
    return lists;
}

// ---------------------------------------------------------------- TListText

void TListText::Load(std::string_view bytes) {
    utf8_ = plat::IsValidUtf8(bytes);
    breaks_.clear();
    newBreak_.clear();
    std::string lines;
    lines.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (c != '\r' && c != '\n') {
            lines += c;
            continue;
        }
        std::string brk(1, c);
        if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') {
            brk = "\r\n";
            ++i;
        }
        if (newBreak_.empty()) newBreak_ = brk;
        breaks_.push_back(std::move(brk));
        lines += '\n';
    }
    if (newBreak_.empty()) newBreak_ = "\r\n";
    shown_ = utf8_ ? std::move(lines) : plat::DisplayUtf8(lines);
}

std::string TListText::Bytes(std::string_view shown) const {
    std::string out;
    out.reserve(shown.size() + breaks_.size());
    size_t line = 0, start = 0;
    while (true) {
        const size_t nl = shown.find('\n', start);
        out += plat::EncodeShown(shown.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start),
                           utf8_);
        if (nl == std::string_view::npos) break;
        out += line < breaks_.size() ? breaks_[line] : newBreak_;
        ++line;
        start = nl + 1;
    }
    return out;
}

void WriteListFile(const std::string& path, const std::string& bytes) {
    plat::WriteFileAtomic(path, bytes, 0600, {});
}

// ---------------------------------------------------------------- TListEdit

TListEdit::TListEdit(std::string appFolder, IListEditorView& view, plat::Prompts& prompts)
    : appFolder_(std::move(appFolder)), view_(view), prompts_(prompts) {}

std::string TListEdit::ListPath(int node) const {
    return plat::AppPath(appFolder_, EditableLists().at(static_cast<size_t>(node)).File);
}

namespace {
// The hourglass for the length of a scope.
struct BusyCursor {
    IListEditorView& view;
    explicit BusyCursor(IListEditorView& v) : view(v) { view.SetBusy(true); }
    ~BusyCursor() { view.SetBusy(false); }
};
}  // namespace

bool TListEdit::AskToSave(const char* question) {
    if (!view_.Modified() || currentFile_.empty()) return true;
    switch (prompts_.Confirm(question, plat::TMsgDlgButtons::mbYesNoCancel)) {
        case plat::TModalResult::mrYes:
            // A failed save has shown its error and keeps the edit; the caller goes no further.
            RzToolbarButton1Click();
            return !view_.Modified();
        case plat::TModalResult::mrNo:
            return true;
        default:
            return false;
    }
}

void TListEdit::TreeView1DblClick(int node) {
    if (node < 0 || node >= static_cast<int>(EditableLists().size())) return;
    BusyCursor busy(view_);
    if (!AskToSave("The file you are editing has changed.\nDo you wish to save the changes?")) return;
    OpenList(node);
}

void TListEdit::OpenList(int node) {
    const TEditableList& list = EditableLists().at(static_cast<size_t>(node));
    view_.SetCaption(list.Caption);
    currentFile_ = ListPath(node);
    view_.SetEditorText("");
    text_.Load("");
    if (plat::FileExists(currentFile_)) {
        try {
            text_.Load(plat::ReadFileBytes(currentFile_));
            view_.SetEditorText(text_.Shown());
        } catch (const std::exception&) {
            // What is shown is not the file: a save must not replace the file with it.
            currentFile_.clear();
            text_.Load("");
            view_.SetModified(false);
            prompts_.Error("Error loading list.");
            return;
        }
    }
    view_.SetModified(false);
}

bool TListEdit::RzToolbarButton1Click() {
    if (currentFile_.empty()) {
        prompts_.Information("There is no file selected");
        return false;
    }
    const std::string bytes = text_.Bytes(view_.EditorText());
    try {
        WriteListFile(currentFile_, bytes);
    } catch (const std::exception& e) {
        prompts_.Error("An Error Occurred Saving: " + currentFile_ + "\r\n" + e.what());
        return false;
    }
    // The written text is the file's text from now on (its line breaks included).
    text_.Load(bytes);
    view_.SetModified(false);
    prompts_.Information(currentFile_ + " Saved Successfully");
    return true;
}

bool TListEdit::FormCloseQuery() {
    return AskToSave("The file you are editing has changed.\nDo you wish to save the changes before closing?");
}

}  // namespace prowl
