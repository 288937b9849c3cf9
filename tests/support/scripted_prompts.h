// A Prompts for tests: records every box, input box and file dialog shown, and answers from a
// script. A box with only an OK button needs no scripted answer; any other question asked
// without one, or answered with a button the box does not have, fails the running test.
#pragma once
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "platform/prompts.h"

namespace testsupport {

class ScriptedPrompts : public plat::Prompts {
public:
    enum class Kind { Message, Input, OpenFile, SaveFile };
    struct Shown {
        Kind kind;
        plat::TMsgDlgType type = plat::TMsgDlgType::mtInformation;
        plat::TMsgDlgButtons buttons = plat::TMsgDlgButtons::mbOK;
        std::string text;     // the box's text, or the input box's prompt
        std::string caption;  // the input box's caption
        plat::TFileDialog dialog;  // a file dialog as it was opened
        plat::TModalResult result = plat::TModalResult::mrNone;
    };

    // Answers, consumed in the order the questions come.
    void AnswerMessage(plat::TModalResult r) { messages_.push_back(r); }
    void AnswerInput(std::optional<std::string> text) { inputs_.push_back(std::move(text)); }  // nullopt: Cancel
    void AnswerFile(std::optional<std::string> path) { files_.push_back(std::move(path)); }    // nullopt: Cancel

    const std::vector<Shown>& shown() const { return shown_; }
    // The texts of the message boxes, in order.
    std::vector<std::string> Texts() const;
    std::string LastText() const;  // "" when no box was shown
    // Answers scripted but never asked for.
    size_t Unused() const { return messages_.size() + inputs_.size() + files_.size(); }

    plat::TModalResult MessageDlg(const std::string& text, plat::TMsgDlgType type,
                                  plat::TMsgDlgButtons buttons, int helpContext = 0) override;
    bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value) override;
    bool OpenFileDialog(plat::TFileDialog& dialog) override;
    bool SaveFileDialog(plat::TFileDialog& dialog) override;

private:
    bool FileDialog(Kind kind, plat::TFileDialog& dialog);
    std::vector<Shown> shown_;
    std::deque<plat::TModalResult> messages_;
    std::deque<std::optional<std::string>> inputs_;
    std::deque<std::optional<std::string>> files_;
};

}  // namespace testsupport
