// The scan's URL table: case-blind entries that keep their addresses while it grows, flags
// taken off all entries at once, and a clear that starts a new generation.
#include "crawl/urltable.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using prowl::TUrlTable;

TEST(UrlTable, EntriesAreFoundIgnoringLetterCaseAndKeepTheirAddresses) {
    TUrlTable t;
    TUrlTable::Entry& first = t.Get("http://h/Page.htm");
    first.flags |= TUrlTable::fReported;
    EXPECT_EQ(&t.Get("HTTP://H/PAGE.HTM"), &first);
    EXPECT_EQ(first.Text(), "http://h/Page.htm");   // the spelling seen first
    EXPECT_EQ(t.Find("http://h/page.htm"), &first);
    EXPECT_EQ(t.Find("http://h/page.htm2"), nullptr);
    EXPECT_EQ(t.Find("http://h/page.ht"), nullptr);
    // Bytes other than ASCII letters count as they are.
    EXPECT_EQ(t.Find("http://h/P\xc3\xa4ge.htm"), nullptr);
    std::vector<TUrlTable::Entry*> made;
    for (int i = 0; i < 5000; ++i) made.push_back(&t.Get("http://h/" + std::to_string(i)));
    EXPECT_EQ(t.Find("http://H/Page.htm"), &first);
    for (int i = 0; i < 5000; ++i) ASSERT_EQ(t.Find("http://h/" + std::to_string(i)), made[static_cast<size_t>(i)]);
    EXPECT_EQ(t.Size(), 5001u);
    EXPECT_TRUE(t.Has("http://h/page.htm", TUrlTable::fReported));
    EXPECT_FALSE(t.Has("http://h/1", TUrlTable::fReported));
}

// A found link's key: the hash of its URL without marker and blanks, and whether the link's
// own trimmed text is that URL.
TEST(UrlTable, KeyOfALinkIsTheHashOfItsUrl) {
    struct Case {
        const char* link;
        const char* url;
        bool bare;
    } const cases[] = {
        {"http://h/a.htm", "http://h/a.htm", true},
        {"  http://h/a.htm\t", "http://h/a.htm", true},
        {"http://h/i.gif<|img|>", "http://h/i.gif", false},
        {"http://h/s.js <|script|>", "http://h/s.js", false},
        {"mailto:x@h<|mail|>", "mailto:x@h", false},
        {"<|img|>", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        EXPECT_EQ(TUrlTable::UrlOfLink(c.link), c.url);
        const TUrlTable::LinkKey key = TUrlTable::KeyOfLink(c.link);
        EXPECT_EQ(key.hash, TUrlTable::Hash(c.url));
        EXPECT_EQ(key.bare, c.bare);
    }
    // The key finds the entry whatever the letter case.
    TUrlTable t;
    TUrlTable::Entry& e = t.Get("http://h/I.GIF");
    EXPECT_EQ(t.Find("http://h/i.gif", TUrlTable::KeyOfLink("http://h/i.gif<|img|>").hash), &e);
}

TEST(UrlTable, ClearFlagAndClear) {
    TUrlTable t;
    t.Get("a").flags = TUrlTable::fCheckQueued | TUrlTable::fCrawled;
    t.Get("b").flags = TUrlTable::fCheckQueued;
    t.ClearFlag(TUrlTable::fCheckQueued);
    EXPECT_FALSE(t.Has("a", TUrlTable::fCheckQueued));
    EXPECT_FALSE(t.Has("b", TUrlTable::fCheckQueued));
    EXPECT_TRUE(t.Has("a", TUrlTable::fCrawled));
    const uint32_t gen = t.Generation();
    t.Clear();
    EXPECT_NE(t.Generation(), gen);
    EXPECT_EQ(t.Size(), 0u);
    EXPECT_EQ(t.Find("a"), nullptr);
    EXPECT_EQ(t.Get("A").flags, 0);
}

}  // namespace
