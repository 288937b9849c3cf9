#include "crawl/scanlist.h"

#include <gtest/gtest.h>

using prowl::TScanList;

namespace {

plat::TStringList ListOf(std::initializer_list<const char*> items) {
    plat::TStringList l;
    for (const char* s : items) l.Add(s);
    return l;
}

}  // namespace

TEST(ScanList, PrefixTestIgnoresCaseAndEmptyEntries) {
    const TScanList l = ListOf({"", "/private/", "http://h/cgi-bin/", "HTTP://H/Private/"});
    struct Case {
        const char* text;
        bool excluded;
    } cases[] = {
        {"http://h/cgi-bin/x.pl", true}, {"http://H/CGI-BIN/", true}, {"http://h/private/a.htm", true},
        {"http://h/cgi-bin", false},     {"http://h/", false},        {"/private/x", true},
        {"/privat", false},              {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(l.HasPrefixOf(c.text), c.excluded) << c.text;
    EXPECT_FALSE(TScanList().HasPrefixOf("anything"));
    EXPECT_FALSE(TScanList(ListOf({""})).HasPrefixOf("http://h/")) << "an empty line matches nothing";
}

TEST(ScanList, IndexOfIsCaseBlindAndGivesTheFirstEntry) {
    const TScanList l = ListOf({".gif", ".ASP", ".gif"});
    EXPECT_EQ(l.IndexOf(".GIF"), 0);
    EXPECT_EQ(l.IndexOf(".asp"), 1);
    EXPECT_EQ(l.IndexOf(".htm"), -1);
    EXPECT_EQ(l.Count(), 3);
    EXPECT_EQ(l[1], ".ASP");
}

TEST(ScanList, CopiesShareAndAChangeMakesAListOfItsOwn) {
    TScanList a = ListOf({"/a/"});
    TScanList b = a;
    b.Add("/b/");
    EXPECT_EQ(a.ToVector(), std::vector<std::string>{"/a/"});
    EXPECT_EQ(b.ToVector(), (std::vector<std::string>{"/a/", "/b/"}));
    EXPECT_FALSE(a.HasPrefixOf("/b/x"));
    EXPECT_TRUE(b.HasPrefixOf("/b/x"));
    b.Clear();
    EXPECT_TRUE(b.Empty());
    EXPECT_EQ(a.Count(), 1);
}
