/*
 * Implements byte-string helpers for trimming, ASCII case-blind comparison and hashing, 1-based
 * searching and editing, integer parsing, path splitting and replacing. FoldedHash and SameText
 * must agree on which bytes fold together, because hash containers use them as a pair. The integer
 * parsers all end in TryStrToInt64 and differ in range and in how they report failure. The
 * functions keep no state between calls.
 */
#include "platform/strings.h"

#include <climits>
#include <cstring>
#include <sys/stat.h>

namespace plat {

namespace {
inline bool Blank(char c) { return static_cast<unsigned char>(c) <= 32; }
}

std::string Trim(std::string_view s) { return std::string(TrimView(s)); }

// The result points into the caller's bytes and is valid only as long as they are. The second loop
// stops at i, so a text of blanks alone gives an empty view.
std::string_view TrimView(std::string_view s) {
    size_t i = 0, n = s.size();
    while (i < n && Blank(s[i])) ++i;
    while (n > i && Blank(s[n - 1])) --n;
    return s.substr(i, n - i);
}

std::string TrimLeft(std::string_view s) {
    size_t i = 0;
    while (i < s.size() && Blank(s[i])) ++i;
    return std::string(s.substr(i));
}

std::string TrimRight(std::string_view s) {
    size_t n = s.size();
    while (n > 0 && Blank(s[n - 1])) --n;
    return std::string(s.substr(0, n));
}


std::string UpperCase(std::string_view s) {
    std::string r(s);
    for (auto& c : r) c = UpCaseChar(c);
    return r;
}

std::string LowerCase(std::string_view s) {
    std::string r(s);
    for (auto& c : r) c = LowCaseChar(c);
    return r;
}

// Folding to upper case fixes where the bytes between "Z" and "a" sort: "aB" comes before "a_", as
// 66 < 95. If one text begins the other, the shorter comes first. Sorted string lists depend on
// this order.
int CompareText(std::string_view a, std::string_view b) {
    size_t n = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < n; ++i) {
        unsigned char x = static_cast<unsigned char>(UpCaseChar(a[i]));
        unsigned char y = static_cast<unsigned char>(UpCaseChar(b[i]));
        if (x != y) return x < y ? -1 : 1;
    }
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

int CompareStr(std::string_view a, std::string_view b) {
    int c = a.compare(b);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

bool SameText(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    // An empty view may have a null data pointer, which must not reach memcmp.
    if (a.empty()) return true;
    // Texts a look-up confirms are mostly the same bytes: one block compare settles those.
    if (std::memcmp(a.data(), b.data(), a.size()) == 0) return true;
    // From the end: texts such as URLs of one site share long beginnings.
    for (size_t i = a.size(); i-- > 0;)
        if (a[i] != b[i] && UpCaseChar(a[i]) != UpCaseChar(b[i])) return false;
    return true;
}

namespace {

constexpr uint64_t kOnes = 0x0101010101010101ULL;
constexpr uint64_t kHighBits = 0x8080808080808080ULL;

// The eight bytes of w with 'A'..'Z' turned into 'a'..'z'; bytes from 0x80 up stay as they are.
inline uint64_t FoldWord(uint64_t w) {
    // With the high bits cleared, the sums below reach at most 0x7F + 0x3F = 0xBE, so no byte
    // carries into its neighbour.
    const uint64_t low7 = w & ~kHighBits;
    const uint64_t atLeastA = low7 + (0x80 - 'A') * kOnes;      // high bit: byte >= 'A'
    const uint64_t aboveZ = low7 + (0x80 - 'Z' - 1) * kOnes;    // high bit: byte > 'Z'
    // For "A" (0x41) the sums are 0x80 and 0x66, so its bit is set and 0x20 makes it "a" (0x61).
    // For "[" (0x5B) the second sum is 0x80, which rules it out. ~w rules out bytes from 0x80 up.
    const uint64_t upper = atLeastA & ~aboveZ & ~w & kHighBits;
    return w | (upper >> 2);                                     // 0x80 >> 2 is the case bit
}

// Multiplying carries bits upwards only, so the shifts bring high bits down to where a table picks
// its bucket. Each step is reversible as long as the multipliers stay odd, so different inputs
// stay different.
inline uint64_t Mix(uint64_t h) {
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ULL;
    h ^= h >> 33;
    return h;
}

}  // namespace

uint64_t FoldedHash(std::string_view s) {
    // The length goes in first because the tail is padded with zeros: "a" and "a" followed by a
    // NUL would otherwise give the same word.
    uint64_t h = 0x9E3779B97F4A7C15ULL ^ s.size();
    const char* p = s.data();
    size_t n = s.size();
    for (; n >= 8; p += 8, n -= 8) {
        uint64_t w;
        // memcpy reads the word at any alignment. The word depends on the machine's byte order,
        // and so does the hash.
        std::memcpy(&w, p, 8);
        h = (h ^ FoldWord(w)) * 0x9E3779B97F4A7C15ULL;
        h ^= h >> 32;
    }
    if (n > 0) {
        uint64_t w = 0;
        std::memcpy(&w, p, n);
        h = (h ^ FoldWord(w)) * 0x9E3779B97F4A7C15ULL;
    }
    return Mix(h);
}

int Pos(std::string_view sub, std::string_view s) { return PosEx(sub, s, 1); }

int PosEx(std::string_view sub, std::string_view s, int offset) {
    // find would report an empty sub as present at the offset, so that case is settled here. An
    // offset past the end gives 0, which lets a loop step beyond its last match.
    if (sub.empty() || offset < 1 || static_cast<size_t>(offset) > s.size()) return 0;
    size_t p = s.find(sub, static_cast<size_t>(offset - 1));
    // Back to a position counted from the start of s, not from offset: PosEx("a", "banana", 3) is
    // 4.
    return p == std::string_view::npos ? 0 : static_cast<int>(p) + 1;
}

int PosText(std::string_view sub, std::string_view s) {
    // Folding changes no lengths, so the position also holds in the unfolded text.
    return Pos(UpperCase(sub), UpperCase(s));
}

std::string Copy(std::string_view s, int index, int count) {
    // The count is not reduced to match: Copy("hello", 0, 2) gives "he".
    if (index < 1) index = 1;
    if (count <= 0 || static_cast<size_t>(index) > s.size()) return {};
    return std::string(s.substr(static_cast<size_t>(index - 1), static_cast<size_t>(count)));
}

void Delete(std::string& s, int index, int count) {
    // Unlike Copy, an index below 1 leaves the text unchanged.
    if (index < 1 || count <= 0 || static_cast<size_t>(index) > s.size()) return;
    s.erase(static_cast<size_t>(index - 1), static_cast<size_t>(count));
}

bool StartsText(std::string_view prefix, std::string_view s) {
    return s.size() >= prefix.size() && SameText(s.substr(0, prefix.size()), prefix);
}

bool EndsText(std::string_view suffix, std::string_view s) {
    // The length test must come first, or the subtraction would wrap around for a suffix longer
    // than s.
    return s.size() >= suffix.size() && SameText(s.substr(s.size() - suffix.size()), suffix);
}

// The sign precedes the hex prefix, so "-$10" is -16. A prefix or sign without digits fails, as
// does a trailing blank. value is written only on success.
bool TryStrToInt64(std::string_view s, int64_t& value) {
    size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    bool neg = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) { neg = s[i] == '-'; ++i; }
    int base = 10;
    if (i < s.size() && s[i] == '$') { base = 16; ++i; }
    else if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) { base = 16; i += 2; }
    if (i >= s.size()) return false;
    unsigned long long acc = 0;
    // The negative range reaches one further than the positive one.
    const unsigned long long limit = neg ? 9223372036854775808ULL : 9223372036854775807ULL;
    for (; i < s.size(); ++i) {
        char c = s[i];
        int d;
        if (c >= '0' && c <= '9') d = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f') d = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F') d = c - 'A' + 10;
        else return false;
        // Tests before multiplying, so acc cannot overflow. At acc = 922337203685477580 a positive
        // decimal number may still take the digit 7 but not 8.
        if (acc > (limit - static_cast<unsigned long long>(d)) / static_cast<unsigned long long>(base)) return false;
        acc = acc * static_cast<unsigned long long>(base) + static_cast<unsigned long long>(d);
    }
    // Negating while unsigned lets the lowest value, -9223372036854775808, through without signed
    // overflow.
    value = neg ? static_cast<int64_t>(0 - acc) : static_cast<int64_t>(acc);
    return true;
}

bool TryStrToInt(std::string_view s, int& value) {
    int64_t v;
    // "$FFFFFFFF" parses as 4294967295 and is refused here, not wrapped to -1.
    if (!TryStrToInt64(s, v) || v < INT_MIN || v > INT_MAX) return false;
    value = static_cast<int>(v);
    return true;
}

int StrToInt(std::string_view s) {
    int v;
    if (!TryStrToInt(s, v)) throw EConvertError("'" + std::string(s) + "' is not a valid integer value");
    return v;
}

// def also stands in for numbers outside the int range, not only for malformed text.
int StrToIntDef(std::string_view s, int def) {
    int v;
    return TryStrToInt(s, v) ? v : def;
}

int64_t StrToInt64Def(std::string_view s, int64_t def) {
    int64_t v;
    return TryStrToInt64(s, v) ? v : def;
}

std::string IntToStr(int64_t v) { return std::to_string(v); }

namespace {
inline bool PathDelim(char c) { return c == '/' || c == '\\' || c == ':'; }

// Index of the last delimiter, or npos.
size_t LastDelim(std::string_view p) {
    for (size_t i = p.size(); i > 0; --i)
        if (PathDelim(p[i - 1])) return i - 1;
    return std::string_view::npos;
}
}  // namespace

// Stops at the first delimiter from the end, so a dot in a folder name does not count: "a.b/c"
// gives "". "x.tar.gz" gives ".gz", and a name such as ".cfg" is all extension.
std::string ExtractFileExt(std::string_view path) {
    for (size_t i = path.size(); i > 0; --i) {
        char c = path[i - 1];
        if (c == '.') return std::string(path.substr(i - 1));
        if (PathDelim(c)) break;
    }
    return {};
}

std::string ExtractFileName(std::string_view path) {
    size_t d = LastDelim(path);
    return std::string(d == std::string_view::npos ? path : path.substr(d + 1));
}

std::string ExtractFilePath(std::string_view path) {
    size_t d = LastDelim(path);
    return d == std::string_view::npos ? std::string() : std::string(path.substr(0, d + 1));
}

// ext must bring its own dot: "a.txt" with "bak" becomes "abak". An empty ext removes the
// extension, and a path without one has ext appended.
std::string ChangeFileExt(std::string_view path, std::string_view ext) {
    std::string e = ExtractFileExt(path);
    return std::string(path.substr(0, path.size() - e.size())) + std::string(ext);
}

bool FileExists(const std::string& path) {
    struct stat st;
    // stat follows symbolic links, so a link to a regular file counts. Any failure of stat, a
    // denied folder included, reads as false.
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool DirectoryExists(const std::string& path) {
    struct stat st;
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string StringReplaceAll(std::string_view s, std::string_view from, std::string_view to, bool ignoreCase) {
    // An empty needle would match at i again and again without moving on.
    if (from.empty()) return std::string(s);
    // The folded copies serve only to find matches. Offsets carry over to s, from which the kept
    // parts are taken in their own case.
    std::string hay = ignoreCase ? UpperCase(s) : std::string(s);
    std::string needle = ignoreCase ? UpperCase(from) : std::string(from);
    std::string out;
    out.reserve(s.size());
    size_t i = 0;
    while (true) {
        size_t p = hay.find(needle, i);
        if (p == std::string::npos) break;
        out.append(s.substr(i, p - i));
        out.append(to);
        // Continues behind the match in the source, so inserted text is not searched again: "aaaa"
        // with "aa" replaced by "a" gives "aa".
        i = p + from.size();
    }
    out.append(s.substr(i));
    return out;
}

}  // namespace plat
