/*
 * Runs TLinkExtractor on markup strings and compares every list it fills, in order, with literal
 * expectations. The parser fires the handlers the extractor has bound to it, the extractor
 * resolves and classifies each reference against the page URL, and a sink receives the result:
 * TJobLinkLists for the job's own rules, or a small recorder for the raw callbacks. Binding and
 * ResetPage come before Input, and results are read after the closing Flush. Most rules are rows
 * of one table; whole-page fixtures, policies, JavaScript rules and the URL helpers have tests of
 * their own.
 */
#include "crawl/linkextract.h"

#include <gtest/gtest.h>

#include <functional>

#include "crawl/ickxmlp.h"
#include "tests/support/tempdir.h"

using namespace prowl;

namespace {

using Strings = std::vector<std::string>;

plat::TStringList ListOf(std::initializer_list<const char*> items) {
    plat::TStringList l;
    for (const char* i : items) l.Add(i);
    return l;
}

// Common starting point that the tests then adjust. The scope switches, such as StayOnSite,
// StayInStartDir and ReportAllUrls, are not set here and keep the defaults of TExtractorSettings,
// so a test that depends on one turns it on itself.
TExtractorSettings BaseSettings() {
    TExtractorSettings s;
    s.SiteRoot = "http://h";
    s.StartDir = "http://h/d/";
    // Level 0 is below LevelCount 2, so links are collected. The table row that raises Level to 2
    // reaches the count and gets anchors only.
    s.Level = 0;
    s.LevelCount = 2;
    s.ValBookmarks = true;
    // The .asp extension is in this list and in WebPageExts, and exclusion wins: p.asp?a=1 is
    // filed as excluded until CrawlExcDyn is set, and then it is crawled.
    s.ExcludedExts = ListOf({".gif", ".jpg", ".swf", ".css", ".js", ".asp", ".mid", ".class"});
    s.WebPageExts = ListOf({".htm", ".html", ".asp"});
    return s;
}

// Holds copies, so a test can compare them after the lists, extractor and parser of one run are
// gone. The check list mixes validated, excluded and other-scheme links, told apart by the marker
// at the end of each string.
struct Result {
    Strings crawl, check, bookmarks, anchors;
    std::string title;
};

// Runs markup through the real parser and the engine with the fetch job's sinks.
Result Extract(const TExtractorSettings& s, const std::string& pageUrl, const std::string& markup,
               bool titleAnchorsOnly = false) {
    // Destruction runs in reverse order: the parser goes before the extractor bound to it, and the
    // extractor before the lists it was given. Keep this order of declarations.
    TJobLinkLists lists(s);
    TLinkExtractor ex(s, lists);
    TickXMLp parser;
    // The choice of handlers decides what can be filled: the title and anchors binding leaves the
    // link lists empty even when the markup has links.
    if (titleAnchorsOnly)
        ex.BindTitleAnchors(parser);
    else
        ex.BindFull(parser);
    // Relative references are resolved against this URL while the markup is being parsed, so it
    // has to be set before Input.
    ex.ResetPage(pageUrl);
    parser.Flush(true);
    parser.Input(markup);
    parser.Flush(true);
    // The values are matched to the members of Result by position. Four of them have the same
    // type, so swapping two would compile and only show up as failing expectations.
    return {lists.CrawlLinks.ToVector(), lists.CheckLinks.ToVector(), lists.BookmarkLinks.ToVector(),
            ex.Anchors.ToVector(), ex.Title};
}

// One table row. The expected lists stand in the same order as in Result, and an empty one is a
// real expectation: nothing may be filed there.
struct Case {
    const char* what;
    const char* page;
    // Called for each row without a null check. An empty std::function would throw, so rows that
    // change nothing pass NoTweak.
    std::function<void(TExtractorSettings&)> tweak;
    std::string markup;
    Strings crawl, check, bookmarks, anchors;
};

void NoTweak(TExtractorSettings&) {}

}  // namespace

TEST(LinkExtractor, EdgeCasesThroughTheParser) {
    const Case cases[] = {
        {"own bookmark", "http://h/d/p.htm", NoTweak, "<a href='#top'>", {}, {}, {"http://h/d/p.htm#top"}, {}},
        {"empty and bare #", "http://h/d/p.htm", NoTweak, "<a href='#'><a href=''><a name=x>", {}, {}, {}, {"x"}},
        {"parent folders", "http://h/d/e/p.htm", NoTweak, "<a href='../x.htm'><a href='../../../y.htm'>",
         {"http://h/d/x.htm", "http://h/y.htm"}, {}, {}, {}},
        {"root link with fragment", "http://h/d/p.htm", NoTweak, "<a href='/x.htm#s'>", {"http://h/x.htm"}, {},
         {"http://h/x.htm#s"}, {}},
        {"fragment without bookmarks", "http://h/d/p.htm", [](auto& s) { s.ValBookmarks = false; },
         "<a href='/x.htm#s' id=i>", {"http://h/x.htm"}, {}, {}, {}},
        {"scheme-relative on https", "https://h/d/p.htm", [](auto& s) { s.SiteRoot = "https://h"; },
         "<a href='//h2/x.htm'>", {"https://h2/x.htm"}, {}, {}, {}},
        {"mail whatever the scope", "http://h/d/p.htm",
         [](auto& s) { s.StayOnSite = true; s.StayInStartDir = true; s.ReturnedScopeStartDir = true; },
         "<a href='mailto:someone'><area href='ftp://f/x'><a href='news:n'>", {},
         {"mailto:someone<|mail|>", "ftp://f/x<|ftp|>", "news:n<|other|>"}, {}, {}},
        {"unknown schemes are other-scheme links", "http://h/d/p.htm", [](auto& s) { s.StayOnSite = true; },
         "<a href='tel:123'><a href='data:text/plain,x'><a href='IRC://x'><a href='sms:1'><a href='a+b.c-d:e'>"
         "<a href='C:x.htm'><a href='x/y:z.htm'><a href='1a:b.htm'>",
         {"http://h/d/C:x.htm", "http://h/d/x/y:z.htm", "http://h/d/1a:b.htm"},
         {"tel:123<|other|>", "data:text/plain,x<|other|>", "IRC://x<|other|>", "sms:1<|other|>",
          "a+b.c-d:e<|other|>"},
         {}, {}},
        {"images and returned scope", "http://h/d/p.htm", NoTweak,
         "<img src='a.gif'><img src='http://other/a.gif'><img src='http://h.evil.example/b.gif'>"
         "<img src='http://h2/c.gif'>",
         {}, {"http://h/d/a.gif<|img|>"}, {}, {}},
        {"all urls reported", "http://h/d/p.htm", [](auto& s) { s.ReportAllUrls = true; },
         "<img src='http://other/a.gif'>", {}, {"http://other/a.gif<|img|>"}, {}, {}},
        {"activex object", "http://h/d/p.htm", NoTweak, "<object classid='clsid:12-34'></object>", {},
         {"http://h/d/clsid:12-34<|clsid|>"}, {}, {}},
        {"embed excluded", "http://h/d/p.htm", NoTweak, "<embed src='m.swf'>", {}, {"http://h/d/m.swf<|excluded|>"},
         {}, {}},
        {"style sheets", "http://h/d/p.htm", NoTweak,
         "<link rel='stylesheet' href='s.css'><link rel='alternate stylesheet' href='t.css'>"
         "<link rel=' stylesheet' href='u.css'>",
         {}, {"http://h/d/s.css<|css|>"}, {}, {}},
        {"meta refresh", "http://h/d/p.htm", NoTweak,
         "<meta http-equiv='refresh' content='5; URL=next.htm'><meta http-equiv='Refresh' content='5'>",
         {"http://h/d/next.htm"}, {}, {}, {}},
        {"option values", "http://h/d/p.htm", NoTweak,
         "<option value='p.htm'><option value='2'><option value='i.gif'><option value='q.htm#x'>"
         "<option value='mailto:m'><option value='r.html?x=1'>",
         {"http://h/d/p.htm", "http://h/d/r.html?x=1"}, {"mailto:m<|mail|>"}, {}, {}},
        {"option extension also excluded", "http://h/d/p.htm", [](auto& s) { s.ExcludedExts.Add(".htm"); },
         "<option value='p.htm'>", {}, {}, {}, {}},
        {"option with query skipped", "http://h/d/p.htm", [](auto& s) { s.SkipQueryUrls = true; },
         "<option value='r.htm?x=1'><a href='s.htm?y'><a href='t.htm'>", {"http://h/d/t.htm"}, {}, {}, {}},
        {"dynamic excluded page", "http://h/d/p.htm", NoTweak, "<a href='p.asp?a=1'><a href='q.asp'>", {},
         {"http://h/d/p.asp?a=1<|excluded|>", "http://h/d/q.asp<|excluded|>"}, {}, {}},
        {"dynamic excluded crawled", "http://h/d/p.htm", [](auto& s) { s.CrawlExcDyn = true; },
         "<a href='p.asp?a=1'>", {"http://h/d/p.asp?a=1"}, {}, {}, {}},
        {"start folder scope", "http://h/d/p.htm",
         [](auto& s) { s.StayInStartDir = true; s.StayOnSite = true; s.ReportAllUrls = true; },
         "<a href='http://h/other.htm'><a href='http://h/d/sub/x.htm'>", {"http://h/d/sub/x.htm"},
         {"http://h/other.htm"}, {}, {}},
        {"site scope needs a host boundary", "http://h/d/p.htm",
         [](auto& s) { s.StayOnSite = true; s.ReportAllUrls = true; },
         "<a href='http://h.evil.example/x.htm'><a href='http://h2/y.htm'><a href='http://h/z.htm'>",
         {"http://h/z.htm"}, {"http://h.evil.example/x.htm", "http://h2/y.htm"}, {}, {}},
        {"off-site check links dropped", "http://h/d/p.htm", [](auto& s) { s.StayOnSite = true; },
         "<a href='http://h2/y.htm'>", {}, {}, {}, {}},
        {"duplicates in other case", "http://h/d/p.htm", NoTweak,
         "<a href='X.htm'><a href='x.HTM'><img src='a.gif'><img src='A.GIF'>", {"http://h/d/X.htm"},
         {"http://h/d/a.gif<|img|>"}, {}, {}},
        {"empty-element script hides what follows", "http://h/d/p.htm", NoTweak,
         "<script src='x.js'/><a href='hidden.htm'></script><a href='z.htm'>", {"http://h/d/z.htm"},
         {"http://h/d/x.js<|script|>"}, {}, {}},
        {"last level reads anchors only", "http://h/d/p.htm", [](auto& s) { s.Level = 2; },
         "<a name='n' href='x.htm'><div id=' d '><script><p id=s></script><img src=a.gif id=i>", {}, {}, {},
         {"n", "d", "i"}},
        {"base element", "http://h/d/p.htm", NoTweak,
         "<a href='a.htm'><base href='dir/'><a href='b.htm'><base href='http://other/dir/'><a href='x.htm'>",
         {"http://h/d/a.htm", "http://h/d/dir/b.htm", "http://other/dir/x.htm"}, {}, {}, {}},
        {"relative base resolved against the page", "http://h/d/e/p.htm", NoTweak,
         "<base href='../f/g.htm#x'><a href='a.htm'><a href='?q'><base href='/'><a href='b.htm'>"
         "<base href='tel:1'><a href='c.htm'><base href='?z=1'><a href='d.htm'>",
         {"http://h/d/f/a.htm", "http://h/d/f/g.htm?q", "http://h/b.htm", "http://h/c.htm", "http://h/d.htm"}, {},
         {}, {}},
        {"base and codebase with //", "https://h/d/p.htm",
         [](auto& s) { s.SiteRoot = "https://h"; s.ReportAllUrls = true; s.ExcludedExts.Add(".bin"); },
         "<object data='o.bin' codebase='//cdn/c/'></object><object data='p.bin' codebase='x://y/'></object>"
         "<base href='//cdn/x/'><a href='y.htm'>",
         {"https://cdn/x/y.htm"}, {"https://cdn/c/o.bin<|excluded|>"}, {}, {}},
        {"query-only references are the page itself", "http://h/d/p.htm?old=1#f",
         [](auto& s) { s.TreatAsDir = true; },
         "<a href='?x=1'><a href='?y=2#s'><a href='#t'><img src='?i'>",
         {"http://h/d/p.htm?x=1", "http://h/d/p.htm?y=2"}, {"http://h/d/p.htm?i<|img|>"},
         {"http://h/d/p.htm?y=2#s", "http://h/d/p.htm?old=1#f#t"}, {}},
        {"query-only on an extension-less page", "http://h/d/sub", [](auto& s) { s.TreatAsDir = true; },
         "<a href='?x'><a href='y.htm'>", {"http://h/d/sub?x", "http://h/d/sub/y.htm"}, {}, {}, {}},
        {"returned scope under the start folder", "http://h/d/p.htm",
         [](auto& s) { s.ReturnedScopeStartDir = true; s.StayInStartDir = true; },
         "<img src='/top.gif'><img src='sub/in.gif'><a href='/x.htm'><a href='sub/y.htm'><a href='/z.htm#s'>"
         "<a href='#own'><a href='sub/w.htm#t'>",
         {"http://h/d/sub/y.htm", "http://h/d/sub/w.htm"}, {"http://h/d/sub/in.gif<|img|>"},
         {"http://h/d/p.htm#own", "http://h/d/sub/w.htm#t"}, {}},
        {"returned scope of bookmark links", "http://h/d/p.htm", NoTweak,
         "<a href='http://other/x.htm#s'><a href='/y.htm#t'><a href='http://h2/z.htm#u'>",
         {"http://other/x.htm", "http://h/y.htm", "http://h2/z.htm"}, {}, {"http://h/y.htm#t"}, {}},
        {"bookmark links of every site reported", "http://h/d/p.htm", [](auto& s) { s.ReportAllUrls = true; },
         "<a href='http://other/x.htm#s'>", {"http://other/x.htm"}, {}, {"http://other/x.htm#s"}, {}},
        {"bookmark text cannot forge a marker", "http://h/d/p.htm", NoTweak,
         "<a href=\"#a<b>\"><a href=\"x.htm#<|img|>\">", {"http://h/d/x.htm"}, {},
         {"http://h/d/p.htm#a%3Cb%3E", "http://h/d/x.htm#%3C|img|%3E"}, {}},
        {"backslashes become slashes before the query", "http://h/d/p.htm", NoTweak,
         "<a href='a\\b\\c.htm'><a href='e\\f.htm?x=\\1'><a href='..\\g.htm'>",
         {"http://h/d/a/b/c.htm", "http://h/d/e/f.htm?x=\\1", "http://h/g.htm"}, {}, {}, {}},
        {"anchors only from the elements that carry them", "http://h/d/p.htm", NoTweak,
         "<html id=h><head id=hd><meta id=m name=mm><style id=st></style><base id=b><script id=sc></script>"
         "<img name=n1 id=i1><form name=f id=fo><a name=an id=ai><map name=mp><span id=sp name=sn>"
         "<area name=ar id=ai2><link id=l name=ln><option id=o name=on value=v>",
         {}, {}, {}, {"i1", "fo", "an", "ai", "sp", "ai2", "l", "o"}},
        {"default port on the site", "http://h/d/p.htm", [](auto& s) { s.StayOnSite = true; },
         "<a href='http://H:80/z.htm'><a href='http://h:8080/y.htm'><img src='HTTP://h:80/i.gif'>",
         {"http://H:80/z.htm"}, {"HTTP://h:80/i.gif<|img|>"}, {}, {}},
        {"line breaks and entities", "http://h/d/p.htm", NoTweak,
         "<a href='x\r\n.htm'><a href='a.htm?x=1&amp;y=2'><a href='b.htm?x=1&AMP;y=2'>",
         {"http://h/d/x.htm", "http://h/d/a.htm?x=1&y=2", "http://h/d/b.htm?x=1&y=2"}, {}, {}, {}},
        {"meta without refresh", "http://h/d/p.htm", NoTweak,
         "<meta http-equiv='Content-Type' content='text/html; charset=utf-8'>"
         "<meta name='viewport' content='width=device-width; url=v.htm'>",
         {}, {}, {}, {}},
        {"host extension", "http://h/d/p.htm",
         [](auto& s) { s.ExcludedExts.Add(".x"); s.ReportAllUrls = true; },
         "<a href='http://h.x'><a href='http://h.x/'>", {"http://h.x/"}, {"http://h.x<|excluded|>"}, {}, {}},
        {"page text cannot forge a marker", "http://h/d/p.htm", NoTweak,
         "<a href=\"x<|img|>y\"><img src=\"z.gif<|>\">", {"http://h/d/x%3C|img|%3Ey"},
         {"http://h/d/z.gif%3C|%3E<|img|>"}, {}, {}},
        {"empty exclusion prefix matches nothing", "http://h/d/p.htm",
         [](auto& s) { s.ExcludedPrefixes = ListOf({"", "http://h/d/priv"}); s.ReportAllUrls = true; },
         "<a href='a.htm'><a href='priv/b.htm'>", {"http://h/d/a.htm"}, {"http://h/d/priv/b.htm"}, {}, {}},
        {"javascript links", "http://h/d/p.htm", NoTweak,
         "<a href=\"javascript:window.open('pop.htm','w')\"><a href='javascript:void(0)'>",
         {"http://h/d/pop.htm"}, {}, {}, {}},
        {"treat extension-less segment as folder", "http://h/d/sub",
         [](auto& s) { s.TreatAsDir = true; }, "<a href='x.htm'>", {"http://h/d/sub/x.htm"}, {}, {}, {}},
        {"non-http page yields nothing", "ftp://h/d/p.htm", NoTweak, "<a href='x.htm'><a href='#t'>", {}, {}, {},
         {}},
        {"port kept in the site", "http://h:8080/a/b.htm?x=1", [](auto& s) { s.SiteRoot = "http://h:8080"; },
         "<a href='c.htm'><a href='/e.htm'>", {"http://h:8080/a/c.htm", "http://h:8080/e.htm"}, {}, {}, {}},
    };
    for (const Case& c : cases) {
        // A fresh copy for each row, because tweaks also add to lists. The row that excludes .htm
        // would otherwise change the result of every later row that crawls such a page.
        TExtractorSettings s = BaseSettings();
        c.tweak(s);
        Result r = Extract(s, c.page, c.markup);
        // The vectors must match in order and length, so an extra link or a repeat fails too. Of
        // X.htm and x.HTM only the first is kept, in its own spelling. EXPECT lets the remaining
        // lists and rows run after a mismatch.
        EXPECT_EQ(r.crawl, c.crawl) << c.what;
        EXPECT_EQ(r.check, c.check) << c.what;
        EXPECT_EQ(r.bookmarks, c.bookmarks) << c.what;
        // An id counts on ordinary elements but not on html, head, meta, style, base or script. A
        // name counts on the a element alone, so an img with name n1 and id i1 gives just i1.
        // Blanks around the value are trimmed.
        EXPECT_EQ(r.anchors, c.anchors) << c.what;
    }
}

// One page with every element that carries a link.
TEST(LinkExtractor, FixturePageWithEveryElement) {
    // Each reference has its own file name, so a lost or misfiled link can be recognised from the
    // failure text. The empty src and the text input's src are there to yield nothing.
    const std::string page =
        "<html><head><title>Fix &amp; ture</title>"
        "<link rel=StyleSheet href='s.css' id=l1>"
        "<meta http-equiv=refresh content='0;url=meta.htm'>"
        "<script src='lib.js'></script>"
        "</head><body background='bg.gif' id=b1>"
        "<img src='pic.gif' id=im1><img src='' id=im2>"
        "<bgsound src='tune.mid'>"
        "<embed src='movie.swf'><embed src='clsid:E1'>"
        "<object data='obj.bin' codebase='../cb/'></object>"
        "<object classid='CLSID:O1' codebase='http://cdn.h/x/'></object>"
        "<applet code='App.class' codebase='/java/'></applet>"
        "<input type=Image src='go.gif'><input type=text src='no.gif'>"
        "<form><select><option value='opt.htm'>one</option></select></form>"
        "<a name=top href='a.htm#sec'>A</a>"
        "<map><area href='area.htm' id=ar></map>"
        "<frameset><frame src='f.htm'></frameset><iframe src='i.htm'></iframe>"
        "</body></html>";
    TExtractorSettings s = BaseSettings();
    // The object whose codebase is on cdn.h lies outside SiteRoot. The table's image rows show
    // that links to other hosts are dropped from the check list without this setting.
    s.ReportAllUrls = true;
    s.ExcludedExts.Add(".bin");
    Result r = Extract(s, "http://h/d/e/p.htm", page);
    // The title keeps its character references as written, unlike attribute values, where they are
    // decoded.
    EXPECT_EQ(r.title, "Fix &amp; ture");
    // Links from refresh, option, a, area, frame and iframe share one list in document order,
    // which is why the refresh target from the head comes first.
    EXPECT_EQ(r.crawl, (Strings{"http://h/d/e/meta.htm", "http://h/d/e/opt.htm", "http://h/d/e/a.htm",
                                "http://h/d/e/area.htm", "http://h/d/e/f.htm", "http://h/d/e/i.htm"}));
    // The element decides before the extension does: pic.gif, s.css and lib.js get the markers of
    // their kind although .gif, .css and .js are in ExcludedExts. The sound, embed and applet
    // files, which have no such kind, are marked excluded.
    EXPECT_EQ(r.check, (Strings{"http://h/d/e/s.css<|css|>", "http://h/d/e/lib.js<|script|>",
                                "http://h/d/e/bg.gif<|img|>", "http://h/d/e/pic.gif<|img|>",
                                "http://h/d/e/tune.mid<|excluded|>",
                                "http://h/d/e/movie.swf<|excluded|>", "http://h/d/e/clsid:E1<|clsid|>",
                                "http://h/d/cb/obj.bin<|excluded|>", "http://cdn.h/x/CLSID:O1<|clsid|>",
                                "http://h/java/App.class<|excluded|>", "http://h/d/e/go.gif<|img|>"}));
    EXPECT_EQ(r.bookmarks, (Strings{"http://h/d/e/a.htm#sec"}));
    // The image with an empty src still contributes im2: an anchor does not depend on the element
    // having a usable link.
    EXPECT_EQ(r.anchors, (Strings{"l1", "b1", "im1", "im2", "top", "ar"}));
}

// Uses the lighter binding on markup that does contain links. The id inside the script and the one
// on the base element must not become anchors, so this binding follows the same anchor rules as
// the full one.
TEST(LinkExtractor, TitleAndAnchorsOnlyHandler) {
    TExtractorSettings s = BaseSettings();
    Result r = Extract(s, "http://h/d/p.htm",
                       "<title>One</title><a name=n href='x.htm'><script><b id=hid></script>"
                       "<base id=bs><title>Two</title><img id=i src=a.gif>",
                       true);
    EXPECT_TRUE(r.crawl.empty());
    EXPECT_TRUE(r.check.empty());
    EXPECT_EQ(r.anchors, (Strings{"n", "i"}));
    // A later title replaces an earlier one.
    EXPECT_EQ(r.title, "Two");
    // Switching bookmarks off stops the gathering of anchors but not the reading of the title.
    s.ValBookmarks = false;
    r = Extract(s, "http://h/d/p.htm", "<title>T</title><a name=n>", true);
    EXPECT_TRUE(r.anchors.empty());
    EXPECT_EQ(r.title, "T");
}

// The orphan analysis's plug-in: a sink that takes every link it gets and the policy that
// reads through scripts and takes no ActiveX OBJECT.
TEST(LinkExtractor, OtherSinksAndPolicies) {
    // The letter put before each link shows which callback received it, and the single list keeps
    // the order across kinds, which separate lists would lose.
    struct Recorder : TLinkSink {
        Strings got, raw;
        void AddValidationLink(const std::string& l) override { got.push_back("V " + l); }
        void AddExcludedLink(const std::string& l) override { got.push_back("E " + l); }
        void AddOtherSchemeLink(const std::string& l) override { got.push_back("O " + l); }
        void AddBookmarkLink(const std::string& l) override { got.push_back("B " + l); }
        void AddCrawlLink(const std::string& l) override { got.push_back("C " + l); }
        void TraceRawLink(const std::string& r) override { raw.push_back(r); }
    } rec;
    TExtractorSettings s = BaseSettings();
    s.SiteRoot = "http://host";
    // The extractor still reports the bookmark #t to the sink with this off, and the recorder
    // expects it. Leaving it out is up to the sink, as the job lists do.
    s.ValBookmarks = false;
    s.StayOnSite = true;
    TExtractorPolicy policy;
    // Tags between script tags are now read, so the a element inside the script yields a crawl
    // link. With the default policy the table expects such a link to be hidden.
    policy.TrackScript = false;
    policy.ApplyLevelRule = false;
    // Affects the object element only: clsid:X is dropped while the embed with clsid:Y is still
    // reported.
    policy.ObjectActiveX = false;
    // Well past LevelCount, yet links are still collected, because ApplyLevelRule is off.
    s.Level = 5;
    TLinkExtractor ex(s, rec, policy);
    TickXMLp parser;
    ex.BindFull(parser);
    ex.ResetPage("http://host/docs/p.htm");
    parser.Input("<script src='s.js'><a href=' a\r\n.htm '></script><object classid='clsid:X'></object>"
                 "<embed src='clsid:Y'><embed src='m.swf'><a href='http://other/o.htm'><a href='#t'>"
                 "<a href='mailto:m'>");
    parser.Flush(true);
    // An excluded link reaches the sink without a marker, so the excluded suffix seen in the other
    // tests is added by the job lists; the script, clsid and mail markers are already there. The
    // off-site o.htm also arrives despite StayOnSite, which shows that dropping it is the job
    // lists' doing too.
    EXPECT_EQ(rec.got, (Strings{"V http://host/docs/s.js<|script|>", "C http://host/docs/a.htm",
                                "V http://host/docs/clsid:Y<|clsid|>", "E http://host/docs/m.swf",
                                "V http://other/o.htm", "B http://host/docs/p.htm#t", "O mailto:m<|mail|>"}));
    // Raw links are traced after outer blanks are trimmed but before line breaks are removed: the
    // href with the break appears here as written and in the crawl link as a.htm. The clsid:Y
    // reference is not traced.
    EXPECT_EQ(rec.raw, (Strings{"s.js", "a\r\n.htm", "m.swf", "http://other/o.htm", "#t", "mailto:m"}));
}

TEST(LinkExtractor, JavaScriptRulesFileAndSplitSiteAndDir) {
    testsupport::TempDir tmp;
    TExtractorSettings s = BaseSettings();
    // The first row is a header. The number counts arguments from 1, so in openWin('w', 'r.htm')
    // argument 2 is the link r.htm.
    s.JsLinksFile = tmp.write("Lists/jslinks.lls", "Function,Argument\nopenWin,2\n");
    Result r = Extract(s, "http://h/d/p.htm",
                       "<a href=\"javascript:openWin('w', 'r.htm')\"><option value=\"javascript:openWin(1,'o.htm')\">"
                       "<base href=\"javascript:openWin(0,'http://b/x/')\"><a href='y.htm'>");
    EXPECT_EQ(r.crawl, (Strings{"http://h/d/r.htm", "http://h/d/o.htm", "http://b/x/y.htm"}));

    // The extractor needs a sink, but the helpers tested below return their results directly, so
    // nothing has to be recorded.
    struct Null : TLinkSink {
        void AddValidationLink(const std::string&) override {}
        void AddExcludedLink(const std::string&) override {}
        void AddOtherSchemeLink(const std::string&) override {}
        void AddBookmarkLink(const std::string&) override {}
        void AddCrawlLink(const std::string&) override {}
    } null;
    struct SplitCase { const char* url; bool treatAsDir; const char* site; const char* dir; } cases[] = {
        {"http://h:8080/a/b.htm?x=1", false, "http://h:8080", "/a/"},
        {"https://h/a/b", false, "https://h", "/a/"},
        {"https://h/a/b", true, "https://h", "/a/b/"},
        {"HTTP://h:80/a/", true, "http://h", "/a/"},
        {"https://h:443", false, "https://h", "/"},
        {"http://h/a.b/c?d.e", false, "http://h", "/a.b/"},
        {"ftp://h/a/", false, "", ""},
        {"http:x", false, "", ""},
        {"http://:80/", false, "", ""},
    };
    for (const SplitCase& c : cases) {
        TExtractorSettings st;
        st.TreatAsDir = c.treatAsDir;
        TLinkExtractor ex(st, null);
        // Filled beforehand so that the rows expecting empty strings prove the outputs are cleared
        // on failure, not just left alone.
        std::string site = "junk", dir = "junk";
        ex.SplitSiteAndDir(c.url, site, dir);
        EXPECT_EQ(site, c.site) << c.url;
        EXPECT_EQ(dir, c.dir) << c.url;
    }
    TExtractorSettings st = BaseSettings();
    TLinkExtractor ex(st, null);
    // A URL without an extension counts as a page.
    EXPECT_TRUE(ex.IsPageType("", false));
    EXPECT_TRUE(ex.IsPageType(".htm", true));
    EXPECT_FALSE(ex.IsPageType(".ASP", true));
    // The change is made after ex was built and still takes effect, so the extractor reads the
    // caller's settings object rather than a copy. That object must outlive it.
    st.CrawlExcDyn = true;
    EXPECT_TRUE(ex.IsPageType(".asp", true));
    // CrawlExcDyn lifts the exclusion only when the second argument is true, so a plain .asp stays
    // excluded.
    EXPECT_FALSE(ex.IsPageType(".asp", false));
}

// One page with the references a browser reads in ways the plain rules missed: character
// references, the curly quote in both encodings beside UTF-8 text, and refresh targets written
// with blanks and quotes.
TEST(LinkExtractor, FixturePageAsABrowserReadsIt) {
    // Attribute values are decoded before they are interpreted: the semicolon written as a
    // character reference still separates the delay from r6.htm, and encoded quotes around r5.htm
    // are stripped like literal ones. Decoding happens once, so an encoded ampersand followed by
    // lt; stays a literal reference in the query of d.htm. Without a url= prefix the quoted part
    // alone is the target, which drops the trailing word after r4.htm.
    const std::string page =
        "<html><head>"
        "<meta http-equiv=refresh content=\"0; URL = 'r1.htm'\">"
        "<meta http-equiv=refresh content='0;url=\"r2.htm\"'>"
        "<meta http-equiv=REFRESH content='5 ; Url\t=r3.htm'>"
        "<meta http-equiv=refresh content=\"0; 'r4.htm' trailing\">"
        "<meta http-equiv=refresh content='0;URL=&quot;r5.htm&quot;'>"
        "<meta http-equiv=refresh content='0&#59;url=r6.htm'>"
        "</head><body>"
        "<a href='a&#46;htm'><a href='b&#x2E;htm'><a href='caf&#233;.htm'><a href='c.htm?q=&lt;&gt;'>"
        "<a href='d.htm?a=&amp;lt;'><a href='e&#10;.htm'><a href=\"javascript:window.open(&quot;f.htm&quot;)\">"
        "<img src='g&amp;h.gif'>"
        "<a href='m\xE2\x80\x94n.htm'><a href='\xC3\x94.htm'><a href='\xD0\x94.htm'>"
        "<a href='q.htm\xE2\x80\x9D'><a href='s.htm\x94'><a href='\x94t.htm\x94'><a href='#x\xE2\x80\x94y'>"
        "<a id='i&amp;d' name='n&#33;'>"
        "</body></html>";
    TExtractorSettings s = BaseSettings();
    Result r = Extract(s, "http://h/d/p.htm", page);
    // The byte 0x94 is removed when it stands alone as a quote, as in s.htm and t.htm, but kept
    // inside a UTF-8 sequence such as C3 94. Removing it bytewise would corrupt those names.
    // Character reference 233 becomes the UTF-8 pair C3 A9, and a decoded line feed vanishes like
    // a literal one, giving e.htm.
    EXPECT_EQ(r.crawl, (Strings{"http://h/d/r1.htm", "http://h/d/r2.htm", "http://h/d/r3.htm", "http://h/d/r4.htm",
                                "http://h/d/r5.htm", "http://h/d/r6.htm", "http://h/d/a.htm", "http://h/d/b.htm",
                                "http://h/d/caf\xC3\xA9.htm", "http://h/d/c.htm?q=%3C%3E", "http://h/d/d.htm?a=&lt;",
                                "http://h/d/e.htm", "http://h/d/f.htm", "http://h/d/m\xE2\x80\x94n.htm",
                                "http://h/d/\xC3\x94.htm", "http://h/d/\xD0\x94.htm", "http://h/d/q.htm",
                                "http://h/d/s.htm", "http://h/d/t.htm"}));
    EXPECT_EQ(r.check, (Strings{"http://h/d/g&h.gif<|img|>"}));
    EXPECT_EQ(r.bookmarks, (Strings{"http://h/d/p.htm#x\xE2\x80\x94y"}));
    // Anchors are decoded as well and follow the order of the attributes: here the id comes first,
    // while the table row that writes name before id expects the name first.
    EXPECT_EQ(r.anchors, (Strings{"i&d", "n!"}));
}
