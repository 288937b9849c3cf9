#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "crawl/bookmarkrecords.h"
#include "platform/strings.h"

using prowl::TBookmarkRecords;

namespace {

std::vector<std::string> All(const TBookmarkRecords& r) {
    std::vector<std::string> out;
    for (int i = 0; i < r.Count(); ++i) out.push_back(r[i]);
    return out;
}

TEST(BookmarkRecords, OneRecordPerLinkAndPageIgnoringCaseInTheOrderFound) {
    TBookmarkRecords r;
    EXPECT_TRUE(r.Add("http://h/a.htm#x", "http://h/p1.htm"));
    EXPECT_FALSE(r.Add("http://h/a.htm#x", "http://h/p1.htm"));   // the same page twice: one
    EXPECT_FALSE(r.Add("HTTP://H/A.HTM#X", "http://h/P1.htm"));   // letter case does not count
    EXPECT_TRUE(r.Add("http://h/a.htm#y", "http://h/p1.htm"));
    EXPECT_TRUE(r.Add("http://h/a.htm#x", "http://h/p2.htm"));    // another page: its own record
    EXPECT_TRUE(r.Add("http://h/a.htm#x", ""));
    EXPECT_FALSE(r.Add("http://h/a.htm#x", ""));
    EXPECT_EQ(All(r), (std::vector<std::string>{"http://h/a.htm#x<|>http://h/p1.htm", "http://h/a.htm#y<|>http://h/p1.htm",
                                                "http://h/a.htm#x<|>http://h/p2.htm", "http://h/a.htm#x<|>"}));
    // Records are their whole texts: where the "<|>" falls does not make two of one text.
    EXPECT_TRUE(r.Add("l<|>m", "n"));
    EXPECT_FALSE(r.Add("l", "m<|>n"));
    EXPECT_THROW(r[r.Count()], std::out_of_range);
    r.Clear();
    EXPECT_EQ(r.Count(), 0);
    EXPECT_TRUE(r.Add("http://h/a.htm#x", "http://h/p1.htm"));
}

TEST(BookmarkRecords, ManyRecordsStayDistinct) {
    TBookmarkRecords r;
    for (int round = 0; round < 2; ++round)
        for (int i = 0; i < 20000; ++i)
            EXPECT_EQ(r.Add("http://h/p" + std::to_string(i % 500) + ".htm#a" + std::to_string(i / 500),
                            "http://h/from" + std::to_string(i % 7) + ".htm"),
                      round == 0)
                << i;
    EXPECT_EQ(r.Count(), 20000);
    EXPECT_EQ(r[19999], "http://h/p499.htm#a39<|>http://h/from0.htm");
}

}  // namespace

namespace {

// A caller's hash of the link finds the same records as the link hashed here.
TEST(BookmarkRecords, ALinkHashedByTheCallerFindsItsRecord) {
    TBookmarkRecords r;
    const std::string link = "http://h/a.htm#x", page = "http://h/p1.htm";
    const uint64_t hash = plat::FoldedHash(link);
    EXPECT_TRUE(r.Add(link, page, &hash));
    EXPECT_FALSE(r.Add("HTTP://h/A.htm#X", page));
    const uint64_t upper = plat::FoldedHash("HTTP://h/A.htm#X");
    EXPECT_FALSE(r.Add("HTTP://h/A.htm#X", "http://H/P1.HTM", &upper));
    EXPECT_TRUE(r.Add(link, "http://h/p2.htm", &hash));
    EXPECT_EQ(r.Count(), 2);
}

}  // namespace
