#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "platform/files.h"
#include "platform/stringlist.h"
#include "platform/strings.h"
#include "tests/support/tempdir.h"

using namespace plat;

TEST(StringListText, SplitsOnEveryLineBreakForm) {
    struct Case { std::string text; std::vector<std::string> items; } cases[] = {
        {"a\r\nb", {"a", "b"}},
        {"a\r\nb\r\n", {"a", "b"}},          // trailing break: no empty entry
        {"a\r\n\r\n", {"a", ""}},
        {"a\rb\nc", {"a", "b", "c"}},
        {"\n", {""}},
        {"", {}},
        {"\xe9t\xe9\n\xff", {"\xe9t\xe9", "\xff"}},
        {"a\n\rb", {"a", "", "b"}},          // LF then CR are two breaks
    };
    for (const auto& c : cases) {
        // A break ends an entry rather than separating two, so "\n" holds one empty entry and ""
        // holds none.
        TStringList l;
        l.SetText(c.text);
        EXPECT_EQ(l.ToVector(), c.items) << c.text;
    }
    TStringList l;
    l.SetText("x\ny");
    // Text() puts CR LF after each entry, the last included, so reading it back gives no extra
    // entry.
    EXPECT_EQ(l.Text(), "x\r\ny\r\n");
    TStringList r;
    r.SetText(l.Text());
    EXPECT_EQ(r.ToVector(), l.ToVector());
}

TEST(CommaText, WritesTheQuotingRules) {
    struct Case { std::vector<std::string> items; std::string text; } cases[] = {
        {{"Home page"}, "\"Home page\""},
        {{"OK"}, "OK"},
        {{"a", "", "b"}, "a,,b"},
        {{" "}, "\" \""},
        {{"say \"hi\""}, "\"say \"\"hi\"\"\""},
        {{"a,b"}, "\"a,b\""},
        {{""}, "\"\""},
        {{}, ""},
        {{"tab\there"}, "\"tab\there\""},
        {{"\xe9t\xe9"}, "\xe9t\xe9"},
        {{"", ""}, ","},
    };
    // A lone empty item is written as two quotes because empty text already means no items;
    // between commas an empty item needs none. Inner quotes are doubled.
    for (const auto& c : cases) EXPECT_EQ(CommaTextOf(c.items), c.text);
}

TEST(CommaText, AnyByteThatNeedsQuotesIsFoundAtAnyPlaceOfALongItem) {
    for (int b = 0; b < 256; ++b) {
        // Bytes 1 to 32, the quote and the comma force quoting; NUL does not.
        const bool quoted = (b >= 1 && b <= 32) || b == '"' || b == ',';
        // The positions lie at both ends of the 20-byte item and around multiples of eight, where
        // a search working in blocks could miss a byte.
        for (size_t at : {0u, 5u, 7u, 8u, 15u, 16u, 19u}) {
            std::string item = "abcdefghijklmnopqrst";
            item[at] = static_cast<char>(b);
            const std::string text = CommaTextOf({item});
            // Quoted text starts with a quote, so the first byte tells. ASSERT stops at the first
            // of up to 1792 combinations instead of flooding the output.
            ASSERT_EQ(text.front() == '"', quoted) << "byte " << b << " at " << at;
        }
    }
}

// Items are tested a block of bytes at a time, the last block overlapping the one before: a
// byte is found at every place of an item of every length around the block sizes.
TEST(CommaText, AByteThatNeedsQuotesIsFoundAtEveryPlaceOfItemsOfEveryLength) {
    for (size_t len = 1; len <= 50; ++len) {
        const std::string plain(len, 'u');
        ASSERT_EQ(CommaTextOf({plain}), plain) << "length " << len;
        std::string withNul = plain;
        withNul[len / 2] = '\0';   // NUL is kept unquoted
        ASSERT_EQ(CommaTextOf({withNul}), withNul) << "length " << len;
        for (size_t at = 0; at < len; ++at)
            for (char b : {'"', ',', ' ', '\x01', '\t'}) {
                std::string item = plain;
                item[at] = b;
                ASSERT_EQ(CommaTextOf({item}).front(), '"') << "length " << len << " byte " << int(b) << " at " << at;
            }
    }
}

TEST(CommaText, ReadsAsTheStringListDoes) {
    struct Case { std::string text; std::vector<std::string> items; } cases[] = {
        {"a,,b", {"a", "", "b"}},
        {"a,b,", {"a", "b"}},                 // a final comma gives no empty item
        {"  a b", {"a", "b"}},                // an unquoted item ends at a blank
        {"\"x y\"z,w", {"x y", "z", "w"}},    // text after a closing quote starts an item
        {"\"say \"\"hi\"\"\"", {"say \"hi\""}},
        {"\"\"", {""}},
        {"\"open", {"open"}},                 // unclosed quote runs to the end
        {"a , b", {"a", "b"}},
        {",a", {"", "a"}},
        {"\xe9,\xff", {"\xe9", "\xff"}},
        {"", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(SplitCommaText(c.text), c.items) << c.text;
    // A NUL ends the text, unless the reader is told that items hold any byte.
    const std::string withNul("a\0b,\"c\0\",d", 10);
    EXPECT_EQ(SplitCommaText(withNul), std::vector<std::string>{"a"});
    EXPECT_EQ(SplitCommaText(withNul, false),
              (std::vector<std::string>{std::string("a\0b", 3), std::string("c\0", 2), "d"}));
}

TEST(CommaText, RoundTripsRowsOfFields) {
    // The empty field stands in the middle; a final comma reads as no item, so an empty last field
    // would not be told apart.
    std::vector<std::string> row = {"index.htm", "Home \"page\"", "OK", "", " ", "a,b", "\xe9", "x\ty",
                                    "http://h/a.htm<|>"};
    EXPECT_EQ(SplitCommaText(CommaTextOf(row)), row);
    TStringList l;
    l.SetCommaText(CommaTextOf(row));
    EXPECT_EQ(l.CommaText(), CommaTextOf(row));
}

// A long list answers from its index across many growths: each text gives its first entry in
// any letter case, appended duplicates do not take its place, and a changed entry is found by
// its new text only, also in a moved list and a copy.
TEST(StringList, LongListLookupsKeepTheFirstEntry) {
    TStringList l;
    const int n = 5000;
    for (int i = 0; i < n; ++i) l.Add("http://h/page" + IntToStr(i) + ".html");
    for (int i = 0; i < n; i += 2) l.Add("HTTP://H/PAGE" + IntToStr(i) + ".HTML");   // duplicates
    for (int i = 0; i < n; ++i) ASSERT_EQ(l.IndexOf("Http://H/Page" + IntToStr(i) + ".Html"), i) << i;
    EXPECT_EQ(l.IndexOf("http://h/page" + IntToStr(n) + ".html"), -1);
    EXPECT_EQ(l.IndexOf("http://h/page1.htm"), -1);
    EXPECT_FALSE(l.AddUnique("http://h/PAGE4999.html"));
    EXPECT_EQ(l.Count(), n + n / 2);

    l.SetString(10, "http://h/renamed.html");
    EXPECT_EQ(l.IndexOf("http://h/page10.html"), n + 5);   // its appended duplicate
    EXPECT_EQ(l.IndexOf("http://h/RENAMED.html"), 10);

    TStringList moved(std::move(l));
    EXPECT_EQ(moved.IndexOf("http://h/page4321.html"), 4321);
    moved.Add("http://h/late.html");
    EXPECT_EQ(moved.IndexOf("http://h/LATE.html"), n + n / 2);
    const TStringList copy(moved);
    EXPECT_EQ(copy.IndexOf("http://h/page77.html"), 77);
    EXPECT_EQ(copy.IndexOf("http://h/late.html"), n + n / 2);
    moved.Clear();
    EXPECT_EQ(moved.IndexOf("http://h/page77.html"), -1);
    moved.Add("http://h/page77.html");
    for (int i = 0; i < 100; ++i) moved.Add("x" + IntToStr(i));
    EXPECT_EQ(moved.IndexOf("http://h/page77.html"), 0);
    EXPECT_EQ(moved.IndexOf("X99"), 100);
}

TEST(StringList, CaseInsensitiveLookupsAndNameValues) {
    TStringList l;
    // Entry i is "item" followed by i, so index and number agree until the first Delete.
    for (int i = 0; i < 40; ++i) l.Add("item" + IntToStr(i));
    EXPECT_EQ(l.IndexOf("ITEM7"), 7);
    EXPECT_EQ(l.IndexOf("nothing"), -1);
    // Everything moves down by one, so item7 is now at 6; a lookup that remembered old positions
    // would answer 7.
    l.Delete(0);
    EXPECT_EQ(l.IndexOf("item7"), 6);
    l.Insert(0, "Item7");
    EXPECT_EQ(l.IndexOf("item7"), 0);   // the first of equal entries
    // "item39" is already there in another case, so nothing is added and the result is false.
    EXPECT_FALSE(l.AddUnique("ITEM39"));
    EXPECT_TRUE(l.AddUnique("item40"));

    TStringList nv;
    nv.Add("FormURL=http://h/");
    // The name ends at the first "=", which leaves "1=2" as the value.
    nv.Add("a=1=2");
    EXPECT_EQ(nv.Values("formurl"), "http://h/");
    EXPECT_EQ(nv.Values("A"), "1=2");
    EXPECT_EQ(nv.Names(1), "a");
    // An existing name is changed in place, a new one is appended, and an empty value removes the
    // entry.
    nv.SetValue("a", "3");
    EXPECT_EQ(nv[1], "a=3");
    nv.SetValue("b", "4");
    EXPECT_EQ(nv.Count(), 3);
    nv.SetValue("a", "");
    EXPECT_EQ(nv.IndexOfName("a"), -1);
}

TEST(StringList, SortedIgnoresDuplicatesWithoutRegardToCase) {
    TStringList l;
    l.SetSorted(true);
    l.Add("b");
    l.Add("A");
    l.Add("c");
    // Equal to "b" when case is ignored, so it is dropped silently and the first spelling stays.
    l.Add("B");
    EXPECT_EQ(l.ToVector(), (std::vector<std::string>{"A", "b", "c"}));
    // With dupError the same kind of clash, "C" against "c", throws instead.
    l.SetDuplicates(TDuplicates::dupError);
    EXPECT_THROW(l.Add("C"), EStringListError);
}

TEST(StringList, DuplicateSuppressionIsNotQuadratic) {
    TStringList l;
    auto t0 = std::chrono::steady_clock::now();
    // The second 100000 rounds repeat the first. Scanning the list on each call would take about
    // ten billion comparisons in all, far beyond the five seconds allowed below.
    for (int i = 0; i < 200000; ++i) l.AddUnique("http://h/page" + IntToStr(i % 100000) + ".htm");
    double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_EQ(l.Count(), 100000);
    EXPECT_LT(secs, 5.0);
}

TEST(StringListFile, SavesAndLoadsBytesAsTheyAre) {
    testsupport::TempDir dir;
    const std::string path = dir.file("list.lls");
    TStringList out;
    // The length 3 keeps the NUL and the "b" after it in the entry.
    for (const std::string& e : {std::string("\xe9t\xe9 \xff"), std::string(), std::string("a\0b", 3),
                                 std::string(" tab\there ")})
        out.Add(e);
    out.SaveToFile(path);
    // The empty entry shows as a bare CR LF, and tabs and blanks at the ends of an entry are kept.
    EXPECT_EQ(dir.read("list.lls"), "\xe9t\xe9 \xff\r\n\r\n" + std::string("a\0b", 3) + "\r\n tab\there \r\n");
    TStringList in;
    in.LoadFromFile(path);
    EXPECT_EQ(in.ToVector(), out.ToVector());

    // Every line-break form of a file written elsewhere; the trailing one makes no entry.
    dir.write("mixed.lls", "a\r\n\r\nb\rc\nd\n");
    // Loading replaces the earlier entries instead of adding to them.
    in.LoadFromFile(dir.file("mixed.lls"));
    EXPECT_EQ(in.ToVector(), (std::vector<std::string>{"a", "", "b", "c", "d"}));
    // Saving over a file replaces it whole and leaves no temp file beside it.
    in.SaveToFile(path);
    EXPECT_EQ(dir.read("list.lls"), "a\r\n\r\nb\r\nc\r\nd\r\n");
    int files = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) ++files;
    // Only list.lls and mixed.lls may be there; a third file would be a leftover temp file.
    EXPECT_EQ(files, 2);
}

TEST(StringListFile, ErrorsAreRaisedAndLoseNothing) {
    testsupport::TempDir dir;
    TStringList l;
    l.Add("kept");
    // A missing file, or a folder in its place: an error, and the list keeps its entries.
    std::filesystem::create_directories(dir.file("folder.lls"));
    // The list must still hold "kept" after a failed load, so it may not be cleared before the
    // file has been read.
    for (const std::string& bad : {dir.file("missing.lls"), dir.file("folder.lls")}) {
        EXPECT_THROW(l.LoadFromFile(bad), EFileError) << bad;
        EXPECT_EQ(l.ToVector(), (std::vector<std::string>{"kept"})) << bad;
    }
    // A folder that does not exist: an error, and no file is made.
    EXPECT_THROW(l.SaveToFile(dir.file("no/such/list.lls")), EFileError);
    // Not even the first missing folder of the path may be created.
    EXPECT_FALSE(std::filesystem::exists(dir.file("no")));
}
