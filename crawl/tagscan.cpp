// String-based tag scanner. Internally 0-based indexes into string_views, every access checked
// against the view's size; the interfaces speak 1-based positions.
#include "crawl/tagscan.h"

#include "platform/strings.h"
#include "platform/thread.h"

namespace prowl {

namespace {

constexpr size_t npos = std::string_view::npos;

// Code 0 is not a blank here, so a NUL byte stays part of a name or value, and so do bytes above
// 127.
bool IsBlankOrCtl(char c) {
    unsigned char u = static_cast<unsigned char>(c);
    return u >= 1 && u <= 32;
}

bool IsQuote(char c) { return c == '"' || c == '\''; }

bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The size test comes first because substr throws when i is past the end. A tail shorter than what
// compares unequal, so callers need no length check of their own.
bool At(std::string_view s, size_t i, std::string_view what) {
    return i <= s.size() && s.substr(i, what.size()) == what;
}

// Index of the quote closing the one at open, stepping over "<%...%>" blocks; npos when the
// quote or a block inside it is not closed.
size_t FindClosingQuote(std::string_view s, size_t open) {
    // The caller guarantees that s[open] exists and is a quote; it is the sole index here taken
    // without a test.
    const char q = s[open];
    size_t j = open + 1;
    while (j < s.size()) {
        if (s[j] == q) return j;
        if (At(s, j, "<%")) {
            // The search starts behind "<%", so the "%" of "<%>" cannot serve as its own closer.
            // In "a<%="b"%>c" with quotes around it, the quotes around b are stepped over and the
            // last one is returned.
            size_t k = s.find("%>", j + 2);
            if (k == npos) return npos;
            j = k + 2;
            continue;
        }
        ++j;
    }
    return npos;
}

// A quoted attribute value as ParseTag keeps it: quotes kept, CR LF, CR, LF and TAB each one blank.
std::string QuotedEntryValue(std::string_view quoted) {
    std::string out;
    out.reserve(quoted.size());
    for (size_t i = 0; i < quoted.size(); ++i) {
        char c = quoted[i];
        if (c == '\r') {
            // The LF is swallowed with its CR, so a value can come out shorter than its source,
            // and positions in it do not map back to the page.
            if (i + 1 < quoted.size() && quoted[i + 1] == '\n') ++i;
            out += ' ';
        } else if (c == '\n' || c == '\t') {
            out += ' ';
        } else {
            out += c;
        }
    }
    return out;
}

size_t SkipBlanks(std::string_view s, size_t i) {
    while (i < s.size() && IsBlankOrCtl(s[i])) ++i;
    return i;
}

}  // namespace

// For "a <!-- <b> --> <i>" the first "<" is at index 2; the comment ends before index 14, the next
// "<" is at index 15 and is followed by a letter, so the result is 16. The <b> inside the comment
// is never looked at.
int FindTagStart(std::string_view text) {
    size_t p = text.find('<');
    if (p == npos) return 0;
    for (;;) {
        if (p + 1 < text.size()) {
            char n = text[p + 1];
            // A "/" after "<" does not count as a tag start, so closing tags are passed over like
            // any stray "<".
            if (IsAsciiLetter(n) || n == ':' || n == '_') return static_cast<int>(p) + 1;
        }
        size_t from = p + 1;
        // An unclosed comment or block gives 0 at once, unlike a stray last "<", because
        // everything behind it belongs to the comment or block.
        if (At(text, p, "<!--")) {
            size_t q = text.find("-->", p + 4);
            if (q == npos) return 0;
            from = q + 3;
        } else if (At(text, p, "<%")) {
            size_t q = text.find("%>", p + 2);
            if (q == npos) return 0;
            from = q + 2;
        }
        size_t np = from < text.size() ? text.find('<', from) : npos;
        // This is the fallback for a last "<" that opens no tag: "x </b>" gives 3. Callers must
        // therefore not take a result above 0 as proof that a tag name follows.
        if (np == npos) return static_cast<int>(p) + 1;
        p = np;
    }
}

int FindTagEnd(std::string_view text, bool& commentFound, int& commentPos) {
    commentFound = false;
    commentPos = 0;
    // Set while the last thing seen, blanks aside, is "=". A quote opens a quoted value just then:
    // in title="a>b" the inner ">" is skipped, while the apostrophe in title=it's is an ordinary
    // character.
    bool afterEq = false;
    size_t i = 0;
    while (i < text.size()) {
        char c = text[i];
        if (c == '<') {
            // Index 0 is the tag's own "<"; without this step every tag would be refused as
            // improperly ended by the test further down.
            if (i == 0) {
                afterEq = false;
                ++i;
                continue;
            }
            if (At(text, i, "<%")) {
                // Skip to the first "%" or the first character followed by ">".
                size_t j = i + 2;
                while (j < text.size() && text[j] != '%' && !(j + 1 < text.size() && text[j + 1] == '>')) ++j;
                if (j >= text.size()) return -2;
                afterEq = false;
                i = (text[j] == '%' && j + 1 < text.size() && text[j + 1] == '>') ? j + 2 : j + 1;
                continue;
            }
            if (At(text, i, "<!--")) {
                size_t q = text.find("-->", i + 4);
                if (q == npos) return -2;
                commentFound = true;
                commentPos = static_cast<int>(i) + 1;
                // q is the 0-based index of "-->", so its ">" has the 1-based position q + 3. In
                // "<a <!--x-->" the comment starts at index 3 and q is 8: commentPos is 4 and the
                // result 11.
                return static_cast<int>(q) + 3;
            }
            return -2;  // "HTML Element improperly ended."
        }
        if (c == '=') {
            afterEq = true;
        } else if (IsBlankOrCtl(c)) {
            // white space keeps the "=" remembered
        } else if (IsQuote(c) && afterEq) {
            // An unclosed quote makes the tag malformed instead of letting the value run on to
            // some later ">".
            size_t close = FindClosingQuote(text, i);
            if (close == npos) return -2;
            afterEq = false;
            i = close + 1;
            continue;
        } else if (c == '>') {
            return static_cast<int>(i) + 1;
        } else {
            afterEq = false;
        }
        ++i;
    }
    return static_cast<int>(text.size()) + 1;
}

// Finds the tag's extent with FindTagStart and FindTagEnd, copies its inside to a string and cuts
// items off the front until none is left. Two failures can be told apart: no tag leaves start and
// end 0, a malformed tag leaves start set and end -2. In the second case name and attrs may
// already hold what was read before the fault, so they count only when the result is true.
bool ParseTag(std::string_view text, std::string& name, plat::TStringList& attrs, bool& selfClosing,
              bool& commentFound, int& commentPos, int& end, int& start) {
    name.clear();
    attrs.Clear();
    end = 0;
    commentPos = 0;
    commentFound = false;
    selfClosing = false;
    start = FindTagStart(text);
    if (start < 1) {
        start = 0;
        return false;
    }
    // From here FindTagEnd's positions are relative to the tag; start has to be added back before
    // they are handed out.
    std::string_view tag = text.substr(static_cast<size_t>(start) - 1);
    int relComment = 0;
    int r = FindTagEnd(tag, commentFound, relComment);
    if (r == -2) {
        end = -2;
        return false;
    }
    // r is the 1-based position of ">" in tag (tag length + 1 when the text ends first).
    size_t gt = static_cast<size_t>(r) - 1;                       // index of ">" in tag
    // The slash directly before ">" belongs to the tag, even after a bare value: "<a href=x/>" is
    // self-closing and its value is x. A tag that the text's end cuts off after the slash counts
    // too.
    selfClosing = !commentFound && gt >= 1 && gt - 1 < tag.size() && tag[gt - 1] == '/';
    size_t innerEnd = gt;
    // Nothing from the comment on is read as an attribute.
    if (commentFound) {
        commentPos = start + relComment - 1;
        innerEnd = static_cast<size_t>(relComment) - 1;
    } else if (selfClosing) {
        innerEnd = gt - 1;
    }
    end = start + r;
    // For "<br />" at position 1, r is 6, gt 5 and innerEnd 4, so "br " is cut out and end becomes
    // 7. The test for innerEnd > 1 keeps "<>" and "</>" from asking for a wrong length; they give
    // an empty name. inner and rest are views into innerStr, which must stay unchanged while they
    // are used.
    std::string innerStr = plat::Trim(innerEnd > 1 ? tag.substr(1, innerEnd - 1) : std::string_view());
    std::string_view inner = innerStr;

    size_t n = 0;
    while (n < inner.size() && !IsBlankOrCtl(inner[n]) && inner[n] != '<') ++n;
    // The name also stops at "<", so a block written right against it becomes an item of its own.
    name = std::string(inner.substr(0, n));
    if (n >= inner.size()) return true;

    std::string_view rest = inner.substr(n);
    // Each pass must shorten rest, or the loop would not end. The name length k can be 0 when rest
    // begins with "=", but that case goes on to the value part, which moves past the "=".
    for (;;) {
        size_t i = SkipBlanks(rest, 0);
        rest = rest.substr(i);
        if (rest.empty()) return true;
        if (At(rest, 0, "<%") || At(rest, 0, "<!--")) {
            std::string_view closer = rest[1] == '%' ? "%>" : "-->";
            size_t k = rest.find(closer, rest[1] == '%' ? 2 : 4);
            // A block without its closer takes all that is left as one entry.
            size_t len = k == npos ? rest.size() : k + closer.size();
            attrs.Add(std::string(rest.substr(0, len)));
            rest = rest.substr(len);
            continue;
        }
        if (rest[0] == '<') {
            end = -2;
            return false;
        }
        if (IsQuote(rest[0])) {
            size_t close = rest.find(rest[0], 1);
            if (close == npos) {
                end = -2;
                return false;
            }
            attrs.Add("=" + QuotedEntryValue(rest.substr(0, close + 1)));
            rest = rest.substr(close + 1);
            continue;
        }
        size_t k = 0;
        while (k < rest.size() && !IsBlankOrCtl(rest[k]) && rest[k] != '=') ++k;
        std::string attrName(rest.substr(0, k));
        size_t j = SkipBlanks(rest, k);
        if (j >= rest.size() || rest[j] != '=') {
            attrs.Add(attrName + "=");
            // Only the name is taken off; blanks behind it are skipped by the next pass. "checked
            // name=a" gives "checked=" and then "name=a".
            rest = rest.substr(k);
            continue;
        }
        j = SkipBlanks(rest, j + 1);
        if (j >= rest.size()) {
            attrs.Add(attrName + "=");
            return true;
        }
        if (IsQuote(rest[j])) {
            size_t close = rest.find(rest[j], j + 1);
            if (close == npos) {
                end = -2;
                return false;
            }
            attrs.Add(attrName + "=" + QuotedEntryValue(rest.substr(j, close + 1 - j)));
            rest = rest.substr(close + 1);
            continue;
        }
        size_t v = j;
        while (v < rest.size() && !IsBlankOrCtl(rest[v]) && rest[v] != '=') ++v;
        size_t after = SkipBlanks(rest, v);
        // In "a= b=c" the word b is followed by "=", so the entries are "a=" and "b=c". Without
        // this look ahead, b would become the value of a and c would lose its name.
        if (after < rest.size() && rest[after] == '=') {
            // The bare word is the next item's name.
            attrs.Add(attrName + "=");
            rest = rest.substr(j);
            continue;
        }
        attrs.Add(attrName + "=" + std::string(rest.substr(j, v - j)));
        rest = rest.substr(v);
    }
}

void BlankComments(std::string_view text, std::string& result) {
    result.assign(text);
    size_t p = result.find("<!--");
    while (p != npos) {
        // The closer is searched behind the whole opener, so "<!-->" does not close itself.
        size_t from = p + 4;
        size_t q = result.find("-->", from);
        // An unclosed comment is blanked to the end of the text.
        size_t to = q == npos ? result.size() : q;
        for (size_t i = from; i < to; ++i)
            if (result[i] != '\r' && result[i] != '\n' && result[i] != ' ') result[i] = ' ';
        if (q == npos) break;
        p = result.find("<!--", q + 3);
    }
}

void BlankScripts(std::string& text) {
    try {
        // The upper-case copy is made once and never changed, while text is overwritten. Its
        // indexes are used on text, which requires UpperCase to keep the length.
        const std::string up = plat::UpperCase(text);
        size_t p = up.find("<SCRIPT");
        while (p != npos) {
            size_t after = p + 7;
            if (after >= text.size()) break;
            // This turns "<script src=x>" into "<script>" followed by blanks, so the element's
            // attributes disappear together with its body.
            text[after] = '>';
            size_t q = up.find("</SCRIPT>", after + 1);
            size_t to = q == npos ? text.size() : q;
            for (size_t i = after + 1; i < to; ++i)
                if (text[i] != '\r' && text[i] != '\n' && text[i] != ' ') text[i] = ' ';
            // On the user-interface thread other handlers can run here. They must not change text,
            // since its size and the indexes from the copy are used afterwards.
            plat::Application::ProcessMessages();  // a no-op off the user-interface thread
            if (q == npos) break;
            p = up.find("<SCRIPT", q + 9);
        }
    } catch (...) {
        // a failure stops the blanking; what was blanked stays
    }
}

// The markers are searched in t, but the result is cut from text, so it keeps its original case;
// both need the same length for that. With "[" and "]", "a[b]c" gives "b" and position 4, the "]"
// itself; with includeMarkers it gives "[b]" and position 5. A missing marker leaves the result
// empty.
void ExtractBetween(std::string_view text, std::string_view startMarker, std::string_view endMarker,
                    std::string& result, bool caseSensitive, bool includeMarkers, int& position) {
    result.clear();
    position = -1;
    if (text.empty()) return;
    std::string t, s, e;
    if (caseSensitive) {
        t = text, s = startMarker, e = endMarker;
    } else {
        t = plat::UpperCase(text), s = plat::UpperCase(startMarker), e = plat::UpperCase(endMarker);
    }
    size_t from = 0;
    if (!s.empty()) {
        size_t p = t.find(s);
        if (p == npos) return;
        from = includeMarkers ? p : p + s.size();
    }
    if (e.empty()) {
        result.assign(text.substr(std::min(from, text.size())));
        position = static_cast<int>(text.size()) + 1;
        return;
    }
    size_t q = from <= t.size() ? t.find(e, from) : npos;
    if (q == npos) return;
    size_t stop = includeMarkers ? q + e.size() : q;
    result.assign(text.substr(from, stop - from));
    position = static_cast<int>(stop) + 1;
}

void TrimLeftCtl(std::string& text) {
    size_t i = SkipBlanks(text, 0);
    text.erase(0, i);
}

// text and value must be different strings, because value is emptied before text is read.
void ExtractQuoted(std::string& text, std::string& value) {
    value.clear();
    size_t i = SkipBlanks(text, 0);
    if (i >= text.size() || !IsQuote(text[i])) return;
    // An empty pair of quotes is removed and gives an empty value; only the shortened text tells
    // it from a text with no quoted string.
    if (i + 1 < text.size() && text[i + 1] == text[i]) {
        text.erase(0, i + 2);
        return;
    }
    size_t close = FindClosingQuote(text, i);
    if (close == npos) return;
    value = text.substr(i + 1, close - i - 1);
    text.erase(0, close + 1);
}

void ExtractAttrValue(std::string& text, std::string& value) {
    value.clear();
    size_t i = SkipBlanks(text, 0);
    if (i >= text.size()) return;
    if (IsQuote(text[i])) {
        ExtractQuoted(text, value);
        return;
    }
    // A bare value runs to a blank, "=", ">" or a "<" that opens no block. From "post>" it takes
    // "post" and leaves ">" for the caller.
    size_t j = i;
    while (j < text.size()) {
        char c = text[j];
        if (IsBlankOrCtl(c) || c == '=' || c == '>') break;
        if (c == '<') {
            if (!At(text, j, "<%")) break;
            // A server-side block inside a bare value belongs to the value, up to its "%>".
            size_t k = text.find("%>", j + 2);
            j = k == npos ? text.size() : k + 2;
            continue;
        }
        ++j;
    }
    if (j >= text.size()) {
        value = plat::Trim(std::string_view(text).substr(i));
        text.clear();
        return;
    }
    char c = text[j];
    // A word followed by "=" is the next attribute's name, not a value. For " name=x " both text
    // and value tell the caller that nothing was taken: text is unchanged, value empty.
    if (c == '=') return;
    if (IsBlankOrCtl(c)) {
        size_t k = SkipBlanks(text, j);
        // The same rule with blanks before the "=", as in "name =x".
        if (k < text.size() && text[k] == '=') return;
    }
    value = plat::Trim(std::string_view(text).substr(i, j - i));
    text.erase(0, j);
}

}  // namespace prowl
