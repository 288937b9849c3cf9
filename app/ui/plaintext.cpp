/*
 * Takes the document's raw text, where U+2029 separates the blocks, and replaces those separators
 * before encoding.
 */
#include "app/ui/plaintext.h"

#include <QPlainTextEdit>
#include <QTextDocument>

namespace prowl {

std::string EditorTextUtf8(const QPlainTextEdit* editor) {
    QString raw = editor->document()->toRawText();
    raw.replace(QChar::ParagraphSeparator, QChar('\n'));
    return raw.toUtf8().toStdString();
}

}  // namespace prowl
