/*
 * Checks the markup scanner on short literal texts: finding a tag and its end, splitting it into a
 * name and attribute entries, blanking comments and scripts, and cutting out values. Positions
 * count from 1, which leaves 0 free for "no tag"; -2 stands for a malformed tag and -1 for markers
 * that were not found. FindTagEnd takes text that begins at the tag, while ParseTag looks for the
 * tag itself and reports positions in the whole text. The last test asks for no exact answers,
 * just for results that stay inside the text.
 */
#include "crawl/tagscan.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace prowl;

namespace {

// Holds the result of ParseTag and its seven output arguments, so a case can compare them by name.
struct Tag {
    bool ok = false;
    std::string name;
    std::vector<std::string> attrs;
    bool selfClosing = false, comment = false;
    int commentPos = 0, end = 0, start = 0;
};

Tag Parse(std::string_view text) {
    Tag t;
    plat::TStringList attrs;
    t.ok = ParseTag(text, t.name, attrs, t.selfClosing, t.comment, t.commentPos, t.end, t.start);
    t.attrs = attrs.ToVector();
    return t;
}

// Drops the two comment outputs for cases where the position alone matters. The text has to begin
// at the "<" of the tag.
int TagEnd(std::string_view text) {
    bool comment = false;
    int cp = 0;
    return FindTagEnd(text, comment, cp);
}

}  // namespace

TEST(TagScan, FindTagStartSkipsCommentsAndServerBlocks) {
    // In the first case the comment takes places 3 to 14, so the <b> inside it is passed over and
    // the answer is 16, the "<" of <p>.
    struct Case { const char* text; int pos; } cases[] = {
        {"a <!-- <b> --> <p>", 16},
        {"x < 1", 3},
        {"no tag here", 0},
        {"<% <b> %><i>", 10},
        {"<!-- open", 0},              // comment never ends
        {"<%= x", 0},                  // block never ends
        {"<_x>", 1},
        {"< <:a>", 3},
        {"1<2", 2},                    // last "<" examined, though it opens no tag
    };
    for (const Case& c : cases) EXPECT_EQ(FindTagStart(c.text), c.pos) << c.text;
}

TEST(TagScan, FindTagEndQuotesCommentsAndMalformedTags) {
    // The answer is the place of the closing ">". In the first case the ">" at 11 stands inside
    // quotes and does not count, so the tag ends at 14. A comment inside the tag ends it at the
    // comment's own ">": the ninth case gives 19, although another ">" follows at 21.
    struct Case { const char* text; int pos; } cases[] = {
        {"<a href='x>y'>", 14},
        {"<a title=x'y>", 13},         // a quote not after "=" is ordinary
        {"<a <b>", -2},
        {"<a href=\"x", -2},           // unterminated quoted value
        {"<a href = 'p<%='>'%>q'>", 23},  // block inside a quoted value is stepped over
        {"<a <% x %> b>", 13},
        {"<a <%", -2},
        {"<a href=x", 10},             // no ">": length + 1
        {"<a x=\"1\" <!-- c --> >", 19},
        {"<a <!-- c", -2},
    };
    for (const Case& c : cases) EXPECT_EQ(TagEnd(c.text), c.pos) << c.text;
    bool comment = false;
    int cp = 0;
    EXPECT_EQ(FindTagEnd("<a x <!-- c -->", comment, cp), 15);
    EXPECT_TRUE(comment);
    // The comment's position is that of its "<", counted from the start of the tag.
    EXPECT_EQ(cp, 6);
}

TEST(TagScan, ParseTagNamesAndAttributeEntries) {
    // An entry is name=value without the blanks around "=", and quotes stay part of it. A word
    // without a value gets a bare "=", a quoted value without a name starts with "=", and a server
    // block is an entry of its own. Inside a value a line break pair becomes one space and so does
    // a tab.
    struct Case {
        const char* text;
        const char* name;
        std::vector<std::string> attrs;
        bool selfClosing;
    } cases[] = {
        {"<form name='login' action=login.asp method = post>", "form",
         {"name='login'", "action=login.asp", "method=post"}, false},
        {"<input type=checkbox checked>", "input", {"type=checkbox", "checked="}, false},
        {"<br/>", "br", {}, true},
        {"<img src=\"a\r\nb\tc\" />", "img", {"src=\"a b c\""}, true},
        {"<x 'lone' <% code %> a= >", "x", {"='lone'", "<% code %>", "a="}, false},
        {"<x a = b=1>", "x", {"a=", "b=1"}, false},  // a bare word followed by "=" is a name
        {"<p>", "p", {}, false},
    };
    for (const Case& c : cases) {
        Tag t = Parse(c.text);
        EXPECT_TRUE(t.ok) << c.text;
        EXPECT_EQ(t.name, c.name) << c.text;
        EXPECT_EQ(t.attrs, c.attrs) << c.text;
        EXPECT_EQ(t.selfClosing, c.selfClosing) << c.text;
    }
}

TEST(TagScan, ParseTagPositionsAndFailures) {
    Tag t = Parse("ab <i x=1> tail");
    ASSERT_TRUE(t.ok);
    EXPECT_EQ(t.start, 4);
    // Counted in the whole text, not from the tag: the ">" is at 10, so the end is 11. FindTagEnd,
    // by contrast, gives the place of the ">" itself.
    EXPECT_EQ(t.end, 11);                 // just after ">"

    t = Parse("plain text");
    EXPECT_FALSE(t.ok);
    EXPECT_EQ(t.start, 0);

    // A start was found here, but the second "<" comes before any ">", so the end reports the
    // failure.
    t = Parse("<a <b>");
    EXPECT_FALSE(t.ok);
    EXPECT_EQ(t.end, -2);

    t = Parse("<a x=\"open>");          // unterminated quote: malformed
    EXPECT_FALSE(t.ok);
    EXPECT_EQ(t.end, -2);

    t = Parse("<a x title=\"z\" <!-- c --> >");
    ASSERT_TRUE(t.ok);
    EXPECT_TRUE(t.comment);
    EXPECT_EQ(t.commentPos, 16);
    EXPECT_EQ(t.attrs, (std::vector<std::string>{"x=", "title=\"z\""}));  // inner text ends at the comment
}

TEST(TagScan, BlankingKeepsLengthAndLineBreaks) {
    std::string out;
    // The comment marks stay and each character between them becomes a space. The length does not
    // change, so a position found in the blanked text also fits the original.
    BlankComments("a<!--bc-->d", out);
    EXPECT_EQ(out, "a<!--  -->d");
    // The output is replaced, not added to, and a comment that does not end is blanked to the end
    // of the text.
    BlankComments("x<!--a\r\nb-->y<!--zz", out);
    EXPECT_EQ(out, "x<!-- \r\n -->y<!--  ");

    std::string s = "<script src=x>var a;</script>";
    BlankScripts(s);
    // The attributes go too: the ">" moves up to stand right behind the name, and the 6 characters
    // left of the opening tag plus the 6 of code make 12 spaces.
    EXPECT_EQ(s, "<script>" + std::string(12, ' ') + "</script>");
    s = "a<SCRIPT>x\ny</script>b<Script>q";
    BlankScripts(s);
    EXPECT_EQ(s, "a<SCRIPT> \n </script>b<Script> ");
}

TEST(TagScan, ExtractBetweenMarkers) {
    struct Case {
        const char* text; const char* from; const char* to;
        bool caseSensitive, include;
        const char* result; int pos;
    } cases[] = {
        {"x<FORM a>y</form>z", "<form", "</form", false, true, "<FORM a>y</form", 17},
        {"x<FORM a>y</form>z", "<form", "</form", false, false, " a>y", 11},
        {"x<FORM a>y</form>z", "<form", "</form", true, false, "", -1},
        {"abc", "", "c", true, false, "ab", 3},
        {"abc", "b", "", true, false, "c", 4},
        {"abc", "z", "", true, false, "", -1},
        {"", "", "", true, false, "", -1},
        {"f(x", "f(", ")", false, false, "", -1},
    };
    for (const Case& c : cases) {
        // Both outputs start with wrong values, so a failed search must set them as well, to an
        // empty text and -1.
        std::string r = "junk";
        int pos = 99;
        ExtractBetween(c.text, c.from, c.to, r, c.caseSensitive, c.include, pos);
        EXPECT_EQ(r, c.result) << c.text << " " << c.from;
        EXPECT_EQ(pos, c.pos) << c.text << " " << c.from;
    }
}

TEST(TagScan, QuotedAndBareValues) {
    // The value is cut off the front of the text, quotes included, and the rest is left for the
    // next call. Without a complete quoted value the text stays as it was, and a quote inside a
    // server block does not end the value.
    struct Case { const char* text; const char* value; const char* rest; } quoted[] = {
        {"  'a b' tail", "a b", " tail"},
        {"\"\"x", "", "x"},
        {"'unterminated", "", "'unterminated"},
        {"bare", "", "bare"},
        {"'a<%'%>b' c", "a<%'%>b", " c"},
    };
    for (const Case& c : quoted) {
        std::string text = c.text, value = "junk";
        ExtractQuoted(text, value);
        EXPECT_EQ(value, c.value) << c.text;
        EXPECT_EQ(text, c.rest) << c.text;
    }
    // A bare value ends at a blank, "<" or ">", but a server block inside it is taken whole with
    // the text around it. An empty value with the text unchanged means that no value stands here.
    Case attr[] = {
        {"'login.asp' ", "login.asp", " "},
        {"login.asp ", "login.asp", " "},
        {"'' ", "", " "},
        {"x>y ", "x", ">y "},
        {"x<b ", "x", "<b "},
        {"x<%=a%>y ", "x<%=a%>y", " "},
        {"=v ", "", "=v "},
        {"name = v ", "", "name = v "},   // the word is the next attribute's name
        {"tail", "tail", ""},
    };
    for (const Case& c : attr) {
        std::string text = c.text, value = "junk";
        ExtractAttrValue(text, value);
        EXPECT_EQ(value, c.value) << c.text;
        EXPECT_EQ(text, c.rest) << c.text;
    }
    // Control characters are trimmed along with blanks, on the left side alone: the blank after x
    // stays.
    std::string t = "\x01\t  x ";
    TrimLeftCtl(t);
    EXPECT_EQ(t, "x ");
    t = " \r\n";
    TrimLeftCtl(t);
    EXPECT_EQ(t, "");
}

// Every routine on every prefix of malformed texts, each prefix in a buffer of exactly its size,
// so a read past the end shows under the address sanitizer; results stay inside the text.
TEST(TagScan, EveryPrefixOfMalformedTextStaysInBounds) {
    // Each text breaks off inside some construct, such as a quote, a comment or a server block,
    // and its prefixes break off at every place before that.
    const std::string fixtures[] = {
        "<a href=\"never closed <b>x",
        "text <img src=x title='a' <%",
        "<p>intro<SCRIPT",
        "<div>a<!-- comment without end <b> \"q",
        "x <",
        "<a x= <% y",
        "<a title=' <%'",
    };
    for (const std::string& f : fixtures) {
        for (size_t n = 0; n <= f.size(); ++n) {
            auto buf = std::make_unique<char[]>(n ? n : 1);
            std::copy(f.begin(), f.begin() + static_cast<long>(n), buf.get());
            // No NUL byte follows the view, so a routine that relied on one would read outside the
            // buffer.
            std::string_view v(buf.get(), n);
            const int len = static_cast<int>(n);
            int s = FindTagStart(v);
            EXPECT_TRUE(s >= 0 && s <= len);
            if (s >= 1) {
                bool c = false;
                int cp = 0;
                int e = FindTagEnd(v.substr(static_cast<size_t>(s) - 1), c, cp);
                // The part from the tag on has len - s + 1 characters, and a tag without ">"
                // answers one more. For "<a href=x" that is 9 - 1 + 2 = 10.
                EXPECT_TRUE(e == -2 || (e >= 1 && e <= len - s + 2)) << e;
            }
            Tag t = Parse(v);
            // ParseTag reports the place after the end, so its bound is one higher than that of
            // FindTagEnd.
            EXPECT_TRUE(t.end == -2 || t.end <= len + 2);
            std::string out;
            BlankComments(v, out);
            EXPECT_EQ(out.size(), n);
            std::string sc(v);
            BlankScripts(sc);
            EXPECT_EQ(sc.size(), n);
            std::string between;
            int pos = 0;
            ExtractBetween(v, "<a", ">", between, false, true, pos);
            EXPECT_TRUE(pos == -1 || (pos >= 1 && pos <= len + 1));
            // Starting at each place of the prefix also begins in the middle of names, quotes and
            // blocks. Value and rest together may be shorter than the input, as quotes and blanks
            // drop out, but not longer.
            for (size_t from = 0; from <= n; ++from) {
                std::string text(v.substr(from)), value;
                ExtractAttrValue(text, value);
                EXPECT_LE(value.size() + text.size(), n - from);
                text = std::string(v.substr(from));
                ExtractQuoted(text, value);
                EXPECT_LE(value.size() + text.size(), n - from);
                // No result is compared here; the call is made for its reads.
                TrimLeftCtl(text);
            }
        }
    }
}
