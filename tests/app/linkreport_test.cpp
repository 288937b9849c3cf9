/*
 * Checks the HTML link report by filling a result list with made-up rows, building the page as a
 * string and searching it for exact fragments. The fixture's context ties the list, the sort
 * column and the settings together, so a test adds rows, changes settings or context and then
 * calls Report(), which sees the current values. Building a report also writes back: it can
 * reorder the list, change the sort column and switch templates off, and some tests check those
 * effects afterwards. One test compares a whole page with a stored file, and the last drives the
 * save command through hooks that stand in for the dialog, the error box and the opening of the
 * file.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "app/linkreport.h"
#include "app/reporttemplate.h"
#include "app/sortfind.h"
#include "crawl/webdm.h"
#include "platform/files.h"
#include "platform/thread.h"
#include "tests/support/tempdir.h"

using namespace prowl;
using testsupport::TempDir;

namespace {

// The input of Add(), filled by position in the tests, so the order of the fields matters: a value
// moved by one place still compiles, because most of them are strings.
struct RowSpec {
    std::string url;
    int code;
    std::string description, status, protocol, contentType, size, linksIn, linksOut, lastModified;
    std::vector<std::string> referrers;   // whole entries, "<|>" included
};

// The order of the members is part of the setup, since they are initialised as declared: dir must
// exist before list and data take its path, and ctx comes last because it refers to list,
// sortColumn and settings and its date parser uses data.
class LinkReportTest : public ::testing::Test {
protected:
    TempDir dir;
    TResultList list{dir.path() + "/"};
    Tdb data{dir.path() + "/"};
    int sortColumn = -1;
    ScanSettings settings;
    // The tests change settings and sortColumn after this line and the next report follows them,
    // so neither may become a copy. The report time is a fixed 26 December 2026, 18:30:05; with
    // the current time the page could not match a stored file.
    TLinkReportContext ctx{list, sortColumn, settings, "http://127.0.0.1:8080/", 
                           [this](const std::string& t) { return data.ParseHttpDate(t); },
                           plat::EncodeDateTime(2026, 12, 26, 18, 30, 5, 0)};

    // Builds a list row from the spec. SubItems starts with siFirstReferrer empty strings, the
    // fixed columns overwrite the first eight of them, and the referrers are appended behind, so
    // the first one lands at index siFirstReferrer.
    void Add(const RowSpec& r) {
        ResultItem item{r.url, r.code, std::vector<std::string>(siFirstReferrer)};
        // The order here decides the column: description goes to SubItems[0] and size to
        // SubItems[4]. The caption is sort column 0, so size is sort column 5, the number used in
        // the sorting test.
        const std::string* values[] = {&r.description, &r.status,  &r.protocol, &r.contentType,
                                       &r.size,        &r.linksIn, &r.linksOut, &r.lastModified};
        for (int i = 0; i < 8; ++i) item.SubItems[static_cast<size_t>(i)] = *values[i];
        for (const std::string& ref : r.referrers) item.SubItems.push_back(ref);
        // A row without referrers still gets one blank entry, the same form SmallStore() writes
        // out for its first row. The report must not turn that blank into a link.
        if (r.referrers.empty()) item.SubItems.push_back(" ");
        list.AddItem(item);
    }

    // A small scan: a page, its image, a style sheet, a broken page, a mail link.
    void SmallStore() {
        Add({"http://127.0.0.1:8080/", 0, "Home & <b>Welcome</b>", "OK", "HTTP", "text/html", "1234", "0", "4",
             "Wed, 07 Jan 2004 10:00:00 GMT", {" "}});
        Add({"http://127.0.0.1:8080/img/logo.gif", 2, "logo.gif", "OK", "HTTP", "image/gif", "512", "1", "0",
             "Unknown", {"http://127.0.0.1:8080/<|>"}});
        // Two referrers on a broken row, one with a double quote in its URL, so the listing of
        // referring pages has to escape inside an href.
        Add({"http://127.0.0.1:8080/missing.htm", 0, "Not Found", "404", "HTTP", "text/html", "0", "2", "0",
             "Unknown", {"http://127.0.0.1:8080/<|>", "http://127.0.0.1:8080/a\"b.htm<|>"}});
        // The empty content type gives the group with an empty label, "Content-Type:&nbsp;", when
        // the rows are grouped by that column.
        Add({"mailto:someone@example.com", 3, "someone@example.com", "N/A", "MAILTO", "", "0", "1", "0", "",
             {"http://127.0.0.1:8080/<|>"}});
        // Lower case and a trailing blank in the status: this row must still join the "OK" group,
        // which is why five rows with four spellings of status give three status sections.
        Add({"http://127.0.0.1:8080/style.css", 4, "style.css", "ok ", "HTTP", "text/css", "88", "1", "0",
             "Thu, 08 Jan 2004 23:00:00 GMT", {"http://127.0.0.1:8080/<|>"}});
    }

    std::string Report() { return BuildLinkReport(ctx); }

    // The captions of the sections, in order.
    static std::vector<std::string> Captions(const std::string& page) {
        std::vector<std::string> out;
        const std::string open = "<caption class=\"qvtqcap\">";
        // Searching on from at + 1 is enough to get past the tag just found. A caption without its
        // closing tag would yield the rest of the page, so a broken page shows up as a wrong list
        // rather than as a crash.
        for (size_t at = page.find(open); at != std::string::npos; at = page.find(open, at + 1)) {
            const size_t from = at + open.size();
            out.push_back(page.substr(from, page.find("</caption>", from) - from));
        }
        return out;
    }
    static int CountOf(const std::string& page, const std::string& text) {
        int n = 0;
        for (size_t at = page.find(text); at != std::string::npos; at = page.find(text, at + 1)) ++n;
        return n;
    }
};

std::string ReadAll(const std::string& path) { return plat::ReadFileBytes(path); }

}  // namespace

// The whole page of a small scan grouped by file type with every row shown, on the built-in
// page, byte for byte. PROWL_UPDATE_GOLDEN=1 rewrites the file.
TEST_F(LinkReportTest, GoldenPageGroupedByFileType) {
    SmallStore();
    settings.RptGroupResultsOpt = lrgFileType;
    // Filter 0 writes broken and working rows alike, so the stored page covers both kinds of URL
    // cell.
    settings.AdvRptStatusFilterOpt = 0;
    const std::string out = dir.file("LinkScan.htm");
    WriteLinkReport(out, ctx);
    const std::string golden = std::string(PROWL_TEST_DATA) + "/linkreport-filetype.htm";
    // The variable counts as set whatever its value, even "0". The stream is a temporary that
    // closes at the end of its statement, so the comparison below reads the complete new file, and
    // in that mode it compares the page with itself.
    if (std::getenv("PROWL_UPDATE_GOLDEN")) {
        std::ofstream(golden, std::ios::binary) << ReadAll(out);
    }
    EXPECT_EQ(ReadAll(out), ReadAll(golden));
}

// Runs the same five rows through four groupings and checks the captions, the columns and the
// links between summary and sections. The list is not refilled between passes, so a report must
// leave the rows usable for the next one.
TEST_F(LinkReportTest, EachGroupingHasItsKeysOrderAndColumns) {
    SmallStore();
    struct Case {
        int grouping;
        std::vector<std::string> captions;   // the summary first, then the sections in order
        const char* missingHeading;          // nullptr: all nine columns
    };
    const Case cases[] = {
        {lrgFileType,
         {"Grouping&nbsp;Summary", "File Type:&nbsp;Image", "File Type:&nbsp;Other", "File Type:&nbsp;Text",
          "File Type:&nbsp;Web"},
         nullptr},
        {lrgStatus,
         {"Grouping&nbsp;Summary", "Status:&nbsp;404", "Status:&nbsp;N/A", "Status:&nbsp;OK"},
         "class=\"qvtqca\" nowrap>Status</th>"},
        {lrgProtocol, {"Grouping&nbsp;Summary", "Protocol:&nbsp;HTTP", "Protocol:&nbsp;MAILTO"}, "class=\"qvtqca\" nowrap>Protocol</th>"},
        {lrgContentType,
         {"Grouping&nbsp;Summary", "Content-Type:&nbsp;", "Content-Type:&nbsp;image/gif",
          "Content-Type:&nbsp;text/css", "Content-Type:&nbsp;text/html"},
         "class=\"qvtqca\" nowrap>Content-Type</th>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.grouping);
        settings.RptGroupResultsOpt = c.grouping;
        const std::string page = Report();
        EXPECT_EQ(Captions(page), c.captions);
        // Grouping by a shown column drops that column, since the caption already carries its
        // value. Status, protocol and content type are centred cells, so a row keeps two of three:
        // 2 * 5 = 10 in all. File type is not a column, so all three stay and the count is 15.
        if (c.missingHeading) {
            EXPECT_EQ(page.find(c.missingHeading), std::string::npos);
            EXPECT_EQ(CountOf(page, "<td class=\"qvtqca\" align=\"center\">"), 2 * 5) << "two of three centred cells";
        } else {
            EXPECT_EQ(CountOf(page, "<td class=\"qvtqca\" align=\"center\">"), 3 * 5);
        }
        EXPECT_NE(page.find(">Last Modified</th>"), std::string::npos);
        // The summary has a caption but is not a section, hence the minus one. Sections are
        // numbered from 0: by status there are 4 captions and 3 sections, so Group2 must be linked
        // and have its anchor, while a link to Group3 must not exist.
        const int sections = static_cast<int>(c.captions.size()) - 1;
        EXPECT_EQ(CountOf(page, "Back to Grouping Summary"), sections);
        EXPECT_NE(page.find("<a href=\"#Group" + std::to_string(sections - 1) + "\">"), std::string::npos);
        EXPECT_NE(page.find("<a name=\"Group" + std::to_string(sections - 1) + "\"></a>"), std::string::npos);
        EXPECT_EQ(page.find("<a href=\"#Group" + std::to_string(sections) + "\">"), std::string::npos);
        EXPECT_NE(page.find("<br><b>URL Count:</b> 5\r\n"), std::string::npos);
    }
}

// The row with "ok" is added first on purpose: the label "OK" can then only come from the order
// after sorting, not from the order of insertion.
TEST_F(LinkReportTest, StatusGroupJoinsKeysIgnoringCaseAndKeepsTheFirst) {
    Add({"http://h/b", 0, "", "ok", "HTTP", "", "", "", "", "", {}});
    Add({"http://h/a", 0, "", "OK", "HTTP", "", "", "", "", "", {}});
    settings.RptGroupResultsOpt = lrgStatus;
    const std::string page = Report();
    // The list is sorted by URL first, so http://h/a (status "OK") is met first.
    EXPECT_EQ(Captions(page), (std::vector<std::string>{"Grouping&nbsp;Summary", "Status:&nbsp;OK"}));
    EXPECT_NE(page.find("<a href=\"#Group0\">OK</a></td>\r\n    <td class=\"qvtqra\" align=\"right\">2</td>"),
              std::string::npos);
    EXPECT_LT(page.find("http://h/a"), page.find("http://h/b"));
}

// Two times on 9 January must share a group, days must come in date order although they are added
// out of order, and a date that cannot be read goes last under "Unknown".
TEST_F(LinkReportTest, LastModifiedGroupsByDayWithDateLabels) {
    Add({"http://h/late", 0, "", "OK", "HTTP", "", "", "", "", "Fri, 09 Jan 2004 23:00:00 GMT", {}});
    Add({"http://h/early", 0, "", "OK", "HTTP", "", "", "", "", "Fri, 09 Jan 2004 10:00:00 GMT", {}});
    Add({"http://h/unknown", 0, "", "OK", "HTTP", "", "", "", "", "Unknown", {}});
    Add({"http://h/before", 0, "", "OK", "HTTP", "", "", "", "", "Thu, 08 Jan 2004 10:00:00 GMT", {}});
    settings.RptGroupResultsOpt = lrgLastModified;
    const std::string page = Report();
    EXPECT_EQ(Captions(page),
              (std::vector<std::string>{
                  "Grouping&nbsp;Summary",
                  "Last Modified:&nbsp;Thu&nbsp;Jan&nbsp;8&nbsp;00:00:00&nbsp;2004&nbsp;-&nbsp;Thu&nbsp;Jan&nbsp;8&nbsp;23:59:59&nbsp;2004",
                  "Last Modified:&nbsp;Fri&nbsp;Jan&nbsp;9&nbsp;00:00:00&nbsp;2004&nbsp;-&nbsp;Fri&nbsp;Jan&nbsp;9&nbsp;23:59:59&nbsp;2004",
                  "Last Modified:&nbsp;Unknown"}));
    // The summary names the day in words, while the section caption above gives its first and last
    // second. The 2 counts the rows at 10:00 and 23:00.
    EXPECT_NE(page.find(">Friday,&nbsp;9&nbsp;January&nbsp;2004</a></td>\r\n    <td class=\"qvtqra\" align=\"right\">2<"),
              std::string::npos);
    EXPECT_NE(page.find(">Unknown</a></td>\r\n    <td class=\"qvtqra\" align=\"right\">1<"), std::string::npos);
    EXPECT_NE(page.find(">Last Modified</th>"), std::string::npos) << "the column stays";
    EXPECT_EQ(LinkReportGroupKey(list.Items(0), lrgLastModified, ctx.parseDate), "37994");
}

TEST_F(LinkReportTest, StatusFiltersAndReferrersOfBrokenRows) {
    const char* statuses[] = {"OK", "ok ", "Unread", "N/A", "", "404", "Unknown"};
    int n = 0;
    for (const char* st : statuses)
        Add({"http://h/" + std::to_string(n++), 0, "", st, "HTTP", "", "", "", "", "",
             {"http://h/ref<|>", " ", "http://h/other"}});
    // A blank status counts as not broken, like the empty one at index 4; a text that is not among
    // the known good ones counts as broken.
    EXPECT_FALSE(IsBrokenStatus(" "));
    EXPECT_TRUE(IsBrokenStatus("Failed"));
    struct Case {
        int filter;
        std::vector<int> rows;   // written, in order
        bool broken;
    };
    // Filter 1 keeps the broken rows, 2 the others and 0 all of them. "Unknown" at index 6 is
    // broken, whereas "Unread" and "N/A" are not.
    const Case cases[] = {{1, {5, 6}, true}, {2, {0, 1, 2, 3, 4}, false}, {0, {0, 1, 2, 3, 4, 5, 6}, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filter);
        settings.AdvRptStatusFilterOpt = c.filter;
        const std::string page = Report();
        EXPECT_NE(page.find("<br><b>URL Count:</b> " + std::to_string(c.rows.size()) + "\r\n"), std::string::npos);
        for (int r = 0; r < 7; ++r) {
            const std::string url = "http://h/" + std::to_string(r);
            const bool written = std::find(c.rows.begin(), c.rows.end(), r) != c.rows.end();
            // A working row shows its URL as a link to itself. A broken one shows it as plain text
            // followed by its referrers, so a written row must match exactly one of the two forms,
            // decided by r >= 5.
            const bool linked = page.find("<a href=\"" + url + "\">" + url + "</a>") != std::string::npos;
            const bool brokenCell =
                page.find(">" + url + "<br><span class=\"qvtqincoming\">URL Linked to by:<br><a href=\"http://h/ref\">"
                          "http://h/ref</a><br><a href=\"http://h/other\">http://h/other</a></span></td>") !=
                std::string::npos;
            EXPECT_EQ(linked || brokenCell, written) << url;
            if (written) {
                EXPECT_EQ(brokenCell, r >= 5) << url;
            }
        }
        // Rows 5 and 6 are the broken ones, so the heading comes twice with filters 0 and 1 and
        // not at all with filter 2.
        EXPECT_EQ(CountOf(page, "URL Linked to by:"), c.filter == 2 ? 0 : 2);
        // No grouping: one table, no summary, no navigation.
        EXPECT_EQ(CountOf(page, "<table class=\"qvtqt\""), 1);
        EXPECT_EQ(page.find("Back to Grouping Summary"), std::string::npos);
        EXPECT_EQ(page.find("<caption"), std::string::npos);
    }
}

TEST_F(LinkReportTest, BrokenRowWithoutReferrersAndHiddenCategories) {
    Add({"http://h/gone.htm", 0, "", "404", "HTTP", "", "", "", "", "", {" "}});
    Add({"http://h/pic.gif", 2, "", "OK", "HTTP", "", "", "", "", "", {}});
    // Hides the row added with code 2. It must vanish from the count as well as from the table,
    // which leaves 1 of 2 rows.
    settings.AdvRptShowImageFiles = false;
    const std::string page = Report();
    // With nothing but a blank referrer the heading stays and the span closes right after it,
    // without a line break or an empty link.
    EXPECT_NE(page.find(">http://h/gone.htm<br><span class=\"qvtqincoming\">URL Linked to by:</span></td>"),
              std::string::npos);
    EXPECT_EQ(page.find("pic.gif"), std::string::npos);
    EXPECT_NE(page.find("<br><b>URL Count:</b> 1\r\n"), std::string::npos);
}

TEST_F(LinkReportTest, CellsAndStartUrlAreEscaped) {
    Add({"http://h/a\"b<c>.htm", 0, "<b>bold</b> & co", "OK", "HT<TP", "text/\"x\"", "1&2", "", "", "", {}});
    // The status 500 matters here: referrers are written for broken rows, so a working row would
    // never bring this URL into the page.
    Add({"http://h/x.htm", 0, "", "500", "HTTP", "", "", "", "", "", {"http://h/<script>.htm<|>"}});
    // Holds blanks at both ends, which must be trimmed, characters that need escaping, and the
    // text of a template marker. Unescaped, that marker could be taken for the real one and
    // receive the table inside the title.
    ctx.startUrl = " http://h/<!-- #QBRKVTQ-Detail# -->?a=\"1\"&b=<x> ";
    const std::string page = Report();
    const std::string u = "http://h/a&quot;b&lt;c&gt;.htm";
    EXPECT_NE(page.find("<a href=\"" + u + "\">" + u + "</a>"), std::string::npos);
    EXPECT_NE(page.find(">&lt;b&gt;bold&lt;/b&gt; &amp; co</td>"), std::string::npos);
    EXPECT_NE(page.find(">HT&lt;TP</td>"), std::string::npos);
    EXPECT_NE(page.find(">text/&quot;x&quot;</td>"), std::string::npos);
    EXPECT_NE(page.find(">1&amp;2</td>"), std::string::npos);
    EXPECT_NE(page.find("<a href=\"http://h/&lt;script&gt;.htm\">http://h/&lt;script&gt;.htm</a>"), std::string::npos);
    const std::string start = "http://h/&lt;!-- #QBRKVTQ-Detail# --&gt;?a=&quot;1&quot;&amp;b=&lt;x&gt;";
    EXPECT_NE(page.find("<title>Vantrel Report for h/&lt;!-- #QBRKVTQ-Detail# --&gt;?a=&quot;1&quot;&amp;b=&lt;x&gt;</title>"),
              std::string::npos);
    EXPECT_NE(page.find("<br><b>Starting URL:</b> <a href=\"" + start + "\">" + start + "</a>\r\n"),
              std::string::npos);
    // The marker text in the start URL received nothing: the body comes once, after the header.
    EXPECT_EQ(CountOf(page, "Report generated by"), 1);
    EXPECT_LT(page.find("Starting URL"), page.find("<table class=\"qvtqt\""));
    EXPECT_EQ(page.find("<script"), std::string::npos);
}

// The group label comes from the row's content type and is written in two places, the section
// caption and the link in the summary. Both need the escaping.
TEST_F(LinkReportTest, GroupLabelsFromTheServerAreEscaped) {
    Add({"http://h/", 0, "", "OK", "HTTP", "text/<b>\"x\"", "", "", "", "", {}});
    settings.RptGroupResultsOpt = lrgContentType;
    const std::string page = Report();
    EXPECT_EQ(Captions(page), (std::vector<std::string>{"Grouping&nbsp;Summary",
                                                        "Content-Type:&nbsp;text/&lt;b&gt;&quot;x&quot;"}));
    EXPECT_NE(page.find("<a href=\"#Group0\">text/&lt;b&gt;&quot;x&quot;</a>"), std::string::npos);
    // The quote is part of the search because the page has its own <b> tags, as around "URL
    // Count:"; <b> followed by a quote could only be the raw label.
    EXPECT_EQ(page.find("<b>\""), std::string::npos);
}

TEST_F(LinkReportTest, TemplateMarkersAnyCaseTwiceEach) {
    Add({"http://h/", 0, "", "OK", "HTTP", "", "", "", "", "", {}});
    std::string templ;
    for (int i = 0; i < 2; ++i)
        templ += "<!-- #qbrkvtq-title# -->|<!-- #QBRKVTQ-STYLE# -->|<!-- #Qbrkvtq-RptHeading# -->|"
                 "<!-- #qbrkvtq-header# -->|<!-- #QBRKVTQ-detail# -->\n";
    // The plain start URL makes the title text end in "h/", so the "|" after it in the check below
    // shows that the title landed exactly where its marker stood.
    ctx.startUrl = "http://h/";
    settings.UseTemplates = true;
    settings.RptTemplate = dir.write("Templates/t.htm", templ);
    const std::string page = Report();
    // A template that could be read leaves the option on; the next test covers the opposite.
    EXPECT_TRUE(settings.UseTemplates);
    EXPECT_EQ(CountOf(page, "Vantrel Report for h/|"), 2);
    EXPECT_EQ(CountOf(page, "<style type=\"text/css\">"), 2);
    EXPECT_EQ(CountOf(page, "class=\"qvtqrptheader\""), 2);
    EXPECT_EQ(CountOf(page, "<p class=\"qvtqhead\">"), 1);
    EXPECT_EQ(CountOf(page, "Report generated by"), 1);
    // The second Header and Detail markers stay as they were written.
    EXPECT_NE(page.find("|<!-- #qbrkvtq-header# -->|<!-- #QBRKVTQ-detail# -->\r\n"), std::string::npos);
    EXPECT_EQ(page.find("<!-- #qbrkvtq-title# -->"), std::string::npos);
    EXPECT_EQ(page.find("<html"), std::string::npos) << "the built-in page is not used";
    // Every line ends in CR LF.
    EXPECT_EQ(page.find("\n"), page.find("\r\n") + 1);
    // The template was written with bare line feeds, so this scan also shows that they were
    // converted. The check above looks at the first line break alone; this loop covers them all.
    const std::string lines = ReportLines(page);
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i] == '\n') {
            // The test on i comes first because a line feed at position 0 has no character before
            // it to look at.
            ASSERT_TRUE(i > 0 && lines[i - 1] == '\r') << i;
        }
    EXPECT_EQ(lines.substr(lines.size() - 2), "\r\n");
}

TEST_F(LinkReportTest, MissingOrUnreadableTemplateTurnsTemplatesOff) {
    Add({"http://h/", 0, "", "OK", "HTTP", "", "", "", "", "", {}});
    std::string unreadable = dir.write("Templates/locked.htm", "<p>mine</p>");
    ::chmod(unreadable.c_str(), 0);
    // root opens every file; reading this process's memory at offset 0 fails for anyone.
    if (::geteuid() == 0) unreadable = "/proc/self/mem";
    ctx.startUrl = "http://h/";
    for (const std::string& path : {dir.file("Templates/none.htm"), unreadable}) {
        SCOPED_TRACE(path);
        // Must be set again on every pass, because the failed report has just switched it off.
        // Without this the second path would never be tried.
        settings.UseTemplates = true;
        settings.RptTemplate = path;
        const std::string page = Report();
        EXPECT_FALSE(settings.UseTemplates);
        // rfind with position 0 matches at the start only, so this asks whether the page begins
        // with the built-in head.
        EXPECT_EQ(page.rfind("<html lang=\"en-us\">\r\n<head>\r\n<title>Vantrel Report for h/</title>\r\n", 0), 0u);
    }
}

TEST_F(LinkReportTest, GroupingSortsByUrlAndPutsTheOrderBack) {
    // The sizes are chosen so that text and number order differ: as URLs they sort 200, 30, 5, as
    // numbers 5, 30, 200.
    for (const char* size : {"5", "30", "200"}) Add({std::string("http://h/") + size, 0, "", "OK", "", "", size, "", "", "", {}});
    auto dates = ctx.parseDate;
    auto captions = [&] {
        std::vector<std::string> out;
        for (int i = 0; i < list.Count(); ++i) out.push_back(list.Items(i).Caption);
        return out;
    };
    // Sorted by size descending: so again afterwards, and the rows were written in URL order.
    SortListByColumn(list, sortColumn, 5, dates);
    SetListDirection(list, true, dates);
    settings.RptGroupResultsOpt = lrgFileType;
    std::string page = Report();
    // Size descending and URL ascending give the same sequence for these rows, so it is the checks
    // of sortColumn and the direction below that show the user's sort was put back.
    EXPECT_EQ(captions(), (std::vector<std::string>{"http://h/200", "http://h/30", "http://h/5"}));
    EXPECT_EQ(sortColumn, 5);
    EXPECT_TRUE(list.SortDescending());
    EXPECT_LT(page.find("http://h/200"), page.find("http://h/30"));
    EXPECT_LT(page.find("http://h/30"), page.find("http://h/5"));
    // Sorted by URL descending: ends sorted by URL ascending.
    SortListByColumn(list, sortColumn, 0, dates);
    // Leaves the rows at 5, 30, 200, the reverse of what the report needs, so the captions checked
    // next show that the list was really sorted again.
    SetListDirection(list, true, dates);
    page = Report();
    EXPECT_EQ(captions(), (std::vector<std::string>{"http://h/200", "http://h/30", "http://h/5"}));
    EXPECT_EQ(sortColumn, 0);
    EXPECT_FALSE(list.SortDescending());
    // Without grouping the rows keep the list's order.
    SetListDirection(list, true, dates);
    settings.RptGroupResultsOpt = lrgNone;
    page = Report();
    // Descending text order, and both the list and the page keep it: a report without groups does
    // not sort.
    EXPECT_EQ(captions(), (std::vector<std::string>{"http://h/5", "http://h/30", "http://h/200"}));
    EXPECT_LT(page.find("http://h/5"), page.find("http://h/30"));
}

TEST_F(LinkReportTest, PumpRunsOverACopyOfTheRows) {
    for (int i = 0; i < 3; ++i) Add({"http://h/" + std::to_string(i), 0, "", "OK", "", "", "", "", "", "", {}});
    bool cleared = false;
    // The user clears the list and changes the options while the report is written (window
    // events run between rows).
    plat::Application::SetUiThread();
    plat::SetPacing(true);
    plat::Application::SetGuiPump([&] {
        if (!cleared) list.Clear();
        // The rows have code 0 and would be hidden by this option. The final count of 3 therefore
        // shows that the settings, like the rows, were taken before the first event ran.
        settings.AdvRptShowWebFiles = false;
        cleared = true;
    });
    // Events run at most every 10 ms: make each row slow enough to reach that.
    ctx.parseDate = [](const std::string&) {
        ::usleep(11000);
        // The sleep is 11000 microseconds, 11 ms, just over the 10 ms limit. The value itself does
        // not matter, as this test looks at the row count and not at the groups.
        return 0.0;
    };
    // This grouping makes the report ask for each row's date, and so run the slow parser above.
    // Another grouping might finish before an event is due.
    settings.RptGroupResultsOpt = lrgLastModified;
    const std::string page = Report();
    // The pump refers to local variables of this test, so it has to be removed before they go out
    // of scope.
    plat::Application::SetGuiPump({});
    EXPECT_TRUE(cleared);
    EXPECT_NE(page.find("<br><b>URL Count:</b> 3\r\n"), std::string::npos);
}

TEST_F(LinkReportTest, NoRowsIsAnError) {
    // Catches the error by hand to compare its text, which is the same one the command shows in
    // its error box.
    try {
        Report();
        FAIL() << "no error";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "There are no results to output.");
    }
}

// ---------------------------------------------------------------- the command

TEST_F(LinkReportTest, CommandWritesOpensAndReportsErrors) {
    std::vector<std::string> errors, opened;
    std::vector<plat::TFileDialog> dialogs;
    std::string answer;   // "" cancels
    // The hooks record their calls in the vectors above, which lets the test check both what was
    // shown and what was not. They capture by reference, so setting answer changes the next
    // dialog's outcome.
    TReportCommandHooks hooks;
    hooks.error = [&](const std::string& t) { errors.push_back(t); };
    hooks.open = [&](const std::string& p) {
        opened.push_back(p);
        return true;
    };
    hooks.saveDialog = [&](plat::TFileDialog& d) {
        // Copied before the answer is filled in, so dialogs holds each dialog as it was opened,
        // with the name and folder it proposed.
        dialogs.push_back(d);
        if (answer.empty()) return false;
        d.FileName = answer;
        return true;
    };
    // One object serves all the calls below because it carries the last chosen name from one to
    // the next.
    TReportSaveDialog dialog;
    const std::string app = dir.path() + "/";
    ::mkdir(dir.file("Reports").c_str(), 0755);
    auto Generate = [&](bool defaultNames) {
        // The row count is read anew on each call, so the same lambda serves the empty list first
        // and the filled one later. The writer is passed as a callback, and its exceptions are
        // expected to end up in the error hook.
        return GenerateHTML(list.Count() > 0, defaultNames, app, dialog, hooks,
                            [&](const std::string& file) { WriteLinkReport(file, ctx); });
    };

    // No rows: the error box only.
    EXPECT_EQ(Generate(false), "");
    EXPECT_EQ(errors, std::vector<std::string>{"There are no results to output."});
    EXPECT_TRUE(dialogs.empty());
    errors.clear();

    Add({"http://h/", 0, "", "OK", "HTTP", "", "", "", "", "", {}});
    // Cancel: nothing written; the dialog opened in Reports/ with its filter and extension.
    EXPECT_EQ(Generate(false), "");
    // Stops the test if there is no dialog, since the lines below index dialogs[0].
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].InitialDir, app + "Reports/");
    EXPECT_EQ(dialogs[0].Filter, "HTML Files (*.htm;*.html)|*.htm;*.html|All Files (*.*)|*.*");
    EXPECT_EQ(dialogs[0].DefaultExt, "htm");
    EXPECT_TRUE(dialogs[0].OverwritePrompt);
    EXPECT_TRUE(opened.empty());

    // A chosen file (with blanks around it) is written and opened; the next dialog proposes it.
    answer = " " + dir.file("out/links.htm") + " ";
    ::mkdir(dir.file("out").c_str(), 0755);
    // The returned and opened names are the trimmed ones. With the blanks left in, the path would
    // point to a different file.
    EXPECT_EQ(Generate(false), dir.file("out/links.htm"));
    EXPECT_EQ(opened, std::vector<std::string>{dir.file("out/links.htm")});
    EXPECT_NE(ReadAll(dir.file("out/links.htm")).find("Report generated by"), std::string::npos);
    answer.clear();
    // answer is empty again, so this call is cancelled; it is made to record what the dialog
    // proposes.
    Generate(false);
    EXPECT_EQ(plat::Trim(dialogs.back().FileName), dir.file("out/links.htm"));
    // The proposed name already has its folder, so no starting folder is set.
    EXPECT_EQ(dialogs.back().InitialDir, "");

    // Default names: Reports/LinkScan.htm without asking, an old file overwritten.
    dir.write("Reports/LinkScan.htm", "old");
    const size_t asked = dialogs.size();
    EXPECT_EQ(Generate(true), app + "Reports/LinkScan.htm");
    EXPECT_EQ(dialogs.size(), asked);
    // The file must begin with the new page, so the "old" text was replaced and not added to.
    EXPECT_EQ(ReadAll(app + "Reports/LinkScan.htm").rfind("<html", 0), 0u);

    // A file that cannot be written: the error box, nothing opened, no temp file left.
    opened.clear();
    answer = dir.file("no-such-folder/r.htm");
    EXPECT_EQ(Generate(false), "");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].rfind("Error Saving HTML Report File: " + dir.file("no-such-folder/r.htm") + "\r\n", 0), 0u);
    // The message goes on after the path and line break: its length must exceed the fixed text
    // plus the path, so a reason for the failure has to follow.
    EXPECT_GT(errors[0].size(), std::string("Error Saving HTML Report File: \r\n").size() + answer.size());
    EXPECT_TRUE(opened.empty());

    // A name that is a folder: the error box; the folder keeps its file and no temp file stays.
    errors.clear();
    answer = dir.file("out");
    EXPECT_EQ(Generate(false), "");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].rfind("Error Saving HTML Report File: " + dir.file("out") + "\r\n", 0), 0u);
    EXPECT_TRUE(opened.empty());
    std::vector<std::string> left;
    // A temporary file for the target "out" would lie beside it, in this folder. The names are
    // sorted next because a directory is listed in no fixed order. The list also shows that
    // "no-such-folder" was not created.
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) left.push_back(e.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"Reports", "out"}));
    EXPECT_TRUE(std::filesystem::exists(dir.file("out/links.htm")));
}
