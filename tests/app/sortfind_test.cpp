/*
 * Exercises sorting, row lookup and URL search on a result list without any window. Rows go into a
 * TResultList, either directly through Row() or through AddFoundLink as a scan would add them, and
 * the free functions sort or search that list. The sort column is held by the caller as well as by
 * the list, so the tests pass sortColumn along and check when it changes. Dates are compared
 * through a parser function that the fixture binds to its Tdb object. Search keeps its last text
 * in a string owned by the caller, which is how Find Next can repeat it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/resultlist.h"
#include "app/sortfind.h"
#include "crawl/webdm.h"
#include "tests/support/tempdir.h"

using namespace prowl;
using testsupport::TempDir;

namespace {

class SortFindTest : public ::testing::Test {
protected:
    // Stays first among the members: list and data take their folder from dir.path() while they
    // are being initialised.
    TempDir dir;
    TResultList list{dir.path() + "/"};
    Tdb data{dir.path() + "/"};
    // Captures this and uses data, so the parser is valid only while the fixture lives.
    DateParser dates = [this](const std::string& t) { return data.ParseHttpDate(t); };
    // -1 means that no column has been sorted yet.
    int sortColumn = -1;

    // A row whose column `column` holds text (the caption names the row).
    void Row(const std::string& name, int column, const std::string& text) {
        // The list of sub-items must reach index siFirstReferrer, because the next statement
        // writes there.
        ResultItem item{name, 0, std::vector<std::string>(siFirstReferrer + 1)};
        item.SubItems[siFirstReferrer] = " ";
        // Column 0 is the caption; column n above 0 lives in SubItems[n - 1], so size, column 5,
        // is SubItems[4]. For column 0 the text replaces the name.
        if (column == 0) item.Caption = text;
        else item.SubItems[static_cast<size_t>(column - 1)] = text;
        list.AddItem(item);
    }
    std::vector<std::string> Captions() const {
        std::vector<std::string> out;
        for (int i = 0; i < list.Count(); ++i) out.push_back(list.Items(i).Caption);
        return out;
    }
};

}  // namespace

TEST_F(SortFindTest, EachColumnSortsByItsOwnRule) {
    using V = std::vector<std::string>;
    struct Case {
        const char* name;
        int column;
        V texts;      // given to rows r0, r1, ... in this order
        V ascending;  // the row names after an ascending sort (no two keys equal)
    };
    // The sizes include 3221225472, which does not fit a signed 32-bit integer, next to
    // 2147483647, the largest value that does. Texts that are no number or no date sort as the
    // lowest value, except below -1 links.
    const Case cases[] = {
        {"size is numeric: 9 before 10", 5, {"10", "9", "100"}, {"r1", "r0", "r2"}},
        {"a size that is no number counts as 0", 5, {"5", "Unknown", "1"}, {"r1", "r2", "r0"}},
        {"a size above 2 GB is a number", 5, {"3221225472", "2147483647", "700"}, {"r2", "r1", "r0"}},
        {"links in", 6, {"12", "2", "x"}, {"r2", "r1", "r0"}},
        {"links out", 7, {"3", "-1", "20"}, {"r1", "r0", "r2"}},
        {"dates compare as dates, not as texts", 8,
         {"Thu, 08 Jan 2004 10:00:00 GMT", "Wed, 07 Jan 2004 10:00:00 GMT", "Unknown"}, {"r2", "r1", "r0"}},
        {"status: 404 before OK", 2, {"OK", "404", "Error"}, {"r1", "r2", "r0"}},
        {"text ignores ASCII letter case", 1, {"beta", "Alpha", "ALPHA2"}, {"r1", "r2", "r0"}},
        {"text compares bytes above 127 after letters", 3, {"\xE9t\xE9", "zulu", "Alpha"}, {"r2", "r1", "r0"}},
        {"content type", 4, {"text/html", "image/png", "TEXT/CSS"}, {"r1", "r2", "r0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        list.Clear();
        for (size_t i = 0; i < c.texts.size(); ++i) Row("r" + std::to_string(i), c.column, c.texts[i]);
        // The previous case ended in descending order and Clear() is not relied on to reset that,
        // so the direction is set before each sort.
        list.SetSortDescending(false);
        SortListByColumn(list, sortColumn, c.column, dates);
        EXPECT_EQ(sortColumn, c.column);
        EXPECT_EQ(list.SortColumn(), c.column);
        EXPECT_EQ(Captions(), c.ascending);
        SetListDirection(list, true, dates);
        // An exact mirror image is a fair expectation only because no two keys in a case are
        // equal; equal rows would keep their order instead of being reversed.
        EXPECT_EQ(Captions(), V(c.ascending.rbegin(), c.ascending.rend()));
    }
}

TEST_F(SortFindTest, UrlColumnAndStableOrderOfEqualRows) {
    for (const char* u : {"http://h/b", "HTTP://H/A", "http://h/a2"}) Row(u, 0, u);
    SortListByColumn(list, sortColumn, 0, dates);
    // With letter case ignored "/a" is a prefix of "/a2" and comes first; a plain byte comparison
    // would also put the capitals first, but for another reason.
    EXPECT_EQ(Captions(), (std::vector<std::string>{"HTTP://H/A", "http://h/a2", "http://h/b"}));

    list.Clear();
    Row("first", 2, "OK");
    Row("second", 2, "404");
    Row("third", 2, "ok");
    SortListByColumn(list, sortColumn, 2, dates);
    // "OK" and "ok" compare equal, so first stays ahead of third as they were added, while 404
    // sorts before both.
    EXPECT_EQ(Captions(), (std::vector<std::string>{"second", "first", "third"}));
    // Descending reverses the comparison; rows that compare equal keep their order.
    SetListDirection(list, true, dates);
    EXPECT_EQ(Captions(), (std::vector<std::string>{"first", "third", "second"}));
}

TEST_F(SortFindTest, DirectionAndHeaderClicks) {
    // The row names carry the sizes: s20, s3 and s100. Sorted as numbers they give 3, 20, 100, but
    // sorted as captions they give s100, s20, s3, so the order shows which rule was applied.
    for (const char* s : {"20", "3", "100"}) Row(std::string("s") + s, 5, s);
    // While sorting is off (a scan runs) header clicks change nothing.
    list.SetListSorting(false);
    EXPECT_FALSE(SortByHeaderClick(list, sortColumn, 5, dates));
    EXPECT_EQ(Captions(), (std::vector<std::string>{"s20", "s3", "s100"}));
    EXPECT_EQ(sortColumn, -1);

    list.SetListSorting(true);
    ASSERT_TRUE(SortByHeaderClick(list, sortColumn, 5, dates));
    EXPECT_EQ(Captions(), (std::vector<std::string>{"s3", "s20", "s100"}));
    EXPECT_FALSE(list.SortDescending());
    EXPECT_EQ(sortColumn, 5);
    // The same column again reverses the direction; another column keeps it.
    ASSERT_TRUE(SortByHeaderClick(list, sortColumn, 5, dates));
    EXPECT_TRUE(list.SortDescending());
    EXPECT_EQ(Captions(), (std::vector<std::string>{"s100", "s20", "s3"}));
    ASSERT_TRUE(SortByHeaderClick(list, sortColumn, 0, dates));
    EXPECT_TRUE(list.SortDescending());
    // The direction stayed descending from the click before, and captions compare as text, hence
    // s3 before s20 before s100.
    EXPECT_EQ(Captions(), (std::vector<std::string>{"s3", "s20", "s100"}));
    EXPECT_EQ(sortColumn, 0);

    // Ascending sorts again by the list's column and leaves sortColumn alone.
    sortColumn = 7;
    SetListDirection(list, false, dates);
    EXPECT_EQ(Captions(), (std::vector<std::string>{"s100", "s20", "s3"}));
    EXPECT_EQ(sortColumn, 7);
    EXPECT_FALSE(list.SortDescending());
}

TEST_F(SortFindTest, LookUpsAndOutgoingLinksFollowTheSort) {
    list.AddFoundLink(nullptr, "http://h/z.htm", "htm", "", "h", ".htm", "z.htm");
    list.AddFoundLink(nullptr, "http://h/a.htm", "htm", "http://h/z.htm", "h", ".htm", "a.htm");
    list.AddFoundLink(nullptr, "http://h/m.htm", "htm", "http://h/z.htm", "h", ".htm", "m.htm");
    // Row numbers are positions in the current order. The two pages that name z.htm as referrer
    // were added second and third.
    EXPECT_EQ(list.RowsReferredBy("http://h/z.htm"), (std::vector<int>{1, 2}));
    SortListByColumn(list, sortColumn, 0, dates);
    // After the sort the order is a, m, z, so a lookup that remembered z.htm at its old row 0
    // would fail here.
    EXPECT_EQ(list.FindUrl("http://h/z.htm"), 2);
    EXPECT_EQ(list.FindUrl("http://h/a.htm"), 0);
    EXPECT_EQ(list.RowsReferredBy("HTTP://H/Z.HTM"), (std::vector<int>{0, 1}));
    // A link found after the sort is counted on the page's new row.
    list.AddFoundLink(nullptr, "http://h/b.htm", "htm", "http://h/z.htm", "h", ".htm", "b.htm");
    // Two links were counted before the sort and b.htm is the third. Row 2 is where z.htm now
    // stands.
    EXPECT_EQ(list.SubItem(2, siLinksOut), "3");
    // The new row is appended at 3 rather than sorted in, so the rows are a, m, z, b.
    EXPECT_EQ(list.RowsReferredBy("http://h/z.htm"), (std::vector<int>{0, 1, 3}));
}

TEST_F(SortFindTest, ReorderRefusesWhatIsNoPermutation) {
    for (const char* u : {"a", "b", "c"}) Row(u, 0, u);
    // In turn: too short, a row named twice, a row past the end, and a negative row. A bad order
    // has to be refused before anything moves.
    for (const std::vector<int>& bad : {std::vector<int>{0, 1}, {0, 0, 1}, {0, 1, 3}, {-1, 0, 1}})
        EXPECT_THROW(list.ReorderRows(bad), std::invalid_argument);
    EXPECT_EQ(Captions(), (std::vector<std::string>{"a", "b", "c"}));   // untouched
    // Entry i names the old row that moves to row i, so {2, 0, 1} puts c first, then a, then b.
    list.ReorderRows({2, 0, 1});
    EXPECT_EQ(Captions(), (std::vector<std::string>{"c", "a", "b"}));
}

// ---------------------------------------------------------------- find

TEST_F(SortFindTest, FindStartsAfterTheSelectionAndWraps) {
    for (const char* u : {"http://h/a", "http://h/b", "http://h/a2"}) Row(u, 0, u);
    struct Case {
        // The row from which the search starts, or -1 for no selection.
        int selected;
        const char* text;
        // The row found, or -1 together with an error text.
        int row;
        const char* error;
    };
    const Case cases[] = {
        {1, "http://h/a", 2, ""},     // after the selection
        {2, "http://h/a", 0, ""},     // last row selected: from the top
        {-1, "http://h/a", 0, ""},    // no selection: from the top
        {0, "http://h/a", 2, ""},
        {0, "HTTP://H/A", 2, ""},     // letter case ignored
        {0, "http://h/b", 1, ""},
        {1, "http://h/b", -1, "No other URL starting with: http://h/b was found."},
        {0, "http://h/c", -1, "No URL starting with: http://h/c was found."},
        {-1, "http://h/b/more", -1, "No URL starting with: http://h/b/more was found."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " from " + std::to_string(c.selected));
        const TFindOutcome got = FindUrlStartingWith(list, c.selected, c.text);
        EXPECT_EQ(got.row, c.row);
        EXPECT_EQ(got.error, c.error);
    }
    list.Clear();
    EXPECT_EQ(FindUrlStartingWith(list, -1, "x").error, "No URL starting with: x was found.");
}

TEST_F(SortFindTest, FindUrlAsksAndFindNextRepeats) {
    for (const char* u : {"http://h/a", "http://h/b", "http://h/a2"}) Row(u, 0, u);
    std::vector<std::string> asked;
    std::string answer;
    bool ok = true;
    AskText ask = [&](const std::string& caption, const std::string& prompt, std::string& value) {
        // Records the text the box was given before the answer overwrites it; the pre-filled value
        // could not be checked afterwards.
        asked.push_back(caption + "|" + prompt + "|" + value);
        value = answer;
        return ok;
    };
    std::string last;

    // Find Next without an earlier search opens the Find URL box.
    answer = "  http://h/A  ";
    TFindOutcome got = FindNext(list, -1, last, ask);
    EXPECT_EQ(asked, (std::vector<std::string>{"Find URL|Enter the URL to Find|"}));
    // The kept text is trimmed but retains its letter case. The search itself ignores case and
    // finds row 0.
    EXPECT_EQ(last, "http://h/A");
    EXPECT_EQ(got.row, 0);
    // Find Next uses the kept text without asking.
    got = FindNext(list, 0, last, ask);
    EXPECT_EQ(got.row, 2);
    EXPECT_EQ(asked.size(), 1u);

    // The box is pre-filled with the last text; Cancel does nothing and keeps it.
    ok = false;
    got = FindURL(list, 0, last, ask);
    EXPECT_EQ(asked.back(), "Find URL|Enter the URL to Find|http://h/A");
    EXPECT_EQ(got.row, -1);
    EXPECT_EQ(got.error, "");
    EXPECT_EQ(last, "http://h/A");

    ok = true;
    answer = "   ";
    got = FindURL(list, 0, last, ask);
    EXPECT_EQ(got.error, "URL to Find was not entered.");
    // A blank entry, unlike Cancel, replaces the kept text.
    EXPECT_EQ(last, "");
}

// Counts raised by a scan sort as the numbers they show, next to a count loaded as text.
TEST_F(SortFindTest, LinksInAndOutRaisedByAScanSortAsNumbers) {
    // Counts whose text order differs from their numeric order: as texts, "10" and "100" would
    // come before "9".
    const std::pair<std::string, int> pages[] = {
        {"http://h/ten.htm", 10}, {"http://h/nine.htm", 9}, {"http://h/hundred.htm", 100}, {"http://h/one.htm", 1}};
    for (const auto& [page, n] : pages) {
        // Without a referrer this adds the page's row and counts no link, so the loop alone brings
        // both counts to n.
        list.AddFoundLink(nullptr, page, "htm", "", "h", ".htm", "p.htm");
        for (int i = 0; i < n; ++i) {
            // n pages link to this one, and it links to n new ones.
            list.AddFoundLink(nullptr, page, "htm", "http://h/from" + std::to_string(i) + ".htm", "h", ".htm", "p.htm");
            list.AddFoundLink(nullptr, page + "/" + std::to_string(i), "htm", page, "h", "", "x");
        }
    }
    // This row has 50 links in as text and an empty links-out text, which counts as 0. That is why
    // it is fourth in one expected order and first in the other.
    Row("http://h/loaded.htm", 6, "50");
    const std::vector<std::string> byIn = {"http://h/one.htm", "http://h/nine.htm", "http://h/ten.htm",
                                           "http://h/loaded.htm", "http://h/hundred.htm"};
    const std::vector<std::string> byOut = {"http://h/loaded.htm", "http://h/one.htm", "http://h/nine.htm",
                                            "http://h/ten.htm", "http://h/hundred.htm"};
    for (const int column : {6, 7}) {
        SortListByColumn(list, sortColumn, column, dates);
        std::vector<std::string> named;
        for (const std::string& c : Captions())
            if (c.find(".htm/") == std::string::npos) named.push_back(c);
        EXPECT_EQ(named, column == 6 ? byIn : byOut) << "column " << column;
        EXPECT_EQ(list.SubItem(list.FindUrl("http://h/hundred.htm"), column - 1), "100");
    }
}
