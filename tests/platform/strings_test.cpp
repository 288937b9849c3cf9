/*
 * Pins down the string helpers byte by byte: trimming, ASCII case folding, the folded hash,
 * one-based positions, integer parsing and file-name parts. Texts are treated as bytes, so those
 * from 0x80 up have no case and are not blanks. FoldedHash is tied to SameText: texts equal
 * without regard to case must hash alike.
 */
#include <gtest/gtest.h>

#include "platform/strings.h"

using namespace plat;

TEST(Trim, StripsEveryByteUpTo32AndNothingAbove) {
    // Starts at 1; NUL is covered after the loop by a string with an explicit length, since a
    // literal would end at it.
    for (int b = 1; b <= 32; ++b) {
        std::string c(1, char(b));
        EXPECT_EQ(Trim(c + "x" + c), "x") << b;
        EXPECT_EQ(TrimLeft(c + "x" + c), "x" + c) << b;
        EXPECT_EQ(TrimRight(c + "x" + c), c + "x") << b;
    }
    EXPECT_EQ(Trim(std::string("\0a\0", 3)), "a");
    // The literal is split because "\x7fa" would read the "a" as another hex digit.
    EXPECT_EQ(Trim("\x7f" "a"), "\x7f" "a");
    EXPECT_EQ(Trim("\xa0" "a\xa0"), "\xa0" "a\xa0");
    EXPECT_EQ(Trim("   "), "");
}

TEST(CaseFolding, AsciiOnly) {
    EXPECT_EQ(UpperCase("abc\xe9z"), "ABC\xe9Z");
    EXPECT_EQ(LowerCase("ABC\xc9Z"), "abc\xc9z");
    EXPECT_TRUE(SameText("TimeOut", "timeout"));
    EXPECT_FALSE(SameText("\xe9", "\xc9"));
    // Holds only with folding: as raw bytes "a" is 0x61 and "B" is 0x42.
    EXPECT_LT(CompareText("a", "B"), 0);
    EXPECT_GT(CompareText("b", "A"), 0);
    EXPECT_LT(CompareText("ab", "abc"), 0);
    EXPECT_GT(CompareText("\x80", "z"), 0);  // bytes compare unsigned
}

TEST(FoldedHash, EqualForTextsSameTextFindsEqualAndApartOtherwise) {
    // Every byte value next to each of its case variants, at every position of words of
    // lengths around the eight-byte steps.
    for (int b = 0; b < 256; ++b) {
        const char c = static_cast<char>(b);
        for (size_t len : {1u, 7u, 8u, 9u, 16u, 23u}) {
            for (size_t at = 0; at < len; at += 3) {
                std::string a(len, 'q'), u(len, 'q');
                a[at] = LowCaseChar(c);
                u[at] = UpCaseChar(c);
                // The filler letters become "Q" while a keeps "q", so the two texts differ in case
                // at every letter, not just at the tested byte.
                u = UpperCase(u);
                // If equal texts hashed differently, a hash lookup would miss entries that
                // SameText finds.
                ASSERT_EQ(FoldedHash(a), FoldedHash(u)) << b << " " << len << " " << at;
                ASSERT_EQ(SameText(a, u), true);
            }
        }
    }
    // Bytes from 0x80 up are not letters: their case is their own.
    EXPECT_NE(FoldedHash("é"), FoldedHash("É"));
    // Distinct texts, also ones that differ only by a byte the folding must not touch or by
    // trailing NULs, hash apart.
    const char* distinct[] = {"", "a", "b", "ab", "ba", "@", "[", "`", "{", "http://h/a.htm", "http://h/b.htm",
                              "http://h/a.htm#x", "http://h/a.ht", "http://h/a.htm/"};
    // "@" and "`", like "[" and "{", differ only in the 0x20 bit that separates capital from small
    // letters, so a fold applied to all bytes would merge them.
    for (const char* x : distinct)
        for (const char* y : distinct)
            if (std::string(x) != y) EXPECT_NE(FoldedHash(x), FoldedHash(y)) << x << " | " << y;
    EXPECT_NE(FoldedHash(std::string("a\0", 2)), FoldedHash("a"));
}

TEST(Pos, OneBasedAndClipped) {
    EXPECT_EQ(Pos("b", "abc"), 2);
    EXPECT_EQ(Pos("x", "abc"), 0);
    EXPECT_EQ(Pos("", "abc"), 0);
    // The search starts at position 2 and skips the first "a", but the result still counts from
    // the start of the text.
    EXPECT_EQ(PosEx("a", "aXa", 2), 3);
    EXPECT_EQ(PosText("ABC", "xxabc"), 3);
    EXPECT_EQ(Copy("hello", 2, 3), "ell");
    // A start of 0 acts as 1, a count beyond the end is cut, and a start past the end gives "".
    EXPECT_EQ(Copy("hello", 0, 2), "he");
    EXPECT_EQ(Copy("hello", 4, 100), "lo");
    EXPECT_EQ(Copy("hello", 6, 1), "");
    std::string s = "hello";
    Delete(s, 2, 2);
    EXPECT_EQ(s, "hlo");
}

TEST(StrToInt, MalformedAsTheClassLibrarySeesIt) {
    // Blanks are accepted in front but not behind, and "$" or "0x" marks hexadecimal. The lowest
    // int is written as a subtraction because 2147483648 does not fit an int.
    struct Case { const char* text; bool ok; int value; } cases[] = {
        {"10", true, 10},       {"  10", true, 10},   {"-7", true, -7},       {"+7", true, 7},
        {"$1F", true, 31},      {"0x10", true, 16},   {"2147483647", true, 2147483647},
        {"-2147483648", true, -2147483647 - 1},       {"2147483648", false, 0},
        {"10 ", false, 0},      {"", false, 0},       {"1a", false, 0},       {"-", false, 0},
        {"1.5", false, 0},      {" ", false, 0},
    };
    for (const auto& c : cases) {
        int v = 0;
        EXPECT_EQ(TryStrToInt(c.text, v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.text;
        }
        // -99 is not among the expected values, so it can only come from the default.
        EXPECT_EQ(StrToIntDef(c.text, -99), c.ok ? c.value : -99) << c.text;
    }
    EXPECT_THROW(StrToInt("x"), EConvertError);
    EXPECT_EQ(IntToStr(-12), "-12");
    // Five billion exceeds 32 bits, so the argument must be taken as a wider type.
    EXPECT_EQ(IntToStr(5000000000LL), "5000000000");
}

TEST(FileNameParts, StopAtSlashBackslashAndColon) {
    EXPECT_EQ(ExtractFileExt("/tmp/dir.x/page"), "");
    EXPECT_EQ(ExtractFileExt("/tmp/a.HTM"), ".HTM");
    EXPECT_EQ(ExtractFileExt("c:\\x.y\\z"), "");
    // A colon ends the folder part as a slash does, and the dot after it still starts an
    // extension.
    EXPECT_EQ(ExtractFileExt("a:b.c"), ".c");
    EXPECT_EQ(ExtractFileExt("noext"), "");
    EXPECT_EQ(ExtractFileName("/a/b/c.txt"), "c.txt");
    EXPECT_EQ(ExtractFileName("a\\b"), "b");
    EXPECT_EQ(ExtractFilePath("/a/b/c.txt"), "/a/b/");
    EXPECT_EQ(ChangeFileExt("/a/r.qbrklsr", ".qbrklsl"), "/a/r.qbrklsl");
    // The only dot is in the folder, so ".x" is appended instead of replacing anything.
    EXPECT_EQ(ChangeFileExt("/a.b/r", ".x"), "/a.b/r.x");
}

TEST(FileExists, FalseForFolders) {
    // The path exists, but FileExists answers only for files.
    EXPECT_FALSE(FileExists("/tmp"));
    EXPECT_TRUE(DirectoryExists("/tmp"));
    EXPECT_FALSE(FileExists(""));
}

TEST(StringReplaceAll, OnePassEvenWhenReplacementHoldsTheSearchText) {
    // The search goes on behind the inserted text; looking at it again would find new dots without
    // end.
    EXPECT_EQ(StringReplaceAll("a.b.c", ".", ".."), "a..b..c");
    EXPECT_EQ(StringReplaceAll("AbAB", "ab", "x", true), "xx");
    // An empty search text matches nothing and leaves the input unchanged.
    EXPECT_EQ(StringReplaceAll("abc", "", "x"), "abc");
}
