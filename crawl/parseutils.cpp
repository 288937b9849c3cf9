#include "crawl/parseutils.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/files.h"
#include "platform/strings.h"
#include "platform/thread.h"

namespace prowl {

void SplitAt(std::string_view sep, std::string& text, bool caseSensitive, std::string& head) {
    if (sep.empty()) {
        head = std::move(text);
        text.clear();
        return;
    }
    head.clear();
    // The position is 1-based and 0 means not found, hence the p - 1 below. With "a=b=c" and "=" p
    // is 2: head becomes "a" and two characters are erased, leaving "b=c".
    int p = caseSensitive ? plat::Pos(sep, text) : plat::PosText(sep, text);
    if (p == 0) {
        head = std::move(text);
        text.clear();
        return;
    }
    head.assign(text, 0, static_cast<size_t>(p - 1));
    text.erase(0, static_cast<size_t>(p - 1) + sep.size());
}

void SplitAtPipe(const std::string& text, std::string& rest, std::string& head) {
    head.clear();
    rest = text;
    if (text.find('|') != std::string::npos) SplitAt("|", rest, true, head);
}

namespace {

bool EntryExists(const std::string& path) {
    struct stat st;
    // lstat does not follow links, so a link whose target is gone still counts as a taken name.
    return ::lstat(path.c_str(), &st) == 0;
}

// CR LF, lone CR and lone LF all become CR LF.
std::string NormaliseLineBreaks(const std::string& s) {
    std::string out;
    out.reserve(s.size() + s.size() / 16);
    for (size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (c == '\r') {
            out += "\r\n";
            // The LF of a CR LF pair is skipped, or the pair would yield two breaks: "a\r\nb\rc"
            // becomes "a\r\nb\r\nc".
            if (i + 1 < s.size() && s[i + 1] == '\n') ++i;
        } else if (c == '\n') {
            out += "\r\n";
        } else {
            out += c;
        }
    }
    return out;
}

[[noreturn]] void LoadError(const std::string& path, const std::string& cause) {
    throw ELoadFileError("** Error Loading File: " + path + "\r\n" + cause);
}

// Reads the whole file in 2048-byte blocks with NULs removed; false when it does not exist.
bool ReadBlocks(const std::string& path, std::string& out, bool pump) {
    out.clear();
    if (!plat::FileExists(path)) return false;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) LoadError(path, std::strerror(errno));
    try {
        char block[2048];
        while (true) {
            ssize_t n = ::read(fd, block, sizeof block);
            if (n < 0) {
                if (errno == EINTR) continue;
                LoadError(path, std::strerror(errno));
            }
            if (n == 0) break;
            // std::remove packs the kept bytes to the front and returns their new end, so a block
            // of n bytes with k NULs adds n - k bytes.
            char* end = std::remove(block, block + n, '\0');
            out.append(block, static_cast<size_t>(end - block));
            if (pump) PumpUiMessages();
        }
    } catch (const ELoadFileError&) {
        ::close(fd);
        throw;
    } catch (const std::exception& e) {
        ::close(fd);
        LoadError(path, e.what());
    }
    ::close(fd);
    return true;
}

}  // namespace

std::string UniqueFileName(const std::string& path) {
    std::string ext = plat::ExtractFileExt(path);
    std::string stem = path.substr(0, path.size() - ext.size());
    std::string candidate = path;
    // The number goes between stem and extension: with "a.txt" and "a1.txt" present the result is
    // "a2.txt". The name is looked up, not reserved.
    for (long n = 1; EntryExists(candidate); ++n) candidate = stem + std::to_string(n) + ext;
    return candidate;
}

bool SaveStringToFile(const std::string& path, const std::string& text) noexcept {
    try {
        plat::WriteFileAtomic(path, text);
        return true;
    } catch (...) {
        return false;
    }
}

bool LoadFileToList(const std::string& path, TStringList& list) {
    list.Clear();
    std::string raw;
    // On the UI thread pending events run between blocks, when list is already cleared, so a
    // handler that reads it then finds no entries.
    if (!ReadBlocks(path, raw, true)) return false;
    list.SetText(NormaliseLineBreaks(raw));
    return true;
}

bool LoadFileToString(const std::string& path, std::string& text) {
    std::string raw;
    text.clear();
    if (!ReadBlocks(path, raw, false)) return false;
    text = NormaliseLineBreaks(raw);
    return true;
}

namespace {

// Applies the replacements one after the other, each to every occurrence.
std::string ReplaceInOrder(std::string_view text,
                           std::initializer_list<std::pair<std::string_view, std::string_view>> steps) {
    std::string s(text);
    for (const auto& [from, to] : steps) s = plat::StringReplaceAll(s, from, to);
    return s;
}

}  // namespace

std::string DecodeEntities(std::string_view text) {
    // The "&amp;" step is last so that its "&" is not read again: "&amp;lt;" gives "&lt;", not
    // "<".
    return ReplaceInOrder(text, {{"&lt;", "<"}, {"&gt;", ">"}, {"&apos;", "'"}, {"&#39;", "'"},
                                 {"&quot;", "\""}, {"&amp;", "&"}});
}

namespace {

void AppendUtf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Decodes the numeric reference at text[i] ("&#..."); the length taken, 0 when it is none.
size_t NumericRef(std::string_view text, size_t i, std::string& out) {
    size_t j = i + 2;
    const bool hex = j < text.size() && (text[j] == 'x' || text[j] == 'X');
    if (hex) ++j;
    const size_t digitsStart = j;
    uint32_t cp = 0;
    for (; j < text.size(); ++j) {
        const int d = hex ? HexDigit(text[j]) : (text[j] >= '0' && text[j] <= '9' ? text[j] - '0' : -1);
        if (d < 0) break;
        if (cp <= 0x10FFFF) cp = cp * (hex ? 16 : 10) + static_cast<uint32_t>(d);  // saturates past the range
    }
    if (j == digitsStart) return 0;
    if (j < text.size() && text[j] == ';') ++j;
    if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
    AppendUtf8(out, cp);
    return j - i;
}

}  // namespace

std::string DecodeCharRefs(std::string_view text) {
    if (text.find('&') == std::string_view::npos) return std::string(text);
    static constexpr std::pair<std::string_view, char> kNamed[] = {
        {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        if (text[i] != '&') {
            out += text[i++];
            continue;
        }
        size_t taken = 0;
        if (i + 1 < text.size() && text[i + 1] == '#') {
            taken = NumericRef(text, i, out);
        } else {
            for (const auto& [name, ch] : kNamed)
                if (plat::StartsText(name, text.substr(i))) {
                    out += ch;
                    taken = name.size();
                    break;
                }
        }
        if (taken == 0) {
            out += '&';
            taken = 1;
        }
        i += taken;
    }
    return out;
}

std::string PercentDecode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        int hi = -1, lo = -1;
        if (text[i] == '%' && i + 2 < text.size() && (hi = HexDigit(text[i + 1])) >= 0 &&
            (lo = HexDigit(text[i + 2])) >= 0) {
            out += static_cast<char>(hi * 16 + lo);
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string EncodeEntities(std::string_view text) {
    // With "&" later in the list, the "&" of entities just made would be escaped too, turning "<"
    // into "&amp;lt;".
    return ReplaceInOrder(text, {{"&", "&amp;"}, {"<", "&lt;"}, {">", "&gt;"}, {"'", "&apos;"},
                                 {"\"", "&quot;"}});
}

std::string EncodeEntitiesHtml(std::string_view text) {
    std::string s = ReplaceInOrder(text, {{"& ", "&amp; "}, {"&\t", "&amp;\t"}, {"&\r", "&amp;\r"},
                                          {"&\n", "&amp;\n"}, {"<", "&lt;"}, {">", "&gt;"},
                                          {"'", "&#39;"}, {"\"", "&quot;"}});
    // A final "&" has no following character for the pairs above to match. The entities added
    // there end in ";", so this "&" comes from the text: "A & B&" becomes "A &amp; B&amp;".
    if (!s.empty() && s.back() == '&') s += "amp;";
    return s;
}

bool ValidateProjectName(const std::string& name, std::string& message) noexcept {
    try {
        message.clear();
        std::string n = plat::Trim(name);
        if (n.empty()) {
            message = "A project name cannot be blank.";
            return false;
        }
        if (n.size() > 50) {
            message = "A project name cannot be more than 50 characters in length.";
            return false;
        }
        // The name becomes a registry key and a file name: path separators and control
        // characters are refused along with the characters of the message.
        static constexpr std::string_view kForbidden = "?!.*|\"<>:/\\%=&#()[]{};@";
        // The bytes are read as unsigned, so those from 128 up stay above the control range and
        // non-ASCII letters pass.
        for (unsigned char c : n) {
            if (c < 32 || c == 127 || kForbidden.find(static_cast<char>(c)) != std::string_view::npos) {
                message =
                    "A project name cannot contain any of the following characters: "
                    "?!.*|\"<>:/\\%=&#()[]{};@";
                return false;
            }
        }
        return true;
    } catch (...) {
        // Assigning the text can itself throw when memory is short, and an exception leaving a
        // noexcept function would end the program.
        try {
            message = "An error occured when trying to validate the Project name.";
        } catch (...) {
        }
        return false;
    }
}

void PumpUiMessages() {
    if (plat::Application::IsUiThread()) plat::Application::ProcessMessages();
}

}  // namespace prowl
