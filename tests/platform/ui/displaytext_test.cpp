#include "platform/displaytext.h"
#include "platform/ui/displaytext.h"

#include <gtest/gtest.h>

#include <string>

using plat::DisplayText;
using plat::TextBytes;

TEST(DisplayText, ValidUtf8ShowsAsUtf8AndAnythingElseAsLatin1) {
    struct Case {
        const char* name;
        std::string bytes;
        QString shown;
    };
    const Case cases[] = {
        {"ASCII", "Plain title", "Plain title"},
        {"empty", "", ""},
        {"a UTF-8 title", "Caf\xC3\xA9 M\xC3\xBCller", QString::fromUtf8("Caf\u00E9 M\u00FCller")},
        {"UTF-8 of three and four bytes", "\xE2\x80\x94 \xF0\x9F\x94\x97",
         QString::fromUtf8("\u2014 \U0001F517")},
        {"a Latin-1 title", "Caf\xE9 M\xFCller", QString::fromUtf8("Caf\u00E9 M\u00FCller")},
        {"a UTF-8 sequence cut short", "ab\xE2\x80", QString::fromUtf8("ab\u00E2\u0080")},
        {"a lone continuation byte", "a\x80z", QString::fromUtf8("a\u0080z")},
        {"an overlong form of '/'", "\xC0\xAF", QString::fromUtf8("\u00C0\u00AF")},
        {"a surrogate", "\xED\xA0\x80", QString::fromUtf8("\u00ED\u00A0\u0080")},
        {"above U+10FFFF", "\xF4\x90\x80\x80", QString::fromUtf8("\u00F4\u0090\u0080\u0080")},
        {"a long ASCII run, then a bad byte", std::string(40, 'x') + "\xFF",
         QString(40, QChar('x')) + QChar(0xFF)},
        {"a NUL byte", std::string("a\0b", 3), QString(QChar('a')) + QChar(0) + QChar('b')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DisplayText(c.bytes), c.shown);
        // Whatever it shows, the window gives back the bytes it was given.
        EXPECT_EQ(TextBytes(DisplayText(c.bytes), c.bytes), c.bytes);
    }
}

TEST(DisplayText, ChangedTextKeepsItsSourcesFormAndTypedTextIsUtf8) {
    EXPECT_EQ(TextBytes(QString::fromUtf8("M\u00FCller")), "M\xC3\xBCller");
    EXPECT_EQ(TextBytes(QString::fromUtf8("M\u00FCller"), ""), "M\xC3\xBCller");
    // An edited Latin-1 text stays Latin-1; a character beyond Latin-1 keeps its UTF-8 bytes.
    EXPECT_EQ(TextBytes(QString::fromUtf8("Caf\u00E9s"), "Caf\xE9"), "Caf\xE9s");
    EXPECT_EQ(TextBytes(QString::fromUtf8("Caf\u00E9\u2014"), "Caf\xE9"), "Caf\xE9\xE2\x80\x94");
    EXPECT_EQ(TextBytes(QString::fromUtf8("Caf\u00E9s"), "Caf\xC3\xA9"), "Caf\xC3\xA9s");
    EXPECT_EQ(TextBytes(QString("abc"), "abd"), "abc");
}

TEST(IsValidUtf8, BoundariesOfTheEncoding) {
    EXPECT_TRUE(plat::IsValidUtf8("\xC2\x80"));            // U+0080, the first two-byte form
    EXPECT_FALSE(plat::IsValidUtf8("\xC1\xBF"));           // overlong
    EXPECT_TRUE(plat::IsValidUtf8("\xE0\xA0\x80"));        // U+0800
    EXPECT_FALSE(plat::IsValidUtf8("\xE0\x9F\xBF"));       // overlong
    EXPECT_TRUE(plat::IsValidUtf8("\xED\x9F\xBF"));        // U+D7FF, just below the surrogates
    EXPECT_TRUE(plat::IsValidUtf8("\xF4\x8F\xBF\xBF"));    // U+10FFFF
    EXPECT_FALSE(plat::IsValidUtf8("\xF0\x8F\xBF\xBF"));   // overlong
    EXPECT_FALSE(plat::IsValidUtf8("\xE2\x28\xA1"));       // a bad third byte
    EXPECT_FALSE(plat::IsValidUtf8("\xF5\x80\x80\x80"));
}
