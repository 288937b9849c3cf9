#include <gtest/gtest.h>

#include <string>
#include <unistd.h>
#include <vector>

#include "app/foldertree.h"
#include "app/sortfind.h"
#include "crawl/webdm.h"
#include "platform/thread.h"
#include "tests/support/tempdir.h"

using namespace prowl;
using testsupport::TempDir;

namespace {

class FolderTreeTest : public ::testing::Test {
protected:
    TempDir dir;
    TResultList list{dir.path() + "/"};
    Tdb data{dir.path() + "/"};
    int sortColumn = -1;
    ScanSettings settings;
    TFolderTree tree;
    TFolderViewContext ctx{list, sortColumn, settings, "http://h/",
                           [this](const std::string& t) { return data.ParseHttpDate(t); },
                           plat::EncodeDateTime(2026, 12, 31, 22, 0, 0, 0)};

    // A row: URL, icon code, description, status, then its referrer entries ("<|>" included).
    void Add(const std::string& url, int code = 0, const std::string& description = "",
             const std::string& status = "OK", std::vector<std::string> referrers = {" "}) {
        ResultItem item{url, code, std::vector<std::string>(siFirstReferrer)};
        item.SubItems[siDescription] = description;
        item.SubItems[siStatus] = status;
        for (std::string& r : referrers) item.SubItems.push_back(std::move(r));
        list.AddItem(std::move(item));
    }

    // The tree as indented lines: each node's text, two blanks per level.
    std::vector<std::string> Outline() const {
        std::vector<std::string> out;
        for (const auto& top : tree.TopNodes()) {
            out.push_back(top->Text);
            TFolderTree::ForEachBelow(*top, [&](const TFolderTree::Node& n) {
                int level = 0;
                for (const TFolderTree::Node* p = n.Parent; p; p = p->Parent) ++level;
                out.push_back(std::string(2 * static_cast<size_t>(level), ' ') + n.Text);
            });
        }
        return out;
    }

    std::vector<std::string> FolderRows(const std::string& nodePath) {
        TResultList folder{dir.path() + "/"};
        FillFolderList(list, nodePath, settings.treatasdir, sortColumn, ctx.parseDate, folder);
        std::vector<std::string> out;
        for (int i = 0; i < folder.Count(); ++i) out.push_back(folder.Items(i).Caption);
        return out;
    }
};

using V = std::vector<std::string>;

}  // namespace

TEST(FolderKeyTest, KeysOfUrls) {
    struct Case {
        const char* url;
        bool treatAsDir;
        const char* key;
    };
    const Case cases[] = {
        {"http://H/Docs/a.htm", false, "http://h\\docs\\"},
        {"HTTP://h/x/p.htm", false, "HTTP://h\\x\\"},        // the scheme as written
        {"http://h", false, "http://h\\"},
        {"http://h/", false, "http://h\\"},
        {"https://h:8443/a/b/", false, "https://h:8443\\a\\b\\"},
        {"http://h/a/b", false, "http://h\\a\\"},            // no extension: a page
        {"http://h/a/b", true, "http://h\\a\\b\\"},          // ... or a folder
        {"http://h/a/b.htm", true, "http://h\\a\\"},         // an extension is never a folder
        {"http://h/a/s.asp;$sid=1/x", false, "http://h\\a\\"},
        {"http://h/a/b.htm?x=/c/d", false, "http://h\\a\\"},  // the query is cut first
        {"http://h/a/b/?q", true, "http://h\\a\\b\\"},
        {"http://h/a/b.htm#top/x", false, "http://h\\a\\"},
        {"http://h/a/b#c/d", true, "http://h\\a\\b\\"},
        {"http:h/x.htm", false, ""},                          // no "://": no key
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(FolderKey(c.url, c.treatAsDir), c.key);
    }
}

TEST(FolderKeyTest, StartHostAndNodeImages) {
    EXPECT_EQ(StartHost("  HTTP://H:8080/Docs/index.htm "), "h:8080");
    EXPECT_EQ(StartHost("h/docs"), "h");
    EXPECT_EQ(StartHost(""), "");
    TFolderTree tree;
    const TFolderTree::Node* docs = tree.Insert("http://h\\docs\\");
    ASSERT_NE(docs, nullptr);
    EXPECT_EQ(FolderNodeImageIndex(docs->Parent->IsTop(), false), 0);
    EXPECT_EQ(FolderNodeImageIndex(docs->Parent->IsTop(), true), 0);
    EXPECT_EQ(FolderNodeImageIndex(docs->IsTop(), false), 1);
    EXPECT_EQ(FolderNodeImageIndex(docs->IsTop(), true), 2);
}

TEST(FolderTreeInsertTest, PendingSegmentsAndCaseBlindLookUp) {
    TFolderTree tree;
    // A deep folder first: every folder above it is created on the way.
    const TFolderTree::Node* c = tree.Insert("http://h\\a\\b\\c\\");
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(TFolderTree::PathOf(*c), "http://h\\a\\b\\c\\");
    ASSERT_EQ(tree.TopNodes().size(), 1u);
    EXPECT_EQ(tree.NodeCount(), 4);
    // The look-up ignores letter case: a capital scheme joins the top node.
    const TFolderTree::Node* d = tree.Insert("HTTP://h\\a\\d\\");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(tree.TopNodes().size(), 1u);
    EXPECT_EQ(d->Parent, tree.Find("http://h\\a\\"));
    EXPECT_EQ(tree.Insert("http://H\\A\\B\\"), tree.Find("http://h\\a\\b\\"));
    EXPECT_EQ(tree.NodeCount(), 5);
    // A segment with ":" stays one folder; an empty segment makes no node.
    const TFolderTree::Node* colon = tree.Insert("http://h\\x:y\\");
    ASSERT_NE(colon, nullptr);
    EXPECT_EQ(colon->Text, "x:y");
    EXPECT_EQ(colon->Parent, tree.FindTop("http://h"));
    const TFolderTree::Node* gap = tree.Insert("http://h\\a\\\\e\\");
    ASSERT_NE(gap, nullptr);
    EXPECT_EQ(TFolderTree::PathOf(*gap), "http://h\\a\\e\\");
    // A port belongs to the top node's text.
    const TFolderTree::Node* port = tree.Insert("http://h:8080\\z\\");
    ASSERT_NE(port, nullptr);
    EXPECT_EQ(port->Parent->Text, "http://h:8080");
    EXPECT_EQ(tree.TopNodes().size(), 2u);
    EXPECT_EQ(tree.Insert(""), nullptr);
    EXPECT_EQ(tree.Find("http://h\\nothing\\"), nullptr);
    // Pre-order below a node: first child, its children, then the next sibling.
    std::vector<std::string> walk;
    TFolderTree::ForEachBelow(*tree.FindTop("http://h"), [&](const TFolderTree::Node& n) { walk.push_back(n.Text); });
    EXPECT_EQ(walk, (V{"a", "b", "c", "d", "e", "x:y"}));
}

TEST_F(FolderTreeTest, OnSiteHostsComeFirstEachSorted) {
    Add("http://h/x/p.htm");
    Add("http://g/z/q.htm");
    Add("https://h/y/");
    Add("http://h/x/deeper/r.htm");
    Add("HTTP://H/X/s.htm");                  // joins http://h\x\ .
    Add("mailto:a@h", 3, "", "N/A", {"http://h/x/p.htm<|>"});   // not an http row: no key
    Add("http://g:8080/w/v.htm");
    RebuildFolderTree(tree, ctx);
    EXPECT_EQ(Outline(), (V{"http://h", "  x", "    deeper", "https://h", "  y", "http://g:8080", "  w", "http://g", "  z"}));
    // Rows below the selected node: its own folder only.
    EXPECT_EQ(FolderRows("http://h\\x\\"), (V{"http://h/x/p.htm", "HTTP://H/X/s.htm", "mailto:a@h"}));
    // A top node lists the site's root folder.
    Add("http://h/index.htm");
    EXPECT_EQ(FolderRows("http://h\\"), (V{"http://h/index.htm"}));
    EXPECT_EQ(FolderRows("http://g:8080\\w\\"), (V{"http://g:8080/w/v.htm"}));
    // Without a start host every folder counts as on the site: the order is the sorted one.
    ctx.startUrl = "";
    RebuildFolderTree(tree, ctx);
    EXPECT_EQ(tree.TopNodes()[0]->Text, "http://g:8080");
}

TEST_F(FolderTreeTest, NonHttpRowsSitInTheirFirstReferrersFolder) {
    Add("http://h/x/p.htm");
    Add("mailto:a@h", 3, "", "N/A", {"http://h/x/p.htm<|>", "http://h/y/q.htm<|>"});
    Add("ftp://f/file.zip", 8, "", "N/A", {"http://h/x/<|>"});   // a folder page as referrer
    Add("news:group", 16, "", "N/A", {" "});                    // no referrer: in no folder
    Add("http://h/y/q.htm");
    EXPECT_EQ(FolderRows("http://h\\x\\"), (V{"http://h/x/p.htm", "mailto:a@h", "ftp://f/file.zip"}));
    EXPECT_EQ(FolderRows("http://h\\y\\"), (V{"http://h/y/q.htm"}));
    EXPECT_EQ(RowFolder(list.Items(3), false), "/");
    // treatasdir turns a page without an extension into a folder.
    Add("http://h/x/page", 0);
    EXPECT_EQ(FolderRows("http://h\\x\\page\\"), V{});
    settings.treatasdir = true;
    EXPECT_EQ(FolderRows("http://h\\x\\page\\"), (V{"http://h/x/page"}));
    // The referrer's "<|>" is no part of its folder, folders without extension included.
    EXPECT_EQ(FolderRows("http://h\\x\\"), (V{"http://h/x/p.htm", "mailto:a@h", "ftp://f/file.zip"}));
}

TEST_F(FolderTreeTest, FolderListFollowsTheSortColumnAndTheRebuildRestoresTheList) {
    Add("http://h/x/b.htm", 0, "", "404");
    Add("http://h/x/a.htm", 0, "", "OK");
    Add("http://h/x/c.htm", 0, "", "500");
    // The user sorted the result list by status, descending.
    SortListByColumn(list, sortColumn, 2, ctx.parseDate);
    SetListDirection(list, true, ctx.parseDate);
    RebuildFolderTree(tree, ctx);
    EXPECT_EQ(sortColumn, 2);
    EXPECT_TRUE(list.SortDescending());
    EXPECT_EQ(list.Items(0).Caption, "http://h/x/a.htm");   // "OK" > "500" > "404"
    TResultList folder{dir.path() + "/"};
    folder.SetSortDescending(true);
    FillFolderList(list, "http://h\\x\\", false, sortColumn, ctx.parseDate, folder);
    ASSERT_EQ(folder.Count(), 3);
    EXPECT_EQ(folder.Items(0).Caption, "http://h/x/a.htm");
    EXPECT_EQ(folder.Items(2).Caption, "http://h/x/b.htm");
    // A list sorted by URL descending ends sorted by URL ascending.
    SortListByColumn(list, sortColumn, 0, ctx.parseDate);
    SetListDirection(list, true, ctx.parseDate);
    RebuildFolderTree(tree, ctx);
    EXPECT_EQ(sortColumn, 0);
    EXPECT_FALSE(list.SortDescending());
    EXPECT_EQ(list.Items(0).Caption, "http://h/x/a.htm");
}

TEST_F(FolderTreeTest, RebuildRunsEventsOverACopyOfTheRows) {
    for (int i = 0; i < 4; ++i) Add("http://h/d" + std::to_string(i) + "/p.htm");
    int pumps = 0;
    plat::Application::SetUiThread();
    plat::SetPacing(true);
    // The user clears the list while the tree is built.
    plat::Application::SetGuiPump([&] {
        list.Clear();
        ++pumps;
        ::usleep(11000);   // events run at most every 10 ms: let the next row reach that
    });
    ::usleep(11000);
    RebuildFolderTree(tree, ctx);
    plat::Application::SetGuiPump({});
    EXPECT_GT(pumps, 0);
    EXPECT_EQ(Outline(), (V{"http://h", "  d0", "  d1", "  d2", "  d3"}));
}

// ---------------------------------------------------------------- site map

TEST(SiteMapBodyTest, TheLinesOfNestedFolders) {
    const std::vector<TSiteMapKey> keys = {
        {"http://h/", 1, {"L0"}}, {"http://h/a/", 3, {"L1"}}, {"http://h/a/b/", 4, {}}, {"http://h/c/", 3, {"L2"}}};
    EXPECT_EQ(SiteMapBody(keys), "<ul><li>h\r\n<dl>\r\n<dd>L0</dd>\r\n<dl>a\r\n<dd>L1</dd>\r\n<dl>b\r\n</dl>\r\n"
                                 "</dl>\r\n<dl>c\r\n<dd>L2</dd>\r\n</dl>\r\n</dl>\r\n</dl>\r\n</li>\r\n</ul>\r\n");
    // Only the root: its links, then "</ul>" with no closing "</dl>" or "</li>".
    EXPECT_EQ(SiteMapBody({{"http://h/", 1, {"L0", "L1"}}}), "<ul><li>h\r\n<dl>\r\n<dd>L0</dd>\r\n<dd>L1</dd>\r\n</ul>\r\n");
    EXPECT_EQ(SiteMapBody({{"http://h/", 1, {}}}), "<ul><li>h\r\n</ul>\r\n");
    // Siblings at one depth close one list each.
    EXPECT_EQ(SiteMapBody({{"http://h/", 1, {}}, {"http://h/a/", 3, {}}, {"http://h/b/", 3, {}}}),
              "<ul><li>h\r\n<dl>a\r\n</dl>\r\n<dl>b\r\n</dl>\r\n</dl>\r\n</dl>\r\n</li>\r\n</ul>\r\n");
}

TEST(SiteMapBodyTest, DepthsAndNames) {
    struct Case {
        const char* key;
        int depth;
        const char* name;
    };
    const Case cases[] = {
        {"http://h/", 2, "h"},           // (the root's depth is set to 1 by the map itself)
        {"http://h/a/", 3, "a"},
        {"http://h/a/b/", 4, "b"},
        {"http://h/a/b", 4, "b"},
        {"http://h:8080/", 2, "h:8080"},   // a root with a port keeps its host
        {"http://h:8080/a:b/", 3, "a:b"},
        {"http://h/a&b/", 3, "a&b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(SiteMapKeyDepth(c.key), c.depth);
        EXPECT_EQ(SiteMapKeyName(c.key), c.name);
    }
    EXPECT_EQ(SiteMapBody({{"http://h/", 1, {}}, {"http://h/a&b/", 3, {}}}).substr(0, 24), "<ul><li>h\r\n<dl>a&amp;b\r\n");
}

TEST_F(FolderTreeTest, SiteMapOfTheStartSite) {
    Add("http://h/", 0, "Home & <b>away</b>");
    Add("http://h/a/one.htm", 0, "  ");                        // no description: the URL
    Add("http://h/a/pic.gif", 2, "pic");                        // images are left out
    Add("http://h/a/gone.htm", 0, "Gone", "404");               // broken
    Add("http://h/a/what.htm", 0, "What", "Unknown");           // broken
    Add("http://h/a/b/two.htm?x=\"1\"", 0, "Two");
    Add("http://h/c/three.htm", 0, "Three &#8212; 3", "unread");   // a title's reference stays
    Add("mailto:x@h", 3, "x@h", "N/A", {"http://h/<|>"});
    Add("http://g/other.htm", 0, "Other host");
    Add("http://h.other/x.htm", 0, "Prefix host");              // taken, but no folder of h
    ctx.startUrl = " HTTP://h/ ";
    RebuildFolderTree(tree, ctx);
    const std::string page = BuildSiteMap(tree, ctx);
    const std::string body =
        "<ul><li>h\r\n<dl>\r\n<dd><a href=\"http://h/\">Home &amp; &lt;b&gt;away&lt;/b&gt;</a></dd>\r\n"
        "<dl>a\r\n<dd><a href=\"http://h/a/one.htm\">http://h/a/one.htm</a></dd>\r\n"
        "<dl>b\r\n<dd><a href=\"http://h/a/b/two.htm?x=&quot;1&quot;\">Two</a></dd>\r\n"
        "</dl>\r\n</dl>\r\n<dl>c\r\n<dd><a href=\"http://h/c/three.htm\">Three &#8212; 3</a></dd>\r\n"
        "</dl>\r\n</dl>\r\n</dl>\r\n</li>\r\n</ul>\r\n<hr class=\"qvtqhr\">";
    EXPECT_NE(page.find(body), std::string::npos) << page;
    EXPECT_NE(page.find("<title>Site Map for h/</title>"), std::string::npos);
    EXPECT_NE(page.find("<br>Site Map Report</p>"), std::string::npos);
    EXPECT_NE(page.find("<br><b>Starting URL:</b> <a href=\"HTTP://h/\">HTTP://h/</a>\r\n"), std::string::npos);
    EXPECT_EQ(page.find("URL Count"), std::string::npos);
    EXPECT_EQ(page.find("Other host"), std::string::npos);
    EXPECT_EQ(page.find("Prefix host"), std::string::npos);
}

TEST_F(FolderTreeTest, SiteMapOfAPortAndItsErrors) {
    try {
        BuildSiteMap(tree, ctx);
        FAIL() << "no error";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "There are no results to output.");
    }
    Add("http://h:8080/index.htm", 0, "Home");
    ctx.startUrl = "http://h:8080/index.htm";
    RebuildFolderTree(tree, ctx);
    EXPECT_NE(BuildSiteMap(tree, ctx).find("<ul><li>h:8080\r\n<dl>\r\n<dd><a href=\"http://h:8080/index.htm\">Home</a>"),
              std::string::npos);
    // The start URL was changed after the tree was built: no folder of that site.
    ctx.startUrl = "http://elsewhere/";
    try {
        BuildSiteMap(tree, ctx);
        FAIL() << "no error";
    } catch (const std::exception& e) {
        EXPECT_EQ(std::string(e.what()), std::string(kNoStartSiteFolder) + "http://elsewhere");
    }
    // A start URL without a scheme names no site of the tree either.
    ctx.startUrl = "h:8080";
    EXPECT_THROW(BuildSiteMap(tree, ctx), std::runtime_error);
}

TEST_F(FolderTreeTest, SiteMapCommandAsksForTheTreeFirst) {
    std::vector<std::string> infos, errors, opened, written;
    TReportSaveDialog dialog;
    TReportCommandHooks hooks;
    hooks.error = [&](const std::string& t) { errors.push_back(t); };
    hooks.open = [&](const std::string& p) {
        opened.push_back(p);
        return true;
    };
    const auto info = [&](const std::string& t) { infos.push_back(t); };
    const auto write = [&](const std::string& f) { written.push_back(f); };
    const std::string app = dir.path() + "/";
    EXPECT_EQ(GenerateSiteMap(false, true, true, app, dialog, hooks, info, write), "");
    ASSERT_EQ(infos.size(), 1u);
    EXPECT_EQ(infos[0], "Cannot create site map report file unless Folder View has been built, you can do this by:\n\r\n\r"
                        "1. Selecting Results | Build Folder Tree\n\r2. Enable build folder tree from the settings.");
    EXPECT_EQ(GenerateSiteMap(true, false, true, app, dialog, hooks, info, write), "");
    EXPECT_EQ(errors, V{"There are no results to output."});
    EXPECT_TRUE(written.empty());
    EXPECT_EQ(GenerateSiteMap(true, true, true, app, dialog, hooks, info, write), app + "Reports/SiteMap.htm");
    EXPECT_EQ(written, V{app + "Reports/SiteMap.htm"});
    EXPECT_EQ(opened, V{app + "Reports/SiteMap.htm"});
    // A failure: the error box with the file and the cause; nothing opened.
    const auto fail = [](const std::string&) { throw std::runtime_error("disk full"); };
    EXPECT_EQ(GenerateSiteMap(true, true, true, app, dialog, hooks, info, fail), "");
    EXPECT_EQ(errors.back(), "Error Creating Site Map Report File: " + app + "Reports/SiteMap.htm\r\ndisk full");
    EXPECT_EQ(opened.size(), 1u);
    EXPECT_EQ(infos.size(), 1u);
}
