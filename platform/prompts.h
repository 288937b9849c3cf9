// What the programs ask and tell the user: message boxes, the input box and the file dialogs.
// The windows implement it with Qt; tests script the answers and record the texts.
#pragma once
#include <string>
#include <utility>
#include <vector>

namespace plat {

enum class TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation };
enum class TMsgDlgButtons { mbOK, mbOKCancel, mbYesNo, mbYesNoCancel };
enum class TModalResult { mrNone, mrOk, mrCancel, mrYes, mrNo };

// An open or save dialog: what it shows going in, the chosen name coming out.
struct TFileDialog {
    std::string Title;
    // Pairs of caption and patterns: "Link Scan Results|*.qbrklsr|All Files (*.*)|*.*".
    std::string Filter;
    int FilterIndex = 1;     // 1-based entry of Filter shown first
    std::string DefaultExt;  // without the dot; added to a chosen name that has no extension
    std::string InitialDir;  // "" = the dialog's own choice
    std::string FileName;    // proposed name going in, the chosen full path coming out
    bool OverwritePrompt = false;
    bool FileMustExist = false;
    bool PathMustExist = false;
};

class Prompts {
public:
    virtual ~Prompts() = default;

    // Shows text in a modal box of the kind and with the buttons given; the button pressed
    // (closing the box counts as Cancel, or as No when there is no Cancel, or OK for mbOK).
    virtual TModalResult MessageDlg(const std::string& text, TMsgDlgType type,
                                    TMsgDlgButtons buttons, int helpContext = 0) = 0;
    // The input box: true on OK with value holding the text; false on Cancel (value unchanged).
    virtual bool InputQuery(const std::string& caption, const std::string& prompt,
                            std::string& value) = 0;
    // True when the user chose a file; dialog.FileName then holds it (with DefaultExt applied).
    virtual bool OpenFileDialog(TFileDialog& dialog) = 0;
    virtual bool SaveFileDialog(TFileDialog& dialog) = 0;

    void Information(const std::string& text) {
        MessageDlg(text, TMsgDlgType::mtInformation, TMsgDlgButtons::mbOK);
    }
    void Warning(const std::string& text) {
        MessageDlg(text, TMsgDlgType::mtWarning, TMsgDlgButtons::mbOK);
    }
    void Error(const std::string& text) {
        MessageDlg(text, TMsgDlgType::mtError, TMsgDlgButtons::mbOK);
    }
    TModalResult Confirm(const std::string& text, TMsgDlgButtons buttons) {
        return MessageDlg(text, TMsgDlgType::mtConfirmation, buttons);
    }
    // The class library's InputBox: the text on OK, defaultValue on Cancel.
    std::string InputBox(const std::string& caption, const std::string& prompt,
                         const std::string& defaultValue) {
        std::string v = defaultValue;
        return InputQuery(caption, prompt, v) ? v : defaultValue;
    }
};

// The (caption, patterns) pairs of a dialog filter; a trailing caption without patterns is dropped.
std::vector<std::pair<std::string, std::string>> SplitDialogFilter(const std::string& filter);
// One filter entry as a file dialog lists it: the caption, then its patterns in parentheses,
// separated by blanks ("HTML Files (*.htm *.html)"); a caption that already ends with its own
// parenthesised patterns ("CSV Files (*.csv)") does not show them twice.
std::string DialogFilterEntry(const std::string& caption, const std::string& patterns);
// fileName with "." + defaultExt appended when its last path segment has no extension
// (and defaultExt is not empty).
std::string WithDefaultExt(const std::string& fileName, const std::string& defaultExt);

}  // namespace plat
