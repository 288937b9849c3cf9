// Window text from stored bytes and back, for every window (the rules are platform/displaytext.h):
// a text shows as UTF-8 when it is valid UTF-8, else as Latin-1 (one character per byte), and
// goes back as the very bytes it was given when the user left it as it was shown.
#pragma once
#include <QString>

#include <string>
#include <string_view>

namespace plat {

QString DisplayText(std::string_view bytes);
// The bytes of a text the user typed: UTF-8.
std::string TextBytes(const QString& text);
// The bytes of a shown text: original when the text still reads as DisplayText(original),
// else what the user made of it in original's form (Latin-1 stays Latin-1 where it can).
std::string TextBytes(const QString& text, const std::string& original);

}  // namespace plat
