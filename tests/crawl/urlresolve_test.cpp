#include "crawl/urlresolve.h"

#include <gtest/gtest.h>

#include "tests/support/tempdir.h"

using namespace prowl;

TEST(UrlResolve, ResolveUrlCases) {
    struct Case {
        const char* link; const char* base; const char* dir; bool keepFragment; const char* out;
    } cases[] = {
        {"x.htm", "http://h", "/a/b/", false, "http://h/a/b/x.htm"},
        {"/x.htm", "http://h", "/a/b/", false, "http://h/x.htm"},
        {"../x.htm", "http://h", "/a/b/", false, "http://h/a/x.htm"},
        {"./x.htm#s", "http://h", "/a/b/", false, "http://h/a/b/x.htm"},
        {"./x.htm#s", "http://h", "/a/b/", true, "http://h/a/b/x.htm#s"},
        {"//h2/x", "http://h", "/a/b/", false, "http://h2/x"},
        {"//h2/x", "HTTPS://h", "/a/b/", false, "https://h2/x"},
        {"../../../x", "http://h", "/a/", false, "http://h/x"},
        {"  x.htm \t", "http://h", "", false, "http://h/x.htm"},
        {"mailto:x", "http://h", "/a/", false, "mailto:x"},
        {"news:y", "http://h", "/a/", false, "news:y"},
        {"javscript:z", "http://h", "/a/", false, "javscript:z"},
        {"JAVASCRIPT:a('b#c')", "http://h", "/a/", false, "JAVASCRIPT:a('b#c')"},
        {"http://h/p.htm#s", "http://h", "/", false, "http://h/p.htm"},
        {"http://h/p.htm#s", "http://h", "/", true, "http://h/p.htm#s"},
        {"#top", "http://h", "/", false, "#top"},
        {"p.htm", "file:///C:/site", "C:\\site\\sub\\", false, "file:///C:/site/sub/p.htm"},
        {"/p.htm", "file:///C:/site", "C:\\site\\sub\\", false, "file:///C:/site/p.htm"},
        {"../p.htm", "file:///C:/site", "C:\\site\\sub\\", false, "file:///C:/site/p.htm"},
        {"/p.htm", "file:///C:/site", "D:\\other\\", false, "/p.htm"},
        {"p.htm", "file:///C:/site", "D:\\other\\x.htm", false, "file:///D:/other/p.htm"},
        {"b.htm", "ftp://host", "ftp://host/www/a.htm", false, "ftp://host/www/b.htm"},
        {"/b.htm", "ftp://host", "ftp://host/www/", false, "ftp://host/b.htm"},
        {"/b.htm", "ftp://host", "ftp://elsewhere/www/", false, "/b.htm"},
    };
    for (const Case& c : cases) {
        std::string out;
        // The output string comes before the fragment flag here, unlike the field order in Case.
        ResolveUrl(c.link, c.base, c.dir, out, c.keepFragment);
        EXPECT_EQ(out, c.out) << c.link << " | " << c.base << " | " << c.dir;
    }
}

TEST(UrlResolve, UrlDirectoryCases) {
    struct Case { const char* url; bool treatAsDir; const char* out; } cases[] = {
        {"http://h/a/b.htm?x", false, "http://h/a/"},
        {"http://h/a/b", true, "http://h/a/b/"},
        {"http://h/a/b", false, "http://h/a/"},
        {"http://h", false, "http://h/"},
        {"http://h/a/s.asp;$sid=1", false, "http://h/a/"},
        {"http://h/a/b.htm#top", false, "http://h/a/"},
        {"h/a", false, "h/"},
        {"h/a", true, "h/a/"},
        {"http://h/a/", true, "http://h/a/"},
        {"http://h/a/p;$x", true, "http://h/a/p;$x/"},   // ";$" only counts before an "="
        {"http://h/a/s;$sid=1", true, "http://h/a/s/"},  // the session id is cut before the folder test
    };
    for (const Case& c : cases) {
        std::string out;
        UrlDirectory(c.url, c.treatAsDir, out);
        EXPECT_EQ(out, c.out) << c.url << " " << c.treatAsDir;
    }
}

TEST(UrlResolve, JavaScriptLinksWithRulesAndFallbacks) {
    testsupport::TempDir tmp;
    // Only openWin gives a rule here. The heading, the blank line, the empty name, the argument
    // that is no number and the negative one are dropped, and the blanks around "openWin" and "2"
    // are trimmed. The checks of LoadJsLinkRules further down rely on this.
    const std::string rules2 =
        tmp.write("Lists/jslinks2.lls", "Function,Arg\r\n\r\n,1\r\nbroken,x\r\nneg,-1\r\n  openWin , 2 \r\n");
    // Asks for the third argument of a call that has two, so the rule finds nothing and the quoted
    // http address after the call is used instead.
    const std::string rules3 = tmp.write("Lists/jslinks3.lls", "heading\nopenWin,3\n");
    const std::string rules1 = tmp.write("Lists/jslinks1.lls", "Rules\nopenWin,1\nnope,1\n");
    const std::string headingOnly = tmp.write("Lists/h.lls", "openWin,1\n");
    // Rule arguments count from 1 and function names match in any case: rules2 picks 'b.htm' from
    // OPENWIN(a, 'b.htm'). An empty rules path leaves only the fallbacks, which are the first
    // argument of window.open or a quoted http or https address.
    struct Case { const char* link; std::string rules; const char* out; } cases[] = {
        {"javascript:window.open('pop.htm','w')", "", "pop.htm"},
        {"javascript:window.open(url,'w')", "", "url"},
        {"javascript:window.open( 'pop.htm')", "", "pop.htm"},   // blank before the quote skipped
        {"javascript:window.open(x)", "", "x"},
        {"javascript:window.open(   ", "", ""},
        {"javascript:void(0)", "", ""},
        {"javascript:go('http://h/x')", "", "http://h/x"},
        {"javascript:go(\"https://h/y\")", "", "https://h/y"},
        {"http://h/x.htm", "", ""},
        {"javascript:openWin('a', 'b.htm')", rules2, "b.htm"},
        {"javascript:OPENWIN(a, 'b.htm')", rules2, "b.htm"},
        {"javascript:openWin('a' 'b')", rules2, ""},                // rule decides: no fallback
        {"javascript:openWin(a b) + 'http://h/z'", rules2, ""},     // no "," after a bare argument
        {"javascript:openWin('a', 'b.htm') 'http://h/f'", rules3, "http://h/f"},  // ran out
        {"javascript:openWin('a.htm')", rules1, "a.htm"},
        {"javascript:openWin(   ) ; window.open('w.htm')", rules1, "w.htm"},     // blanks only
        {"javascript:openWin('a.htm')", headingOnly, ""},          // first line is no rule
        {"javascript:openWin('a.htm')", tmp.file("missing.lls"), ""},
    };
    for (const Case& c : cases) {
        // Starts filled so that the rows expecting "" prove that the output is cleared when no
        // address is found.
        std::string out = "junk";
        ExtractJsUrl(c.link, c.rules, out);
        EXPECT_EQ(out, c.out) << c.link << " with " << c.rules;
    }
    auto loaded = LoadJsLinkRules(rules2);
    // Stops the test here on a wrong count, because loaded[0] would otherwise be read from an
    // empty list.
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_EQ(loaded[0].Function, "openWin");
    EXPECT_EQ(loaded[0].Argument, 2);

    // The scheme is matched in any case but only at the very start, so a leading blank is enough
    // to fail. The spelling "javscript:" is refused here although ResolveUrl passes such a link
    // through unchanged.
    EXPECT_TRUE(IsJavaScriptUrl("JavaScript:x"));
    EXPECT_FALSE(IsJavaScriptUrl(" javascript:x"));
    EXPECT_FALSE(IsJavaScriptUrl("javscript:x"));
}

TEST(UrlResolve, ScopeNeedsAHostBoundary) {
    struct Case { const char* url; const char* prefix; bool in; } cases[] = {
        {"http://h/", "http://h", true},
        {"http://H", "http://h", true},
        {"http://h?x", "http://h", true},
        {"http://h#x", "http://h", true},
        {"http://h<|img|>", "http://h", true},
        {"http://h.evil.example/", "http://h", false},
        {"http://h2/", "http://h", false},
        {"http://h:8080/", "http://h", false},
        {"http://h<b", "http://h", false},
        {"http://h/d/x", "http://h/d/", true},
        {"http://h/dx", "http://h/d/", false},
        {"anything", "", false},
        // The scheme's default port is no port, and scheme and host ignore case.
        {"http://h:80/x", "http://h", true},
        {"HTTP://H:80", "http://h", true},
        {"http://h:080/x", "http://h", true},
        {"http://h:/x", "http://h", true},
        {"https://h:443/", "https://h", true},
        {"http://h/", "http://h:80", true},
        {"http://H:80/d/x", "http://h/d/", true},
        {"http://h:80/dx", "http://h/d/", false},
        {"http://h:80<|img|>", "http://h", true},
        {"http://h:443/", "http://h", false},
        {"https://h:80/", "https://h", false},
        {"https://h/", "http://h", false},
        {"http://h:8o/", "http://h", false},
        {"http://h:8080/x", "http://h:8080", true},
        {"http://h:8080/x", "http://h:80", false},
        {"http://[::1]:80/", "http://[::1]", true},
        {"http://[::1]:8080/", "http://[::1]", false},
        {"ftp://h/x", "ftp://h", true},
        {"mailto:a<|mail|>", "http://h", false},
    };
    for (const Case& c : cases) EXPECT_EQ(UrlInScope(c.url, c.prefix), c.in) << c.url << " " << c.prefix;
}

TEST(UrlResolve, RulesFileLivesInTheListsFolder) {
    testsupport::TempDir tmp;
    // The expected path below is made by plain joining, so the slash has to be part of the folder
    // name.
    const std::string app = tmp.path() + "/";
    EXPECT_EQ(JsLinksFilePath(app), app + "Lists/jslinks.lls");
    tmp.write("Lists/jslinks.lls", "Function,Argument\nnav,1\n");
    std::string out;
    ExtractJsUrl("javascript:nav('n.htm')", JsLinksFilePath(app), out);
    EXPECT_EQ(out, "n.htm");
}

TEST(UrlResolve, OwnSchemeNeedsTwoCharactersThenAColon) {
    struct Case { const char* link; bool scheme; } cases[] = {
        {"tel:1", true}, {"data:x", true}, {"IRC://x", true}, {"a+b.c-d:e", true}, {"x1:y", true},
        {"C:x.htm", false}, {"1a:b", false}, {"x/y:z", false}, {"+a:b", false}, {"abc", false},
        {":x", false}, {"a b:c", false}, {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(HasOwnScheme(c.link), c.scheme) << c.link;
}
