// A page's links mapped back to the files of the site, read from pages in a temp folder.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "orphans/lfscrawlerdm.h"
#include "tests/support/tempdir.h"

using namespace prowl;
using testsupport::TempDir;

namespace {

// Map turns this into the worker's two flags: All and Exclude each set one, and Include is the
// state with neither set.
enum class Types { Include, Exclude, All };

// A site in its own temp folder. Just the page itself is written; the files its links name do not
// exist, so the results rest on the addresses and not on a look at the disk.
struct PageSite {
    TempDir dir;
    std::string root = dir.path() + "/site/";

    // Writes the page below the root and maps its links with the worker.
    std::vector<std::string> Map(const std::string& page, const std::string& html, Types types = Types::Include,
                                 const std::vector<std::string>& listed = {".gif", ".htm"},
                                 const std::string& baseUrl = "http://host/") {
        dir.write("site/" + page, html);
        TLFSCrawlerDM dm;
        // The root ends in a slash, as does the base URL: mapping replaces the one with the other
        // at the front of an address.
        dm.FileRoot = root;
        dm.SiteBaseUrl = baseUrl;
        for (const auto& t : listed) dm.FileTypes.Add(t);
        dm.AllFileTypes = types == Types::All;
        dm.ExcludeFileTypes = types == Types::Exclude;
        dm.Settings.WebPageExts.Add(".htm");
        std::string err;
        EXPECT_TRUE(dm.LoadLocalPage(root + page, err)) << err;
        return dm.FoundLinks.ToVector();
    }
};

using V = std::vector<std::string>;

}  // namespace

TEST(PageMapping, LinksOfAPageMapToTheFilesTheyName) {
    struct Case {
        const char* html;
        Types types;
        V listed;
        V expected;   // below the root
    };
    const V incl = {".gif", ".htm"};
    // Pages lie in docs/, so '../img/logo.gif' resolves to img/logo.gif below the root, and the
    // element's marker stays on the entry. x.jpg shows the three modes: not in the include list,
    // in the exclude list, and kept with All. a.htm and A.HTM give one entry in the first
    // spelling. For the decoded marker, %3C stays encoded so that the name cannot be read as a.gif
    // plus a marker.
    const Case cases[] = {
        {"<a href='a.htm'>", Types::Include, incl, {"docs/a.htm"}},
        {"<a href='/a.htm#top'>", Types::Include, incl, {"a.htm"}},
        {"<img src='../img/logo.gif'>", Types::Include, incl, {"img/logo.gif<|img|>"}},
        {"<img src='x.jpg'>", Types::Include, incl, {}},
        {"<img src='x.jpg'>", Types::Exclude, {".jpg"}, {}},
        {"<img src='x.jpg'>", Types::All, {}, {"docs/x.jpg<|img|>"}},
        {"<a href='HTTP://HOST/Docs/A.HTM'>", Types::Include, incl, {"Docs/A.HTM"}},
        {"<a href='http://other/a.htm'><a href='mailto:someone'><a href='#top'><a href='ftp://host/a.htm'>",
         Types::All, {}, {}},
        // Elements after a script start tag are read on; its source is a link as well.
        {"<script src='j.js'><a href='in.htm'></a></script>", Types::All, {}, {"docs/j.js<|script|>", "docs/in.htm"}},
        {"<embed src='m.swf'>", Types::All, {}, {"docs/m.swf"}},
        {"<a href='a.htm'><a href='A.HTM'>", Types::Include, incl, {"docs/a.htm"}},
        // An OBJECT naming an ActiveX class yields nothing; an EMBED one names no file of the set.
        {"<object classid='clsid:AB-CD'></object>", Types::All, {}, {}},
        {"<embed src='clsid:AB-CD'>", Types::All, {}, {"docs/clsid:AB-CD<|clsid|>"}},
        // The query is cut off, escapes are decoded.
        {"<a href='p.htm?id=1'><a href='my%20file.htm'><a href='%7Euser.htm'>", Types::Include, incl,
         {"docs/p.htm", "docs/my file.htm", "docs/~user.htm"}},
        // An absolute link with the default port names the same site.
        {"<a href='http://host:80/b.htm'><a href='https://host/c.htm'>", Types::Include, incl, {"b.htm"}},
        // A BASE element moves the links after it.
        {"<a href='x.htm'><base href='http://host/sub/'><a href='x.htm'>", Types::Include, incl,
         {"docs/x.htm", "sub/x.htm"}},
        // A decoded "<|" is no marker: the file a.gif is not taken as linked.
        {"<a href='a.gif%3C%7Cimg%7C%3E'>", Types::All, {}, {"docs/a.gif%3C|img|>"}},
        {"<option value='o.htm'><meta http-equiv='refresh' content='0; url=r.htm'>", Types::Include, incl,
         {"docs/o.htm", "docs/r.htm"}},
    };
    for (const Case& c : cases) {
        // A new site for each row, since they all write the same docs/p.htm.
        PageSite site;
        V expected;
        for (const auto& e : c.expected) expected.push_back(site.root + e);
        EXPECT_EQ(site.Map("docs/p.htm", c.html, c.types, c.listed), expected) << c.html;
    }
}

TEST(PageMapping, TheSiteBaseIsComparedWithoutCaseAndDefaultPort) {
    PageSite site;
    // Base and link are brought to one form first: capitals in scheme and host and the default
    // port 80 make no difference. The expected list stands in parentheses because the macro would
    // otherwise split it at its commas.
    EXPECT_EQ(site.Map("docs/p.htm", "<a href='a.htm'><a href='http://HOST/b.htm'>", Types::Include,
                       {".htm"}, "HTTP://Host:80/"),
              (V{site.root + "docs/a.htm", site.root + "b.htm"}));
    PageSite other;
    // Port 8080 is not the default, so the same host without a port is another site and its link
    // is dropped.
    EXPECT_EQ(other.Map("p.htm", "<a href='http://host/a.htm'><a href='http://host:8080/b.htm'>", Types::Include,
                        {".htm"}, "http://host:8080/"),
              (V{other.root + "b.htm"}));
}

// The page's path becomes an address and the result a path again. If the signs # and % were not
// escaped on the way, # would cut the address short and the links would land in the wrong folder.
TEST(PageMapping, FolderNamesThatAreSpecialInAddressesStayTheirFolders) {
    PageSite site;
    EXPECT_EQ(site.Map("c#/100%/a b/p.htm", "<a href='x.htm'><a href='../y.htm'>"),
              (V{site.root + "c#/100%/a b/x.htm", site.root + "c#/100%/y.htm"}));
}

TEST(PageMapping, AnFtpSetKeepsItsSlashesAndDropsWhatLiesOutside) {
    TLFSCrawlerDM dm;
    dm.IsFtp = true;
    dm.FileRoot = "ftp://host:21/www/";
    dm.SiteBaseUrl = "http://host/";
    // The site's base URL is replaced by the FTP root, so sub/b.htm ends up below /www/ with
    // forward slashes and a marker is carried along. The link to another host matches no base and
    // is dropped.
    for (const char* link : {"http://host/sub/b.htm", "http://host/img/l.gif<|img|>", "http://other/c.htm"})
        dm.MapLinkToFile(link);
    EXPECT_EQ(dm.FoundLinks.ToVector(), (V{"ftp://host:21/www/sub/b.htm", "ftp://host:21/www/img/l.gif<|img|>"}));

    // A local set takes a link of another form only when it lies below the root.
    TLFSCrawlerDM local;
    local.FileRoot = "/srv/site/";
    local.SiteBaseUrl = "http://host/";
    // The first link already is a path below the root and is taken as it stands; the second lies
    // outside, and the empty one yields nothing.
    for (const char* link : {"/srv/site/a.htm", "/srv/other/b.htm", ""}) local.MapLinkToFile(link);
    EXPECT_EQ(local.FoundLinks.ToVector(), (V{"/srv/site/a.htm"}));
}

TEST(PageMapping, TraceLinesFollowEachLinkThroughTheMapping) {
    TempDir dir;
    const std::string root = dir.path() + "/";
    dir.write("docs/p.htm", "<a href='a.htm?q=1'>\n<a href='http://other/x.htm'>");
    // The number of tabs gives the step: the link as written, its full address, the file it maps
    // to. The link to another site ends after the second step. These lines depend on DebugTrace
    // and come without Logging too.
    for (bool logging : {true, false}) {
        TLFSCrawlerDM dm;
        dm.FileRoot = root;
        dm.SiteBaseUrl = "http://host/";
        dm.DebugTrace = true;
        dm.Logging = logging;
        std::string err;
        ASSERT_TRUE(dm.LoadLocalPage(root + "docs/p.htm", err));
        V expected = {"\ta.htm?q=1", "\t\thttp://host/docs/a.htm?q=1", "\t\t\t" + root + "docs/a.htm",
                      "\thttp://other/x.htm", "\t\thttp://other/x.htm"};
        // The line with the page's own address is the one that needs Logging as well, and it comes
        // before the links.
        if (logging) expected.insert(expected.begin(), "\tBaseURI - http://host/docs/p.htm");
        EXPECT_EQ(dm.LogLines.ToVector(), expected);
    }
    // With Logging but no DebugTrace a page that loads without an error leaves no line at all.
    TLFSCrawlerDM quiet;
    quiet.FileRoot = root;
    quiet.SiteBaseUrl = "http://host/";
    quiet.Logging = true;
    std::string err;
    ASSERT_TRUE(quiet.LoadLocalPage(root + "docs/p.htm", err));
    EXPECT_TRUE(quiet.LogLines.Empty());
}

TEST(PageMapping, AMissingPageIsLoggedOnlyWithLogging) {
    TempDir dir;
    for (bool logging : {true, false}) {
        TLFSCrawlerDM dm;
        dm.FileRoot = dir.path() + "/";
        dm.SiteBaseUrl = "http://host/";
        dm.Logging = logging;
        std::string err;
        const std::string page = dir.file("gone.htm");
        EXPECT_FALSE(dm.LoadLocalPage(page, err));
        // The caller gets the error text in both rounds; Logging decides about the log line alone.
        EXPECT_EQ(err, "Error Loading File");
        EXPECT_TRUE(dm.FoundLinks.Empty());
        EXPECT_EQ(dm.LogLines.ToVector(), logging ? V{"** Error Crawling: " + page + "\r\nError Loading File"} : V{});
    }
}

TEST(PageMapping, MarkedSectionsAreBlankedBeforeParsing) {
    PageSite site;
    // Just the marks of the section are blanked, not what lies between them, so the link inside it
    // counts like the one after it.
    EXPECT_EQ(site.Map("p.htm", "  <![CDATA[ <a href='in.htm'> ]]>\r\n<a href='out.htm'>  "),
              (V{site.root + "in.htm", site.root + "out.htm"}));
}

TEST(FileTypeFilter, IncludeExcludeAndAllModes) {
    plat::TStringList gif;
    gif.Add(".gif");
    plat::TStringList none;
    // A list holding one empty text is not an empty list: it names files without an extension.
    none.Add("");
    // Letter case is ignored, so .GIF matches .gif. An empty extension counts in exclude mode
    // unless the list names it, as none does. With both flags set .gif is still refused: exclude
    // goes before all.
    struct Case {
        const char* ext;
        const plat::TStringList* types;
        bool all, exclude, counts;
    } cases[] = {
        {".GIF", &gif, false, false, true},  {".htm", &gif, false, false, false}, {"", &gif, false, false, false},
        {"", &gif, true, false, true},       {"", &gif, false, true, true},       {"", &none, false, true, false},
        {".gif", &gif, true, true, false},   {".htm", &gif, false, true, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FileTypeCounts(c.ext, *c.types, c.all, c.exclude), c.counts)
            << c.ext << " all=" << c.all << " exclude=" << c.exclude;
}

TEST(FtpListingEvents, EntriesBecomeSubfolderUrlsAndDetailLines) {
    TLFSCrawlerDM dm;
    dm.FileRoot = "ftp://host:21/www/";
    // The folder itself and its parent are skipped; followed as subfolders, they would lead the
    // crawl round in circles or out of the root.
    dm.ickFTP1DirList(".", true, 0, "01/01/2020", "00:00:00");
    dm.ickFTP1DirList("..", true, 0, "01/01/2020", "00:00:00");
    dm.ickFTP1DirList("img", true, 0, "01/01/2020", "00:00:00");
    // The name keeps its capitals while the extension is stored in small letters. Date and time
    // are joined with a blank, hence the quotes around them.
    dm.ickFTP1DirList("Logo.GIF", false, 1234, "05/03/2003", "14:02:11");
    dm.ickFTP1DirList("README", false, 7, "31/12/2010", "23:59:00");
    // This size is above 4294967295, the largest 32-bit value, so a narrower type on the way would
    // change the number in the line.
    dm.ickFTP1DirList("big.iso", false, 5368709120LL, "01/02/2024", "08:00:00");
    EXPECT_EQ(dm.SubfolderUrls.ToVector(), (V{"ftp://host:21/www/img/"}));
    EXPECT_EQ(dm.FileLines.ToVector(), (V{"ftp://host:21/www/Logo.GIF<||>.gif,1234,\"05/03/2003 14:02:11\"",
                                          "ftp://host:21/www/README<||>,7,\"31/12/2010 23:59:00\"",
                                          "ftp://host:21/www/big.iso<||>.iso,5368709120,\"01/02/2024 08:00:00\""}));
}
