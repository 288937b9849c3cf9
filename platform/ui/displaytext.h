// Window text from stored bytes and back. Text is kept as bytes everywhere; a window shows a
// text as UTF-8 when it is valid UTF-8, else as Latin-1 (one character per byte), and gives
// back the very bytes it was given when the user left the text as it was shown.
#pragma once
#include <QString>

#include <string>
#include <string_view>

namespace plat {

QString DisplayText(std::string_view bytes);
// The bytes of a text the user typed: UTF-8.
std::string TextBytes(const QString& text);
// The bytes of a shown text: original when the text still reads as DisplayText(original),
// else the UTF-8 bytes of what the user made of it.
std::string TextBytes(const QString& text, const std::string& original);

}  // namespace plat
