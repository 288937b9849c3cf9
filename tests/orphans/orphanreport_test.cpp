// The HTML orphan file report: a small entry list as a whole page, byte for byte; its groups,
// rewritten locations and escaping; the start location of both analysis kinds.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "app/scansettings.h"
#include "orphans/ofamain.h"
#include "orphans/orphanreport.h"
#include "platform/files.h"
#include "tests/support/tempdir.h"

using namespace prowl;

namespace {

// Each test starts with its own temp folder, settings and empty entry list. ctx is built from
// settings and fileTypes, so those two must stay declared above it. A later change to settings is
// still seen through ctx, and building a page can change settings in turn.
class OrphanReportTest : public ::testing::Test {
protected:
    testsupport::TempDir dir;
    ScanSettings settings;
    TFileTypes fileTypes;
    TOrphanReportContext ctx{settings, fileTypes, plat::EncodeDateTime(2026, 12, 31, 21, 5, 9, 0)};
    plat::TStringList entries;

    // An entry is a location, a marker, then extension, size and date parted by commas; a date
    // with a time holds a blank and stands in quotes. The rows also cover a root in capitals, an
    // empty extension, a missing date, and characters that HTML must escape.
    void SmallList() {
        for (const char* e : {
                 "/srv/www/images/logo.gif<||>.gif,2048,\"31/12/2026 10:15:00\"",
                 "/srv/www/Old & New/<draft>.htm<||>.htm,17,31/12/2026",
                 "/SRV/WWW/notes/readme<||>,0,Unknown",
                 "/srv/www/data/report.PDF<||>.pdf,99999,\"1/2/2025 08:00:01\"",
                 "/srv/www/a\"b.zip<||>.zip,5",
             })
            entries.Add(e);
    }
};

std::string Golden(const std::string& name) { return std::string(PROWL_TEST_DATA) + "/" + name; }

// The whole page on the built-in template. PROWL_UPDATE_GOLDEN=1 rewrites the file.
TEST_F(OrphanReportTest, GoldenPageOfASmallEntryList) {
    SmallList();
    const std::string out = dir.file("orphans.htm");
    WriteOrphanReport(out, "/srv/www/", "http://www.site.test/", entries, ctx);
    const std::string golden = Golden("orphan-report.htm");
    // The temporary stream is closed at the end of this statement, so the comparison below reads
    // the finished file and passes in an update run. Binary mode keeps the line ends as they are.
    if (std::getenv("PROWL_UPDATE_GOLDEN")) std::ofstream(golden, std::ios::binary) << plat::ReadFileBytes(out);
    EXPECT_EQ(plat::ReadFileBytes(out), plat::ReadFileBytes(golden));
}

TEST_F(OrphanReportTest, GroupsRowsAndEscapes) {
    SmallList();
    // This sixth entry has no marker and lies outside the start folder, so it keeps its address
    // and has no size to show.
    entries.Add("ftp://ftp.site.test:21/htdocs/orphan.txt");
    const std::string page = BuildOrphanReport("/srv/www/", "http://www.site.test/", entries, ctx);
    auto has = [&page](const std::string& s) { return page.find(s) != std::string::npos; };
    EXPECT_TRUE(has("<title>Orphan File Report for www.site.test/</title>"));
    EXPECT_TRUE(has("<br><b>URL Count:</b> 6"));
    // Captions in name order: Image, Other, PDF, Web, ZIP.
    size_t at = 0;
    for (const char* g : {"File Type:&nbsp;Image", "File Type:&nbsp;Other", "File Type:&nbsp;PDF",
                          "File Type:&nbsp;Web", "File Type:&nbsp;ZIP"}) {
        // The search goes on from the last hit, so a caption that stands too early in the page is
        // not found.
        const size_t next = page.find(g, at);
        ASSERT_NE(next, std::string::npos) << g;
        at = next;
    }
    // Rebased (the start found in any letter case) and escaped; a location without details has
    // empty cells and lands in "Other".
    EXPECT_TRUE(has("<a href=\"http://www.site.test/Old &amp; New/&lt;draft&gt;.htm\">"
                    "http://www.site.test/Old &amp; New/&lt;draft&gt;.htm</a>"));
    EXPECT_TRUE(has("<a href=\"http://www.site.test/notes/readme\">"));
    EXPECT_TRUE(has("http://www.site.test/a&quot;b.zip"));
    EXPECT_TRUE(has(">ftp://ftp.site.test:21/htdocs/orphan.txt</a></td>\r\n    <td class=\"qvtqra\" align=\"right\"></td>"));
    EXPECT_TRUE(has("<td class=\"qvtqra\" nowrap>31/12/2026 10:15:00</td>"));
    EXPECT_FALSE(has("<draft>"));

    // Without a base URL the locations stay local files, and the header names the folder.
    const std::string local = BuildOrphanReport("/srv/www/", "  ", entries, ctx);
    // A base URL of two blanks counts as none.
    EXPECT_NE(local.find("<a href=\"file:///srv/www/images/logo.gif\">/srv/www/images/logo.gif</a>"), std::string::npos);
    EXPECT_NE(local.find("<b>Starting Folder:</b> <a href=\"file:///srv/www/\">/srv/www/</a>"), std::string::npos);
    EXPECT_NE(local.find("<title>Orphan File Report for /srv/www/</title>"), std::string::npos);
}

TEST_F(OrphanReportTest, AMissingTemplateGivesTheBuiltInPage) {
    settings.UseTemplates = true;
    settings.RptTemplate = dir.file("missing.htm");
    entries.Add("/w/x.gif<||>.gif,1,Unknown");
    const std::string page = BuildOrphanReport("/w/", "http://h/", entries, ctx);
    // A template that cannot be read clears the flag in the caller's own settings, not in a copy.
    EXPECT_FALSE(settings.UseTemplates);
    EXPECT_NE(page.find("Orphan File Report</p>"), std::string::npos);
    EXPECT_THROW(WriteOrphanReport(dir.file("no/such/folder/r.htm"), "/w/", "http://h/", entries, ctx),
                 std::exception);
}

TEST(OrphanStartLocation, MatchesTheAnalysisRootSoEntriesAreRebased) {
    struct Case {
        std::string path, expected;
    };
    for (const Case& c : {Case{"", "ftp://h:2121/"}, Case{"/", "ftp://h:2121/"}, Case{"site/", "ftp://h:2121/site/"},
                          Case{"\\web\\site\\", "ftp://h:2121/web/site/"}, Case{"/a b/", "ftp://h:2121/a b/"}}) {
        EXPECT_EQ(OrphanStartLocation(true, "h", 2121, c.path, ""), c.expected) << c.path;
        TOFAMain ofa("/tmp/none/");
        ofa.AnalysisKind = 1;
        ofa.FtpServer = "h";
        ofa.FtpPort = 2121;
        ofa.FtpStartPath = c.path;
        // FormShow works out FtpRootUrl from the fields above, so they must be set first.
        ofa.FormShow();
        EXPECT_EQ(ofa.FtpRootUrl, c.expected) << c.path;
    }
    // A local analysis uses the folder alone: host, port and FTP path have no effect, and the
    // closing slash is added.
    EXPECT_EQ(OrphanStartLocation(false, "h", 21, "/x/", "/srv/www"), "/srv/www/");
}

}  // namespace
