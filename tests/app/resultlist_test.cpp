/*
 * Drives a result list through the calls a scan makes and checks what its readers give back. Found
 * links append or update rows, results fill status and anchors, and status codes rewrite the
 * counter texts; the tests then read rows by URL, by index, as copies or from the anchor folder.
 * Rows, referrer entries and the lookup index are shared state, so many tests sort, clear or edit
 * by hand between two calls to show that the next call still hits the right row. A result needs
 * its row to exist first, and anchor files are read from disk only after a flush.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/resultlist.h"
#include "app/resultsfile.h"
#include "platform/strings.h"
#include "tests/support/tempdir.h"

using prowl::ResultItem;
using prowl::TResultList;
using testsupport::TempDir;

namespace {

// Googletest builds a new fixture for each test, so every test starts with an empty list, zero
// counters and its own folder; nothing carries over from one test to the next.
class ResultListTest : public ::testing::Test {
protected:
    // Must stay declared above the list: members are initialized in declaration order and the list
    // takes its path from this one. Destruction runs the other way, so the folder outlives the
    // list that works in it.
    TempDir dir;
    // The slash is added here because the list is given a folder path that ends in one; the tests
    // then expect anchor files under ~tmp/crwltmp inside the folder.
    TResultList list{dir.path() + "/"};

    // A link as the scan controller reports it.
    void Found(const std::string& url, const std::string& referrer, const std::string& kind = "htm",
               const std::string& ext = ".htm") {
        // The helper takes the referrer before the kind, while AddFoundLink takes the kind first,
        // so the two are swapped here. The file name is made from the extension: ".htm" gives
        // "f.htm".
        list.AddFoundLink(nullptr, url, kind, referrer, "h", ext, "f" + ext);
    }
    // Sends fixed values for the type, size and date and an empty description, so a test sees only
    // the effect of status, anchors and referrer. The last two parameters are also in the opposite
    // order to those of UpdateLinkResult.
    void Result(const std::string& url, const std::string& status, const std::string& anchors = "",
                const std::string& referrer = "", bool onlyReferrer = false) {
        list.UpdateLinkResult(url, referrer, "", status, "text/html", "10", "Unknown", onlyReferrer,
                              anchors);
    }
    // Looks the row up by URL at each call, so a test may sort the list in between. The result is
    // a view, meant to be compared at once and not kept across a call that changes the list.
    std::string_view Sub(const std::string& url, int index) {
        return list.SubItem(list.FindUrl(url), index);
    }
    // Copies the tail of the row that starts at the first referrer. The row must exist and hold at
    // least siFirstReferrer sub-items, otherwise the start iterator would lie past the end.
    std::vector<std::string> Referrers(const std::string& url) {
        // Binding a reference to a member works whether Items returns a reference or a whole row
        // by value: in the second case the temporary lives as long as the reference.
        const auto& subs = list.Items(list.FindUrl(url)).SubItems;
        return {subs.begin() + prowl::siFirstReferrer, subs.end()};
    }
};

// Builds a URL of exactly n characters: 9 for the prefix, 4 for the suffix and letters between
// them, so 254 gives 241 letters. n must be at least 13, since the unsigned subtraction would wrap
// below that.
std::string UrlOfLength(size_t n) {
    std::string url = "http://h/";
    url += std::string(n - url.size() - 4, 'a');
    return url + ".htm";
}

}  // namespace

// The caption keeps its letter case while the protocol is stored as "http". The referrer loses its
// outer spaces and gets "<|>" appended as its end mark.
TEST_F(ResultListTest, NewRowHoldsEveryFieldOfAFoundLink) {
    list.AddFoundLink(nullptr, "HTTP://Host/Dir/Page.HTM", "htm", "  http://host/  ", "Host",
                      ".HTM", "Page.HTM");
    ASSERT_EQ(list.Count(), 1);
    const ResultItem& row = list.Items(0);
    EXPECT_EQ(row.Caption, "HTTP://Host/Dir/Page.HTM");
    EXPECT_EQ(row.ImageIndex, 0);
    // The order is the sub-item layout itself, so moving a column breaks this list. The referrer
    // is the fifteenth entry, index 14, which is where siFirstReferrer points; the single "1" is
    // the Links In count that this referrer brings.
    const std::vector<std::string> expected = {
        "Page.HTM", "Unread", "http", "", "0", "1", "0", "Unknown", "", "htm", "Host", "", ".HTM",
        "", "http://host/<|>"};
    EXPECT_EQ(row.SubItems, expected);
    EXPECT_EQ(list.linksFoundCount, 1);
    EXPECT_EQ(list.Status().StatusBar1[2], "1 Links Found");
}

// The kind is matched ignoring case, and a kind of "oth" becomes the protocol text exactly as
// given, so "Oth" stays "Oth". For the image link the protocol is "https", from the URL, not the
// kind.
TEST_F(ResultListTest, ProtocolAndIconFollowTheKind) {
    struct Case {
        const char* url;
        const char* kind;
        const char* ext;
        const char* protocol;
        int icon;
    };
    const Case cases[] = {
        {"mailto:bob@example.com?subject=x", "MAIL", "bob", "mailto", 3},
        {"mailto:ann@example.com", "mail", ".pdf", "mailto", 3},  // a mail link ignores the ext
        {"news:comp.lang", "oth", "", "oth", 16},
        {"javascript:void(0)", "Oth", ".js", "Oth", 5},
        {"FTP://files.example.com/a.zip", "ftp", ".zip", "ftp", 8},
        {"https://h/a.jpg", "img", ".jpg", "https", 2},
    };
    for (const Case& c : cases) {
        list.AddFoundLink(nullptr, c.url, c.kind, "", "h", c.ext, "f");
        // The URLs in the table differ, so each case gets a row of its own and the lookup can't
        // return the row of an earlier case.
        const int row = list.FindUrl(c.url);
        ASSERT_GE(row, 0) << c.url;
        EXPECT_EQ(list.SubItem(row, prowl::siProtocol), c.protocol) << c.url;
        EXPECT_EQ(list.Items(row).ImageIndex, c.icon) << c.url;
        EXPECT_EQ(list.SubItem(row, prowl::siExtension), c.ext) << c.url;  // kept as given
    }
}

// The length of the URL decides which duplicate wins. With equal URLs in rows 1 and 2, a length of
// 254 finds row 1, while 255 and 300 find row 2. Code that relies on the first match must know
// about this limit.
TEST_F(ResultListTest, LookupBelow255FindsFirstRowAndFrom255TheLastIgnoringCase) {
    for (size_t length : {size_t(254), size_t(255), size_t(300)}) {
        SCOPED_TRACE(length);
        list.Clear();
        const std::string url = UrlOfLength(length);
        ASSERT_EQ(url.size(), length);
        // AddItem appends without looking for an equal URL, which is what lets two rows differ
        // only in letter case. Row 0 is a stranger, so a lookup that just returned the first row
        // would fail.
        list.AddItem({"http://other/", 0, {}});
        list.AddItem({plat::UpperCase(url), 0, {}});
        list.AddItem({url, 0, {}});  // differs only in letter case from row 1
        const std::string mixed = "http://H/" + url.substr(9);
        const int expected = length < 255 ? 1 : 2;
        EXPECT_EQ(list.FindUrl(mixed), expected);
        EXPECT_EQ(list.FindUrl(url.substr(0, length - 1)), -1);  // no partial match
    }
}

// Lookups must follow the rows, not the order of insertion. Row c goes in first and is found at 2
// after the sort, a link added afterwards lands at 3, and after the clear no old URL may still be
// found.
TEST_F(ResultListTest, LookupFollowsRowsAfterSortingAndClearing) {
    for (const char* u : {"http://h/c", "http://h/a", "http://h/b"}) Found(u, "");
    list.SortRows([](const ResultItem& a, const ResultItem& b) { return a.Caption < b.Caption; });
    EXPECT_EQ(list.FindUrl("http://h/A"), 0);
    EXPECT_EQ(list.FindUrl("http://h/c"), 2);
    Found("http://h/d", "");
    EXPECT_EQ(list.FindUrl("http://h/d"), 3);
    list.Clear();
    EXPECT_EQ(list.FindUrl("http://h/a"), -1);
    EXPECT_EQ(list.Count(), 0);
}

TEST_F(ResultListTest, EveryRowOfAGrowingListIsFoundAtItsPlaceBeforeAndAfterASort) {
    constexpr int kRows = 5000;   // the index grows many times on the way
    // The number i appears whole in the name, so all URLs differ, while only seven folders are
    // used and many URLs share a long beginning.
    auto url = [](int i) { return "http://h/dir" + std::to_string(i % 7) + "/p" + std::to_string(i) + ".htm"; };
    for (int i = 0; i < kRows; ++i) Found(url(i), "");
    for (int i = 0; i < kRows; ++i) {
        ASSERT_EQ(list.FindUrl(url(i)), i);
        ASSERT_EQ(list.FindUrl(plat::UpperCase(url(i))), i);
    }
    EXPECT_EQ(list.FindUrl("http://h/dir0/p5000.htm"), -1);
    // Sorts in descending text order, which moves rows far from where they were added; an index
    // that still held the old positions would fail in the loop below.
    list.SortRows([](const ResultItem& a, const ResultItem& b) { return a.Caption > b.Caption; });
    for (int row = 0; row < kRows; ++row) ASSERT_EQ(list.FindUrl(list.Items(row).Caption), row);
}

// Links In counts the different pages that lead to a link, and Links Out the different links found
// on a page. Three findings from one page count once on both sides; the finding from the second
// page raises the link to 2 and the second page to 1, and leaves the first page at 1.
TEST_F(ResultListTest, LinksInCountsDistinctPagesAndLinksOutNewLinksOfThePage) {
    const std::string page = "http://h/index.htm", second = "http://h/two.htm",
                      link = "http://h/x.htm";
    Found(page, "");
    Found(second, "");
    Found(link, page);
    Found(link, page);
    Found(link, "  " + plat::UpperCase(page) + " ");  // same page: trimmed, any letter case
    EXPECT_EQ(Sub(link, prowl::siLinksIn), "1");
    EXPECT_EQ(Sub(page, prowl::siLinksOut), "1");
    Found(link, second);
    EXPECT_EQ(Sub(link, prowl::siLinksIn), "2");
    EXPECT_EQ(Sub(second, prowl::siLinksOut), "1");
    EXPECT_EQ(Sub(page, prowl::siLinksOut), "1");
    EXPECT_EQ(Referrers(link), (std::vector<std::string>{page + "<|>", second + "<|>"}));
}

TEST_F(ResultListTest, LinksOutFollowTheReferringRowThroughSortsAndClears) {
    const std::string page = "http://h/m.htm";
    Found(page, "");
    Found("http://h/a.htm", "");
    // The page is at row 0 here and its count is 1. The sort below puts it at row 2, behind 1.htm
    // and a.htm, so a row number remembered from this call would raise the wrong row.
    Found("http://h/1.htm", page);
    // The page's row moves: its next links must still count on it, not on the row now there.
    list.SortRows([](const ResultItem& a, const ResultItem& b) { return a.Caption < b.Caption; });
    Found("http://h/2.htm", page);
    EXPECT_EQ(Sub(page, prowl::siLinksOut), "2");
    EXPECT_EQ(Sub("http://h/a.htm", prowl::siLinksOut), "0");
    // A known link found again on the page raises nothing; a known link new to it does.
    Found("http://h/2.htm", page);
    Found("http://h/a.htm", page);
    EXPECT_EQ(Sub(page, prowl::siLinksOut), "3");
    EXPECT_EQ(Sub("http://h/a.htm", prowl::siLinksIn), "1");

    list.Clear();
    // Takes row 0, so that the page lands at row 1 this time. A position kept from before the
    // clear would show up as a wrong count on one of the two rows.
    Found("http://h/z.htm", "");
    Found(page, "");
    Found("http://h/3.htm", page);
    EXPECT_EQ(Sub(page, prowl::siLinksOut), "1");
    EXPECT_EQ(Sub("http://h/z.htm", prowl::siLinksOut), "0");
}

// Text that is no number counts as 0, so "" and "x" become "1". Leading zeros are dropped, "007"
// to "8", negative values go up as well, "-3" to "-2", and the last case ends at the largest
// 32-bit signed value.
TEST_F(ResultListTest, CountsOfAnyTextAreRaisedAsNumbers) {
    // Rows may come from a results file: the count text is whatever it held.
    const std::pair<const char*, const char*> cases[] = {
        {"0", "1"},  {"9", "10"}, {"199", "200"}, {"999999999", "1000000000"}, {"007", "8"},
        {"", "1"},   {"x", "1"},  {"-3", "-2"},   {"2147483646", "2147483647"},
    };
    const std::string link = "http://h/x.htm";
    Found(link, "");
    for (auto [before, after] : cases) {
        list.SetSubItem(list.FindUrl(link), prowl::siLinksIn, before);
        // Each case needs a page the link hasn't met, because a known referrer raises nothing.
        // Putting the old count text into the URL makes the pages differ.
        Found(link, std::string("http://h/from") + before + ".htm");
        EXPECT_EQ(Sub(link, prowl::siLinksIn), after) << '"' << before << '"';
    }
}

// The second round repeats the 40 pages in upper case and must add nothing. The link is first
// found with a referrer, so there is no blank entry and the 40 entries match the count of 40.
TEST_F(ResultListTest, ManyReferrersStayDistinct) {
    const std::string link = "http://h/nav.htm";
    for (int round = 0; round < 2; ++round)
        for (int i = 0; i < 40; ++i) {
            std::string page = "http://h/p" + std::to_string(i) + ".htm";
            Found(link, round == 0 ? page : plat::UpperCase(page));
        }
    EXPECT_EQ(Sub(link, prowl::siLinksIn), "40");
    EXPECT_EQ(Referrers(link).size(), 40u);
    // P7 is already known in another case and adds no entry, while p40 lies just past the pages 0
    // to 39 and is new. Hence 41 entries after the two calls.
    list.UpdateLinkResult(link, "http://h/P7.htm", "", "OK", "", "", "", true, "");
    list.UpdateLinkResult(link, "http://h/p40.htm", "", "OK", "", "", "", true, "");
    EXPECT_EQ(Referrers(link).size(), 41u);
    EXPECT_EQ(Sub(link, prowl::siLinksIn), "40");  // a result never raises links in
}

// Referrer entries are kept once per text and read back as texts by every reader: rows loaded
// whole, entries set by hand, a snapshot that outlives a Clear, and the pages a URL links to.
TEST_F(ResultListTest, ReferrerEntriesReadBackAsTheirTextsFromEveryReader) {
    ResultItem loaded;
    loaded.Caption = "http://h/a.htm";
    // Fills exactly the places before the first referrer, so the two entries pushed next become
    // referrers. AddItem takes them as they stand and doesn't merge the two spellings, unlike a
    // found link.
    loaded.SubItems.assign(prowl::siFirstReferrer, "");
    loaded.SubItems.push_back("http://h/index.htm<|>");
    loaded.SubItems.push_back("HTTP://H/INDEX.HTM<|>");   // another text, the same page ignoring case
    list.AddItem(loaded);
    ResultItem shortRow;   // fewer sub-items than the first referrer's place: kept as they are
    shortRow.Caption = "http://h/b.htm";
    shortRow.SubItems = {"b", "OK"};
    list.AddItem(shortRow);
    EXPECT_EQ(list.Items(0).SubItems, loaded.SubItems);
    EXPECT_EQ(list.Items(1).SubItems, shortRow.SubItems);
    EXPECT_EQ(list.SubItemCount(0), prowl::siFirstReferrer + 2);
    EXPECT_EQ(list.SubItem(0, prowl::siFirstReferrer + 1), "HTTP://H/INDEX.HTM<|>");
    EXPECT_EQ(list.SubItem(0, prowl::siFirstReferrer + 2), "");

    // A found link from that page in a third spelling is already recorded.
    Found("http://h/a.htm", "http://h/Index.htm");
    EXPECT_EQ(Referrers("http://h/a.htm").size(), 2u);
    Found("http://h/a.htm", "http://h/other.htm");
    EXPECT_EQ(Referrers("http://h/a.htm").back(), "http://h/other.htm<|>");
    // A row holding only the upper-case text knows the page in its lower-case spelling too.
    ResultItem upper;
    upper.Caption = "http://h/u.htm";
    upper.SubItems.assign(prowl::siFirstReferrer, "");
    upper.SubItems.push_back("HTTP://H/INDEX.HTM<|>");
    list.AddItem(upper);
    Found("http://h/u.htm", "http://h/index.htm");
    EXPECT_EQ(Referrers("http://h/u.htm"), std::vector<std::string>{"HTTP://H/INDEX.HTM<|>"});

    // Row 1 has two sub-items, so writing this far past its end must fill the gap with empty ones:
    // the row grows to siFirstReferrer + 2 and the first referrer's place reads back as "".
    list.SetSubItem(1, prowl::siFirstReferrer + 1, "http://h/set.htm<|>");
    EXPECT_EQ(list.Items(1).SubItems.size(), prowl::siFirstReferrer + 2u);
    EXPECT_EQ(list.SubItem(1, prowl::siFirstReferrer), "");
    EXPECT_EQ(list.SubItem(1, prowl::siFirstReferrer + 1), "http://h/set.htm<|>");
    EXPECT_EQ(list.RowsReferredBy("http://h/set.htm"), std::vector<int>{1});
    EXPECT_EQ(list.RowsReferredBy("http://H/INDEX.htm"), (std::vector<int>{0, 2}));
    EXPECT_TRUE(list.RowsReferredBy("http://h/none.htm").empty());

    // The copies must own their texts. The clear and the new link after it replace the list's
    // referrer entries, and a snapshot that still leaned on them would read wrong values.
    const std::vector<ResultItem> before = list.Snapshot();
    list.Clear();
    Found("http://h/c.htm", "http://h/new.htm");
    ASSERT_EQ(before.size(), 3u);
    EXPECT_EQ(before[0].SubItems.back(), "http://h/other.htm<|>");
    EXPECT_EQ(Referrers("http://h/c.htm"), std::vector<std::string>{"http://h/new.htm<|>"});
    EXPECT_TRUE(list.RowsReferredBy("http://h/index.htm").empty());
}

// A referrer of spaces only is stored as a single space, without the "<|>" mark, and isn't
// counted. A real referrer goes behind the blank entry instead of replacing it, so the number of
// entries can be one above Links In.
TEST_F(ResultListTest, LinkWithoutReferrerHasNoLinksInAndABlankEntry) {
    Found("http://h/", "   ");
    EXPECT_EQ(Sub("http://h/", prowl::siLinksIn), "0");
    EXPECT_EQ(Referrers("http://h/"), std::vector<std::string>{" "});
    Found("http://h/", "http://h/p.htm");
    EXPECT_EQ(Sub("http://h/", prowl::siLinksIn), "1");
    EXPECT_EQ(Referrers("http://h/"), (std::vector<std::string>{" ", "http://h/p.htm<|>"}));
}

// The comparison ignores case: "n/a", "oK" and "UNREAD" are no errors, and neither is an empty
// status. Every result counts as done, even for the same URL again, so the eleven cases end at 11
// done and 4 errors.
TEST_F(ResultListTest, OnlyBadStatusesRaiseTheErrorCount) {
    struct Case {
        const char* status;
        bool error;
    };
    const Case cases[] = {{"Unknown", false}, {"N/A", false}, {"n/a", false}, {"OK", false},
                          {"oK", false},      {"UNREAD", false}, {"", false},  {"404", true},
                          {"Error", true},    {"Failed", true},  {"500", true}};
    int errors = 0, done = 0;
    Found("http://h/", "");
    for (const Case& c : cases) {
        Result("http://h/", c.status);
        errors += c.error;
        ++done;
        EXPECT_EQ(list.Status().ErrorsStaticText, "Errors : " + std::to_string(errors)) << c.status;
        EXPECT_EQ(list.Status().DoneStaticText, "Done : " + std::to_string(done)) << c.status;
    }
    EXPECT_EQ(list.pagesDoneCount, done);
}

// The two counters have different conditions. A bad status raises the error count even if no row
// has the URL, but the done count needs a row, and a result doesn't create one.
TEST_F(ResultListTest, ResultWithoutRowCountsTheErrorButNotThePage) {
    Result("http://h/missing", "404");
    Result("http://h/missing2", "OK");
    EXPECT_EQ(list.Status().ErrorsStaticText, "Errors : 1");
    EXPECT_EQ(list.Status().DoneStaticText, "Done : 0");
    EXPECT_EQ(list.pagesDoneCount, 0);
    EXPECT_EQ(list.Count(), 0);
    list.UpdateLinkResult("http://h/missing", "", "", "404", "", "", "", true, "");
    EXPECT_EQ(list.Status().ErrorsStaticText, "Errors : 1");  // a referrer-only call counts nothing
}

TEST_F(ResultListTest, ResultStoresCleanedFieldsAndRecordsTheReferrer) {
    const std::string page = "http://h/index.htm", link = "http://h/a.htm";
    Found(page, "");
    Found(link, "");
    // Each line break, "\r\n" or "\n", becomes one space and the ends are trimmed, so the
    // description stays on one line. The other fields are trimmed too.
    list.UpdateLinkResult(link, page, "  Title\r\nsecond\nthird  ", " 200 ", " text/html ",
                          " 1234 ", " Mon ", false, "");
    const auto& subs = list.Items(list.FindUrl(link)).SubItems;
    EXPECT_EQ(subs[prowl::siDescription], "Title second third");
    EXPECT_EQ(subs[prowl::siStatus], "200");
    EXPECT_EQ(subs[prowl::siContentType], "text/html");
    EXPECT_EQ(subs[prowl::siSize], "1234");
    EXPECT_EQ(subs[prowl::siLastModified], "Mon");
    EXPECT_EQ(subs[prowl::siLinksIn], "0");
    // The referrer that comes with a result is recorded behind the blank entry and raises Links
    // Out of the page, yet Links In of the link stays 0: only found links raise that.
    EXPECT_EQ(Referrers(link), (std::vector<std::string>{" ", page + "<|>"}));
    EXPECT_EQ(Sub(page, prowl::siLinksOut), "1");

    // An empty description keeps the file name; a known referrer changes nothing more.
    list.UpdateLinkResult(link, page, " \r\n ", "OK", "", "", "", false, "");
    EXPECT_EQ(Sub(link, prowl::siDescription), "Title second third");
    EXPECT_EQ(Sub(link, prowl::siStatus), "OK");
    EXPECT_EQ(Sub(page, prowl::siLinksOut), "1");

    // Only the referrer: the result fields stay.
    list.UpdateLinkResult(link, "http://h/other.htm", "X", "404", "x", "9", "y", true, "#a");
    EXPECT_EQ(Sub(link, prowl::siStatus), "OK");
    EXPECT_EQ(Sub(link, prowl::siDescription), "Title second third");
    EXPECT_EQ(Sub(link, prowl::siAnchorFile), "");
    EXPECT_EQ(Referrers(link).back(), "http://h/other.htm<|>");
}

// The links of one page share its referrer entry; the entry is found again in another letter
// case, and a cleared list starts a new table in which the same page is a new entry.
TEST_F(ResultListTest, LinksOfOnePageShareItsReferrerEntryAcrossRowsAndClears) {
    const std::string page = "http://h/index.htm";
    Found(page, "");
    Found("http://h/a.htm", page);
    Found("http://h/b.htm", page);
    Found("http://h/a.htm", page);                 // the same page again: no second entry
    Found("http://h/a.htm", "http://H/INDEX.htm");  // letter case: the entry is known
    Found("http://h/b.htm", "http://h/other.htm");
    Found("http://h/b.htm", page);
    EXPECT_EQ(Referrers("http://h/a.htm"), (std::vector<std::string>{page + "<|>"}));
    EXPECT_EQ(Referrers("http://h/b.htm"), (std::vector<std::string>{page + "<|>", "http://h/other.htm<|>"}));
    EXPECT_EQ(Sub("http://h/a.htm", prowl::siLinksIn), "1");
    EXPECT_EQ(Sub(page, prowl::siLinksOut), "2");
    Found("http://h/e.htm", page);   // the page's entry is the last one used before the clear

    list.Clear();
    // The page isn't added again after the clear, so it has no row now. Its text must still work
    // as a referrer and be found by RowsReferredBy.
    Found("http://h/c.htm", "");
    Found("http://h/c.htm", page);
    Found("http://h/d.htm", page);
    Found("http://h/d.htm", page);
    EXPECT_EQ(Referrers("http://h/c.htm"), (std::vector<std::string>{" ", page + "<|>"}));
    EXPECT_EQ(Referrers("http://h/d.htm"), (std::vector<std::string>{page + "<|>"}));
    EXPECT_EQ(list.RowsReferredBy(page), (std::vector<int>{0, 1}));
}

TEST_F(ResultListTest, BookmarkMatchesWholeAnchorNamesOfACheckedPage) {
    const std::string page = "http://h/p.htm", lower = "http://h/lower.htm";
    Found(page, "");
    Found(lower, "");
    Result(page, "OK", "#a#b#c|d#50%");
    // The lower-case status is deliberate. This page gets an anchor file like the other, but the
    // bookmark check wants "OK" in capitals, so its anchors a and b are not found below.
    Result(lower, "ok", "#a#b");
    EXPECT_EQ(Sub(page, prowl::siAnchorFile), "~0");
    EXPECT_EQ(Sub(lower, prowl::siAnchorFile), "~01");
    list.FlushAnchorFiles();
    EXPECT_EQ(dir.read("~tmp/crwltmp/~0"), "#a#b#c|d#50%");
    struct Case {
        const char* name;
        bool onPage;
    };
    // A name is found as written or percent-decoded, as a browser finds it.
    for (Case c : {Case{"a", true}, Case{"b", true}, Case{"c", false}, Case{"ab", false},
                   Case{"A", false}, Case{"c|d", true}, Case{"c%7Cd", true}, Case{"c%7cd", true},
                   Case{"%61", true}, Case{"50%", true}, Case{"50%25", true}, Case{"c%7C", false},
                   Case{"", false}, Case{"a#b", true}, Case{"b#", false}}) {
        // "%61" decodes to "a" and "50%25" to "50%", while "50%" matches as written. "c" and
        // "c%7C" fail because they cover only part of the name "c|d". "a#b" passes since the two
        // names stand side by side in the stored text.
        EXPECT_EQ(list.PageHasBookmark(page, c.name), c.onPage) << c.name;
        EXPECT_FALSE(list.PageHasBookmark(lower, c.name)) << c.name;
    }
    EXPECT_TRUE(list.PageHasBookmark("HTTP://H/P.HTM", "b"));
    EXPECT_FALSE(list.PageHasBookmark("http://h/none.htm", "a"));
}

TEST_F(ResultListTest, AnchorFileNamesSkipTakenOnesAndStartOverAfterAReset) {
    dir.write("~tmp/crwltmp/~0", "old");
    // A folder takes a name just as a file does. With ~0 and ~01 both in use, the two pages get
    // ~02 and ~03, and the old content of ~0 stays as it was.
    std::filesystem::create_directories(dir.file("~tmp/crwltmp/~01"));
    for (const char* u : {"http://h/1", "http://h/2"}) {
        Found(u, "");
        Result(u, "OK", std::string("#") + u);
    }
    EXPECT_EQ(Sub("http://h/1", prowl::siAnchorFile), "~02");
    EXPECT_EQ(Sub("http://h/2", prowl::siAnchorFile), "~03");
    list.FlushAnchorFiles();
    EXPECT_EQ(dir.read("~tmp/crwltmp/~0"), "old");
    EXPECT_EQ(dir.read("~tmp/crwltmp/~03"), "#http://h/2");

    // The reset starts the names over but a name present on the disk is still skipped, so the
    // folder has to go first for ~0 to be free again.
    std::filesystem::remove_all(dir.file("~tmp/crwltmp"));
    list.ShowScanStatus(prowl::ssReset, 0);
    Found("http://h/3", "");
    Result("http://h/3", "OK", "#x");
    EXPECT_EQ(Sub("http://h/3", prowl::siAnchorFile), "~0");
    EXPECT_TRUE(list.PageHasBookmark("http://h/3", "x"));
}

TEST_F(ResultListTest, AnchorFileNameHeldByALinkIsSkippedAndTheLinkTargetStaysUnwritten) {
    std::filesystem::create_directories(dir.file("~tmp/crwltmp"));
    // The link's target doesn't exist, so a test that follows links would report the name as free,
    // and writing to it would create the target. The name counts as taken only if the entry itself
    // is looked at.
    std::filesystem::create_symlink(dir.file("planted"), dir.file("~tmp/crwltmp/~0"));
    Found("http://h/p", "");
    Result("http://h/p", "OK", "#a");
    EXPECT_EQ(Sub("http://h/p", prowl::siAnchorFile), "~01");
    list.FlushAnchorFiles();
    EXPECT_EQ(dir.read("~tmp/crwltmp/~01"), "#a");
    EXPECT_FALSE(std::filesystem::exists(dir.file("planted")));
    EXPECT_TRUE(list.PageHasBookmark("http://h/p", "a"));
}

TEST_F(ResultListTest, AnchorFileNameTakenWhileTheScanRunsIsDroppedFromItsRowWhenFlushed) {
    Found("http://h/1", "");
    Result("http://h/1", "OK", "#a");   // the folder is listed now
    // Another program takes the next name behind the list's back.
    dir.write("~tmp/crwltmp/~01", "planted");
    Found("http://h/2", "");
    Result("http://h/2", "OK", "#b");
    EXPECT_EQ(Sub("http://h/2", prowl::siAnchorFile), "~01");
    EXPECT_TRUE(list.PageHasBookmark("http://h/2", "b"));   // the scan's own anchors count
    // The flush finds ~01 occupied and leaves that file alone. It then blanks the name in row 2,
    // because the row would otherwise point at anchors of another origin; without a name the
    // bookmark check answers false.
    list.FlushAnchorFiles();
    EXPECT_EQ(Sub("http://h/1", prowl::siAnchorFile), "~0");
    EXPECT_EQ(Sub("http://h/2", prowl::siAnchorFile), "");
    EXPECT_EQ(dir.read("~tmp/crwltmp/~0"), "#a");
    EXPECT_EQ(dir.read("~tmp/crwltmp/~01"), "planted");
    EXPECT_FALSE(list.PageHasBookmark("http://h/2", "b"));
}

TEST_F(ResultListTest, UnwritableAnchorFolderLeavesNoNameAndNoBookmark) {
    // A plain file in the place of the parent folder makes creating the anchor folder fail. The
    // result must still store its status; only the anchor name stays empty.
    dir.write("~tmp", "a file where the folder should be");
    Found("http://h/p", "");
    Result("http://h/p", "OK", "#a");
    EXPECT_EQ(Sub("http://h/p", prowl::siAnchorFile), "");
    EXPECT_EQ(Sub("http://h/p", prowl::siStatus), "OK");
    EXPECT_FALSE(list.PageHasBookmark("http://h/p", "a"));
}

TEST_F(ResultListTest, BookmarkReadsOnlyFilesInsideTheAnchorFolder) {
    dir.write("secret", "#a#");
    dir.write("~tmp/crwltmp/keep", "#a#");
    list.AddItem({"http://h/p", 0, {}});
    // The status has to be "OK", or the check would refuse the page for that reason and the loop
    // below would prove nothing about the names.
    list.SetSubItem(0, prowl::siStatus, "OK");
    for (const char* name : {"../../secret", "..", "/etc/passwd", "x\\..\\y"}) {
        list.SetSubItem(0, prowl::siAnchorFile, name);
        EXPECT_FALSE(list.PageHasBookmark("http://h/p", "a")) << name;
    }
    // Spaces around a name are trimmed. This match also shows that the refusals above come from
    // the names, since the file holds the same anchors as the one outside the folder.
    list.SetSubItem(0, prowl::siAnchorFile, " keep ");
    EXPECT_TRUE(list.PageHasBookmark("http://h/p", "a"));
}

TEST_F(ResultListTest, ScanStatusCodesSetTheirTexts) {
    struct Case {
        int code, number;
        const char* done;
        const char* errors;
        const char* level;
    };
    // The cases run in order on one list, so each row shows the texts left by those before it.
    // Code 6 adds one error whatever its number, 7 sets the count, so 41 is followed by 42. Code
    // 99 changes nothing, 12 resets only the level, and 0 resets all three.
    const Case cases[] = {
        {0, 5, "Done : 0", "Errors : 0", "Level : N/A"},
        {2, 7, "Done : 7", "Errors : 0", "Level : N/A"},
        {6, 0, "Done : 7", "Errors : 1", "Level : N/A"},
        {6, 9, "Done : 7", "Errors : 2", "Level : N/A"},
        {7, 41, "Done : 7", "Errors : 41", "Level : N/A"},
        {6, 0, "Done : 7", "Errors : 42", "Level : N/A"},
        {10, 1, "Done : 7", "Errors : 42", "Level : 1C"},
        {11, 3, "Done : 7", "Errors : 42", "Level : 3V"},
        {99, 3, "Done : 7", "Errors : 42", "Level : 3V"},
        {12, 3, "Done : 7", "Errors : 42", "Level : N/A"},
        {0, 0, "Done : 0", "Errors : 0", "Level : N/A"},
    };
    // Gives the first reset something to clear; on an empty log the check in the loop would pass
    // even if code 0 left the log alone.
    list.Memo1.Add("log line");
    for (const Case& c : cases) {
        list.ShowScanStatus(c.code, c.number);
        EXPECT_EQ(list.Status().DoneStaticText, c.done) << c.code;
        EXPECT_EQ(list.Status().ErrorsStaticText, c.errors) << c.code;
        EXPECT_EQ(list.Status().RetryStaticText, c.level) << c.code;
        if (c.code == 0) {
            EXPECT_EQ(list.Memo1.Count(), 0);
        }
    }
}

// The counter text is what gets raised: the number behind the colon is read, spaces around it are
// ignored, and a missing or unreadable number counts as 0.
TEST_F(ResultListTest, CountsAreReadBackFromTheirTexts) {
    struct Case {
        const char* before;
        const char* after;
    };
    for (Case c : {Case{"Done : 41", "Done : 42"}, Case{"Done : x", "Done : 1"},
                   Case{"Done", "Done : 1"}, Case{"Done :   9  ", "Done : 10"}}) {
        list.SetDoneText(c.before);
        list.IncDoneCount();
        EXPECT_EQ(list.Status().DoneStaticText, c.after) << c.before;
    }
    // The value follows the text, 9 raised to 10, and not the four calls made in the loop.
    EXPECT_EQ(list.pagesDoneCount, 10);
    list.SetErrorsText("Errors : 4");
    list.IncErrorCount();
    EXPECT_EQ(list.Status().ErrorsStaticText, "Errors : 5");
}

// SubItem answers "" for a bad row or column, while Items throws for a row that doesn't exist, so
// only the first can be called without checking the range.
TEST_F(ResultListTest, SubItemAccessIsBoundsSafe) {
    list.AddItem({"http://h/", 0, {"only"}});
    EXPECT_EQ(list.SubItem(0, 0), "only");
    EXPECT_EQ(list.SubItem(0, 1), "");
    EXPECT_EQ(list.SubItem(0, -1), "");
    EXPECT_EQ(list.SubItem(5, 0), "");
    EXPECT_THROW(list.Items(1), std::out_of_range);
    // A short row read from elsewhere still takes results and referrers in their places.
    list.UpdateLinkResult("http://h/", "http://h/r", "", "OK", "", "", "", false, "");
    EXPECT_EQ(list.SubItem(0, prowl::siStatus), "OK");
    EXPECT_EQ(list.SubItem(0, prowl::siFirstReferrer), "http://h/r<|>");
}

TEST_F(ResultListTest, WindowHearsAppendsChangesAndResets) {
    std::vector<std::string> heard;
    list.Events.BeforeAppend = [&](int r) { heard.push_back("before " + std::to_string(r)); };
    list.Events.AfterAppend = [&](int r) { heard.push_back("after " + std::to_string(r)); };
    list.Events.RowChanged = [&](int r) { heard.push_back("changed " + std::to_string(r)); };
    list.Events.BeforeReset = [&] { heard.push_back("reset"); };
    list.Events.SortingChanged = [&](bool s) { heard.push_back(s ? "sorted" : "unsorted"); };
    Found("http://h/p", "");
    // Appending row 1 also raises Links Out of the page in row 0, which is why a change of row 0
    // is heard after the append. The new row itself is reported only by the before and after
    // events.
    Found("http://h/x", "http://h/p");
    list.SetListSorting(false);
    list.Clear();
    const std::vector<std::string> expected = {"before 0", "after 0", "before 1", "after 1",
                                               "changed 0", "unsorted", "reset"};
    EXPECT_EQ(heard, expected);
    EXPECT_FALSE(list.ListSorted());
}

// Links In and Links Out as every reader sees them while they grow past 9, 99 and 999: the row
// by sub-item, the row copied whole, and the row's line of a results file, read back.
TEST_F(ResultListTest, CountsReadTheSameEverywhereAsTheyGainDigits) {
    const std::string hub = "http://h/hub.htm", target = "http://h/t.htm";
    Found(hub, "");
    Found(target, "");
    const std::vector<int> checks = {9, 10, 99, 100, 999, 1000, 2500};
    size_t next = 0;
    // After round n the target has n referring pages and the hub n links, so both counts equal n
    // at each checkpoint. The last checkpoint is also the last round, so the index into the checks
    // is not used once it has moved past the end.
    for (int n = 1; n <= checks.back(); ++n) {
        const std::string page = "http://h/p" + std::to_string(n) + ".htm";
        Found(target, page);                          // one more page links to the target
        Found(target, plat::UpperCase(page));         // the same page again, in other letters
        Found("http://h/x" + std::to_string(n) + ".htm", hub);   // the hub links to one more
        if (n != checks[next]) continue;
        ++next;
        const std::string want = std::to_string(n);
        for (const auto& [url, sub] : {std::pair{target, prowl::siLinksIn}, std::pair{hub, prowl::siLinksOut}}) {
            const int row = list.FindUrl(url);
            EXPECT_EQ(list.SubItem(row, sub), want) << url;
            const ResultItem item = list.Items(row);
            EXPECT_EQ(item.SubItem(sub), want) << url;
            std::string fromList, fromItem;
            prowl::AppendResultsLine(fromList, list, row);
            prowl::AppendResultsLine(fromItem, item);
            EXPECT_EQ(fromList, fromItem);
            ResultItem parsed;
            // Cuts off the two characters that end the line, because the parser is given the line
            // without its ending.
            ASSERT_TRUE(prowl::ParseResultsLine(fromList.substr(0, fromList.size() - 2), parsed, nullptr));
            EXPECT_EQ(parsed.SubItem(sub), want) << url;
        }
        EXPECT_EQ(Sub(target, prowl::siLinksOut), "0");
        EXPECT_EQ(Sub(hub, prowl::siLinksIn), "0");
    }
    EXPECT_EQ(Referrers(target).size(), 2500u + 1);   // the blank entry of its first finding, then one per page
    // A count set by hand replaces the raised one, and is raised from there.
    list.SetSubItem(list.FindUrl(target), prowl::siLinksIn, "98");
    Found(target, "http://h/new.htm");
    EXPECT_EQ(Sub(target, prowl::siLinksIn), "99");
}

// A page found again in other letters is one referrer, whichever spelling a row met first and
// whichever spelling other rows met before it; rows of a few entries and of thousands alike.
TEST_F(ResultListTest, AReferrerFoundAgainInOtherLettersIsOneEntryInEveryRow) {
    const std::string page = "http://h/Page.htm";
    Found("http://h/first.htm", plat::LowerCase(page));   // the list meets the lower spelling first
    // With 5 others the row ends with 7 entries, the blank one, five pages and this page, and a
    // Links In of 6. The sizes 0 and 3000 check that short and very long referrer lists give the
    // same answer.
    for (const int others : {0, 5, 3000}) {
        const std::string link = "http://h/n" + std::to_string(others) + ".htm";
        Found(link, "");
        for (int i = 0; i < others; ++i) Found(link, "http://h/o" + std::to_string(i) + ".htm");
        Found(link, plat::UpperCase(page));   // this row meets the upper spelling first
        Found(link, plat::LowerCase(page));
        Found(link, page);
        EXPECT_EQ(Sub(link, prowl::siLinksIn), std::to_string(others + 1)) << others;
        const auto refs = Referrers(link);
        EXPECT_EQ(refs.size(), static_cast<size_t>(others) + 2) << others;   // the blank entry, then one per page
        // The entry keeps the spelling this row met first, although the list already knew the page
        // in lower case. Taking over the list's earlier spelling would change what the row reads
        // back.
        EXPECT_EQ(refs.back(), plat::UpperCase(page) + "<|>") << others;
        list.UpdateLinkResult(link, page, "", "OK", "", "", "", true, "");
        EXPECT_EQ(Referrers(link).size(), static_cast<size_t>(others) + 2) << others;
    }
    // An entry set by hand in other letters is found the same way.
    const int row = list.FindUrl("http://h/first.htm");
    // Overwrites the row's only referrer, stored in lower case until now. The next finding uses a
    // third spelling and must match the new text, so the row stays at one entry.
    list.SetSubItem(row, prowl::siFirstReferrer, plat::UpperCase(page) + "<|>");
    Found("http://h/first.htm", page);
    EXPECT_EQ(Referrers("http://h/first.htm").size(), 1u);
}
