// The bookmark check reads the anchors a scan wrote without going back to the disk, yet rows
// that come from elsewhere (a results file) are still checked against the files.
#include <gtest/gtest.h>

#include <string>

#include "app/resultlist.h"
#include "tests/support/tempdir.h"

namespace {

TEST(ResultListAnchors, RowsOfAnotherOriginReadTheAnchorFileAgain) {
    testsupport::TempDir dir;
    prowl::TResultList list(dir.path() + "/");
    const std::string page = "http://h/p.htm";
    list.AddFoundLink(nullptr, page, "htm", "", "h", ".htm", "p.htm");
    list.UpdateLinkResult(page, "", "", "OK", "text/html", "10", "Unknown", false, "#a#b");
    ASSERT_EQ(list.SubItem(0, prowl::siAnchorFile), "~0");
    EXPECT_TRUE(list.PageHasBookmark(page, "a"));
    EXPECT_FALSE(list.PageHasBookmark(page, "c"));

    // A results file names the same anchor file, which now holds other anchors.
    list.Clear();
    dir.write("~tmp/crwltmp/~0", "#c");
    prowl::ResultItem row;
    row.Caption = page;
    row.SubItems.assign(15, "");
    row.SubItems[prowl::siStatus] = "OK";
    row.SubItems[prowl::siAnchorFile] = "~0";
    list.AddItem(row);
    EXPECT_TRUE(list.PageHasBookmark(page, "c"));
    EXPECT_FALSE(list.PageHasBookmark(page, "a"));

    // A new scan starts over: its own anchors are what count.
    list.ShowScanStatus(prowl::ssReset, 0);
    list.Clear();
    list.AddFoundLink(nullptr, page, "htm", "", "h", ".htm", "p.htm");
    list.UpdateLinkResult(page, "", "", "OK", "text/html", "10", "Unknown", false, "#d");
    EXPECT_EQ(list.SubItem(0, prowl::siAnchorFile), "~01");   // the name on the disk is taken
    EXPECT_TRUE(list.PageHasBookmark(page, "d"));
    EXPECT_FALSE(list.PageHasBookmark(page, "c"));
}

}  // namespace
