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
