/*
 * Stands in for the user by answering prompts from three queues: one for message boxes, one for
 * input boxes and one for file dialogs. Each prompt takes the front entry of its own queue, so
 * order matters within a kind but not between kinds. What was asked and the result given are
 * appended to a single list that keeps the overall order. A missing or unfitting answer is
 * reported as a test failure, yet the call still returns a result so the code under test can go
 * on.
 */
#include "tests/support/scripted_prompts.h"

#include <gtest/gtest.h>

namespace testsupport {

using plat::TModalResult;
using plat::TMsgDlgButtons;

namespace {

bool HasButton(TMsgDlgButtons b, TModalResult r) {
    switch (b) {
    case TMsgDlgButtons::mbOK: return r == TModalResult::mrOk;
    case TMsgDlgButtons::mbOKCancel: return r == TModalResult::mrOk || r == TModalResult::mrCancel;
    case TMsgDlgButtons::mbYesNo: return r == TModalResult::mrYes || r == TModalResult::mrNo;
    case TMsgDlgButtons::mbYesNoCancel:
        return r == TModalResult::mrYes || r == TModalResult::mrNo || r == TModalResult::mrCancel;
    }
    return false;
}

}  // namespace

std::vector<std::string> ScriptedPrompts::Texts() const {
    std::vector<std::string> out;
    for (const Shown& s : shown_)
        if (s.kind == Kind::Message) out.push_back(s.text);
    return out;
}

std::string ScriptedPrompts::LastText() const {
    auto t = Texts();
    return t.empty() ? std::string() : t.back();
}

TModalResult ScriptedPrompts::MessageDlg(const std::string& text, plat::TMsgDlgType type,
                                         TMsgDlgButtons buttons, int) {
    Shown s{Kind::Message, type, buttons, text, {}, {}, TModalResult::mrNone};
    // A queued answer is used even for an OK-only box: an mrYes meant for the next question would
    // be consumed here and reported as a failure.
    if (!messages_.empty()) {
        s.result = messages_.front();
        messages_.pop_front();
        if (!HasButton(buttons, s.result)) {
            ADD_FAILURE() << "scripted answer is not a button of the box \"" << text << "\"";
            s.result = buttons == TMsgDlgButtons::mbYesNo ? TModalResult::mrNo : TModalResult::mrCancel;
        }
    } else if (buttons == TMsgDlgButtons::mbOK) {
        s.result = TModalResult::mrOk;
    } else {
        ADD_FAILURE() << "unscripted question \"" << text << "\"";
        // The fallback declines the question; a Yes/No box has no Cancel, so it gets mrNo.
        s.result = buttons == TMsgDlgButtons::mbYesNo ? TModalResult::mrNo : TModalResult::mrCancel;
    }
    shown_.push_back(s);
    return s.result;
}

bool ScriptedPrompts::InputQuery(const std::string& caption, const std::string& prompt, std::string& value) {
    Shown s{Kind::Input, {}, {}, prompt, caption, {}, TModalResult::mrCancel};
    bool ok = false;
    if (inputs_.empty()) {
        ADD_FAILURE() << "unscripted input box \"" << caption << "\": " << prompt;
    } else {
        // The queue holding an entry and the entry holding a text are separate checks: an empty
        // optional is a scripted Cancel, which leaves value untouched but is still consumed.
        if (inputs_.front()) {
            value = *inputs_.front();
            ok = true;
            s.result = TModalResult::mrOk;
        }
        inputs_.pop_front();
    }
    shown_.push_back(s);
    return ok;
}

bool ScriptedPrompts::FileDialog(Kind kind, plat::TFileDialog& dialog) {
    // The dialog is copied before FileName is filled in below, so the record shows what the caller
    // passed, not the chosen file.
    Shown s{kind, {}, {}, {}, {}, dialog, TModalResult::mrCancel};
    bool ok = false;
    if (files_.empty()) {
        ADD_FAILURE() << "unscripted file dialog \"" << dialog.Title << "\" (" << dialog.Filter << ")";
    } else {
        if (files_.front()) {
            dialog.FileName = plat::WithDefaultExt(*files_.front(), dialog.DefaultExt);
            ok = true;
            s.result = TModalResult::mrOk;
        }
        files_.pop_front();
    }
    shown_.push_back(s);
    return ok;
}

bool ScriptedPrompts::OpenFileDialog(plat::TFileDialog& dialog) { return FileDialog(Kind::OpenFile, dialog); }
bool ScriptedPrompts::SaveFileDialog(plat::TFileDialog& dialog) { return FileDialog(Kind::SaveFile, dialog); }

}  // namespace testsupport
