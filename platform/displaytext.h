// Stored bytes as a window shows them and back: UTF-8 when the bytes are valid UTF-8, else
// Latin-1 (each byte one character). A text the user left as it was goes back as the very
// bytes it came from, so nothing is re-encoded by being shown. The windows' QString form is in
// platform/ui/displaytext.h.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace plat {

// Length of the valid UTF-8 sequence that starts at s[i] (1 for an ASCII byte), 0 when none does.
size_t Utf8SequenceAt(std::string_view s, size_t i);
bool IsValidUtf8(std::string_view bytes);
// The UTF-8 text a window shows for stored bytes.
std::string DisplayUtf8(std::string_view bytes);
// A shown text (UTF-8) as bytes in the form of its source: UTF-8 as it is, Latin-1 one byte per
// character (a character beyond Latin-1 keeps its UTF-8 bytes).
std::string EncodeShown(std::string_view shown, bool asUtf8);
// The bytes to store for a shown text that was first shown from original: original itself
// when the text is unchanged, else the text in original's form.
std::string StoredBytes(std::string_view shown, std::string_view original);

}  // namespace plat
