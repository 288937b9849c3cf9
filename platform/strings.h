// Byte-string helpers with the class library's rules: text is bytes, case folding is ASCII only,
// positions are 1-based where the routine's name says so.
#pragma once
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace plat {

// Raised by StrToInt on a malformed number.
class EConvertError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Strip bytes <= 32 at both ends / at the start / at the end.
std::string Trim(std::string_view s);
std::string TrimLeft(std::string_view s);
std::string TrimRight(std::string_view s);
// Trim without a copy: the view into s between its leading and trailing blanks.
std::string_view TrimView(std::string_view s);

// ASCII-only case folding; inline, since every URL look-up folds each of its bytes.
inline char UpCaseChar(char c) { return (c >= 'a' && c <= 'z') ? char(c - 32) : c; }
inline char LowCaseChar(char c) { return (c >= 'A' && c <= 'Z') ? char(c + 32) : c; }
std::string UpperCase(std::string_view s);
std::string LowerCase(std::string_view s);
bool SameText(std::string_view a, std::string_view b);
// A hash of the ASCII-folded text: texts that SameText finds equal hash alike. Folds eight
// bytes at a time, for the look-ups a scan makes per link.
uint64_t FoldedHash(std::string_view s);
// Hash and equality of unordered containers keyed case-blind (ASCII); transparent, so a look-up
// takes the text as it is, without a folded copy.
struct TFoldedHasher {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return static_cast<size_t>(FoldedHash(s)); }
};
struct TFoldedEqual {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const { return SameText(a, b); }
};
// <0, 0, >0 comparing ASCII-folded bytes (unsigned).
int CompareText(std::string_view a, std::string_view b);
int CompareStr(std::string_view a, std::string_view b);

// 1-based position of sub in s, 0 when absent (also when sub is empty).
int Pos(std::string_view sub, std::string_view s);
// As Pos, starting the search at 1-based offset.
int PosEx(std::string_view sub, std::string_view s, int offset);
// Case-insensitive (ASCII) Pos.
int PosText(std::string_view sub, std::string_view s);
// Copy(s, index, count) with 1-based index; out-of-range parts are clipped.
std::string Copy(std::string_view s, int index, int count);
// Delete(s, index, count) with 1-based index; out-of-range parts are clipped.
void Delete(std::string& s, int index, int count);

bool StartsText(std::string_view prefix, std::string_view s);   // ASCII case-insensitive
bool EndsText(std::string_view suffix, std::string_view s);

// Decimal 32-bit integers: optional leading blanks, optional sign, digits, nothing after;
// "$hex" and "0x" hex forms are accepted as the class library does.
bool TryStrToInt(std::string_view s, int& value);
int StrToInt(std::string_view s);                // throws EConvertError "'x' is not a valid integer value"
int StrToIntDef(std::string_view s, int def);
bool TryStrToInt64(std::string_view s, int64_t& value);
int64_t StrToInt64Def(std::string_view s, int64_t def);
std::string IntToStr(int64_t v);

// File-name parts; the delimiters are "/", "\" and ":".
std::string ExtractFileExt(std::string_view path);      // with its dot, "" when none
std::string ExtractFileName(std::string_view path);
std::string ExtractFilePath(std::string_view path);     // with its trailing delimiter
std::string ChangeFileExt(std::string_view path, std::string_view ext);

bool FileExists(const std::string& path);        // a regular file (false for folders)
bool DirectoryExists(const std::string& path);

// Replace every occurrence (ASCII case-insensitive when ignoreCase) in one left-to-right pass.
std::string StringReplaceAll(std::string_view s, std::string_view from, std::string_view to,
                             bool ignoreCase = false);

}  // namespace plat
