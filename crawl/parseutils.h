// Free-standing text, file and entity helpers used by every part of prowlscan: cutting strings
// into fields, reading and writing small text files, escaping markup, checking project names.
// They keep no state and may run on any thread.
#pragma once
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/stringlist.h"

namespace prowl {

using plat::TStringList;

// Raised by LoadFileToList / LoadFileToString when an existing file cannot be opened or read:
// "** Error Loading File: " + path + CR LF + cause.
class ELoadFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Cuts the text before the first occurrence of sep off text: head gets it, text keeps what follows
// the separator. Without the separator (or with an empty one) head is the whole text and text
// becomes empty. caseSensitive false compares ASCII letters without regard to case.
void SplitAt(std::string_view sep, std::string& text, bool caseSensitive, std::string& head);

// Splits text at its first "|": head before it, rest after it. Without a "|" head is empty and
// rest is the whole text (the opposite of SplitAt).
void SplitAtPipe(const std::string& text, std::string& rest, std::string& head);

// The first of path, name1.ext, name2.ext ... that names no existing entry (file, folder, link).
std::string UniqueFileName(const std::string& path);

// Writes text's bytes as they are, through a temp file and a rename. False on any failure.
bool SaveStringToFile(const std::string& path, const std::string& text) noexcept;

// Reads a file in 2048-byte blocks, drops NUL bytes and makes every line break CR LF.
// False (and an empty result) when the file does not exist; throws ELoadFileError when it
// exists but cannot be read. LoadFileToList keeps the UI responsive between blocks.
bool LoadFileToList(const std::string& path, TStringList& list);
bool LoadFileToString(const std::string& path, std::string& text);

// "&lt;" "&gt;" "&apos;" "&#39;" "&quot;" and last "&amp;" back to characters.
std::string DecodeEntities(std::string_view text);
// Character references as a browser reads them in an attribute value, in one left-to-right pass:
// numeric ones ("&#46;", "&#x2E;", the ";" optional) and "&amp;" "&lt;" "&gt;" "&quot;" "&apos;"
// in any letter case. A code point above 127 is written as its UTF-8 bytes; a NUL, a surrogate or
// one beyond U+10FFFF as U+FFFD. Anything else stays as written ("&nbsp;", "AT&T").
std::string DecodeCharRefs(std::string_view text);
// Every "%XX" (two hex digits) turned into its byte; a "%" without them stays.
std::string PercentDecode(std::string_view text);
// "&" "<" ">" "'" and '"' to entities, "&" first; DecodeEntities undoes it.
std::string EncodeEntities(std::string_view text);
// Escapes for HTML reports: "<" ">" "'" '"' always; "&" only before white space or at the end,
// so existing references such as "&nbsp;" stay as they are.
std::string EncodeEntitiesHtml(std::string_view text);

inline std::string IfThenStr(bool flag, std::string_view whenTrue, std::string_view whenFalse) {
    return std::string(flag ? whenTrue : whenFalse);
}
// The form in which every flag is stored: "1" or "0".
inline std::string BoolTo01(bool flag) { return flag ? "1" : "0"; }

// True when the (trimmed) name may be used as a project name; otherwise False and message holds
// the text for the user. Never throws.
bool ValidateProjectName(const std::string& name, std::string& message) noexcept;

// Deletes the objects (of type T) attached to the list's entries, last entry first, and clears
// each entry's object; the strings stay. Never throws.
template <class T>
void FreeListObjects(TStringList& list) noexcept {
    for (int i = list.Count() - 1; i >= 0; --i) {
        try {
            if (void* obj = list.Objects(i)) {
                list.SetObject(i, nullptr);
                delete static_cast<T*>(obj);
            }
        } catch (...) {
        }
    }
}

// Lets the user interface process pending events when called on the UI thread; does nothing on
// any other thread. Called between the blocks of a file load.
void PumpUiMessages();

}  // namespace prowl
