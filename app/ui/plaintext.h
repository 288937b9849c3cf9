// The text of a plain-text editor control as UTF-8 with "\n" between its lines, every
// character kept (no-break spaces included, which QPlainTextEdit::toPlainText turns into blanks).
#pragma once
#include <string>

class QPlainTextEdit;

namespace prowl {

std::string EditorTextUtf8(const QPlainTextEdit* editor);

}  // namespace prowl
