// Whole scans of a generated site whose every link is known: each row's URL, status and
// referrers are checked against what the generator wrote, the server must see each URL once,
// and the jobs of a scan must reuse their connections (with the login's cookie on every one).
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <deque>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "app/headlessscan.h"
#include "app/resultlist.h"
#include "platform/strings.h"
#include "platform/thread.h"
#include "tests/support/httpserver.h"
#include "tests/support/tempdir.h"

namespace {

using testsupport::RecordedRequest;
using testsupport::ScriptedResponse;

// A site of pages in a tree (every page a few links from "/"), with links back to the parent
// and home, cross links between pages at the same depth and at random, images that exist and
// that do not, and links to missing pages. Links are written absolute, root-relative and
// relative. Paths are what the server routes; Links holds each page's link targets.
struct TGeneratedSite {
    std::vector<std::string> Pages;                       // Pages[0] is "/"
    std::map<std::string, std::vector<std::string>> Links;   // page -> targets (paths)
    std::set<std::string> Existing;                       // pages and images that answer 200
    std::map<std::string, std::string> Bodies;

    TGeneratedSite(int pages, unsigned seed, const std::string& origin) {
        std::mt19937 rnd(seed);
        auto pick = [&](int n) { return static_cast<int>(rnd() % static_cast<unsigned>(n)); };
        Pages.push_back("/");
        for (int i = 1; i < pages; ++i) Pages.push_back("/d" + std::to_string(i % 3) + "/p" + std::to_string(i) + ".htm");
        const int branching = 3;
        for (int i = 0; i < pages; ++i) {
            std::vector<std::string>& out = Links[Pages[i]];
            for (int c = i * branching + 1; c <= i * branching + branching && c < pages; ++c) out.push_back(Pages[c]);
            if (i > 0) out.push_back(Pages[(i - 1) / branching]);
            out.push_back("/");
            // Neighbours at the same depth, so pages of one crawl pass link each other.
            if (i + 1 < pages) out.push_back(Pages[i + 1]);
            if (i > 1) out.push_back(Pages[i - 1]);
            out.push_back(Pages[pick(pages)]);
            out.push_back(Pages[pick(pages)]);
            const std::string image = "/img/i" + std::to_string(pick(pages / 2 + 1)) + ".png";
            out.push_back(image);
            if (pick(3) == 0) out.push_back("/img/missing" + std::to_string(pick(5)) + ".png");
            if (pick(4) == 0) out.push_back("/gone/p" + std::to_string(pick(7)) + ".htm");
        }
        for (const auto& p : Pages) Existing.insert(p);
        for (const auto& [page, targets] : Links)
            for (const auto& t : targets)
                if (t.rfind("/img/i", 0) == 0) Existing.insert(t);
        int style = 0;
        for (const auto& [page, targets] : Links) {
            std::string body = "<html><head><title>T " + page + "</title></head><body>";
            for (const auto& t : targets) {
                const bool img = t.rfind("/img/", 0) == 0;
                std::string href = t;
                switch (style++ % 3) {
                    case 0: href = origin + t; break;
                    case 1: break;   // root-relative
                    default:
                        // Relative to the page's folder when it shares it, else root-relative.
                        const std::string folder = page.substr(0, page.rfind('/') + 1);
                        if (t.rfind(folder, 0) == 0 && folder != "/") href = t.substr(folder.size());
                }
                body += img ? "<img src=\"" + href + "\">" : "<a href=\"" + href + "\">x</a>";
            }
            Bodies[page] = body + "</body></html>";
        }
    }

    // What a scan of `levels` levels must list: per URL path its status and referring pages.
    struct TRow {
        std::string Status;
        std::set<std::string> Referrers;
    };
    std::map<std::string, TRow> Expected(int levels) const {
        std::map<std::string, int> depth{{"/", 0}};
        std::deque<std::string> todo{"/"};
        while (!todo.empty()) {
            const std::string p = todo.front();
            todo.pop_front();
            const auto it = Links.find(p);
            if (it == Links.end()) continue;
            for (const auto& t : it->second)
                if (Links.count(t) && !depth.count(t)) {
                    depth[t] = depth[p] + 1;
                    todo.push_back(t);
                }
        }
        std::map<std::string, TRow> rows;
        rows["/"].Status = "OK";
        for (const auto& [page, d] : depth) {
            if (d > levels - 1) continue;   // pages up to levels - 1 links away are crawled
            for (const auto& t : Links.at(page)) {
                TRow& row = rows[t];
                row.Status = Existing.count(t) ? "OK" : "404";
                row.Referrers.insert(page);
            }
        }
        return rows;
    }
};

class GeneratedSite : public ::testing::Test {
protected:
    GeneratedSite() {
        ::setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);
        plat::Application::SetUiThread();
    }
    std::string Folder() const { return app.path() + "/"; }

    void Serve(const TGeneratedSite& site) {
        for (const auto& [path, body] : site.Bodies) {
            ScriptedResponse r;
            r.body = body;
            srv.Route(path, r);
        }
        for (const auto& path : site.Existing)
            if (path.rfind("/img/", 0) == 0) {
                ScriptedResponse r;
                r.body = "PNG";
                r.contentType = "image/png";
                srv.Route(path, r);
            }
    }
    prowl::TScanSummary Scan(int levels, int jobs, const std::string& formData = "", const std::string& start = "/") {
        prowl::TScanOptions o;
        o.Url = srv.Url(start);
        o.Levels = levels;
        o.Jobs = jobs;
        o.Performance = 0;
        o.Pacing = false;
        o.FormDataFile = formData;
        return prowl::RunHeadlessScan(o, Folder(), results);
    }
    // The path of a URL of the test server, "" for any other.
    std::string PathOf(const std::string& url) const {
        const std::string origin = srv.Origin();
        return url.rfind(origin, 0) == 0 ? url.substr(origin.size()) : "";
    }

    testsupport::TempDir app, config;
    testsupport::TestHttpServer srv;
    prowl::TResultList results{Folder()};
};

TEST_F(GeneratedSite, EveryRowMatchesTheGeneratorAndEveryUrlIsRequestedOnce) {
    const TGeneratedSite site(150, 7, srv.Origin());
    Serve(site);
    for (const int levels : {2, 3, 4}) {
        const auto expected = site.Expected(levels);
        for (const int jobs : {1, 9}) {
            SCOPED_TRACE("levels " + std::to_string(levels) + ", jobs " + std::to_string(jobs));
            results.Clear();
            const size_t before = srv.Requests().size();
            const auto s = Scan(levels, jobs);
            ASSERT_TRUE(s.Completed) << s.Error;

            std::map<std::string, int> asked;
            const auto sent = srv.Requests();
            for (size_t k = before; k < sent.size(); ++k) ++asked[sent[k].path];
            std::set<std::string> listed;
            for (int r = 0; r < results.Count(); ++r) {
                const prowl::ResultItem& item = results.Items(r);
                const std::string path = PathOf(item.Caption);
                EXPECT_TRUE(listed.insert(path).second) << "two rows for " << item.Caption;
                const auto want = expected.find(path);
                if (want == expected.end()) {
                    ADD_FAILURE() << "unexpected row " << item.Caption;
                    continue;
                }
                EXPECT_EQ(item.SubItem(prowl::siStatus), want->second.Status) << path;
                std::set<std::string> refs;
                for (size_t k = prowl::siFirstReferrer; k < item.SubItems.size(); ++k) {
                    const std::string& entry = item.SubItems[k];
                    if (plat::Trim(entry).empty()) continue;   // the blank of a row made without referrer
                    ASSERT_GE(entry.size(), 3u);
                    EXPECT_EQ(entry.substr(entry.size() - 3), "<|>");
                    refs.insert(PathOf(entry.substr(0, entry.size() - 3)));
                }
                EXPECT_EQ(refs, want->second.Referrers) << path;
                EXPECT_EQ(item.SubItem(prowl::siLinksIn), std::to_string(want->second.Referrers.size())) << path;
                EXPECT_EQ(asked[path], 1) << "requests for " << path;
            }
            EXPECT_EQ(listed.size(), expected.size());
            for (const auto& [path, n] : asked) EXPECT_TRUE(expected.count(path)) << "asked for " << path;
        }
    }
}

// The jobs of a scan take their connections from one shared cache: far fewer connections than
// requests. The session begun by the login form reaches every job over them.
TEST_F(GeneratedSite, JobsReuseConnectionsAndTheLoginCookieReachesEveryJob) {
    const TGeneratedSite site(80, 3, srv.Origin());
    const std::string cookie = "sid=s3cr3t";
    srv.Route("/start.htm", [](const RecordedRequest&) {
        ScriptedResponse r;
        r.body = "<title>Please log in</title><form name=\"f\" action=\"login.asp\" method=\"post\"></form>";
        return r;
    });
    srv.Route("/login.asp", [cookie](const RecordedRequest& q) {
        ScriptedResponse r;
        if (q.method == "POST" && q.body.find("user=bob") != std::string::npos) r.headers = {{"Set-Cookie", cookie + "; Path=/"}};
        r.location = "/";
        return r;
    });
    for (const auto& [path, body] : site.Bodies)
        srv.Route(path, [cookie, body](const RecordedRequest& q) {
            ScriptedResponse r;
            if (q.Header("Cookie").find(cookie) == std::string::npos) {
                r.location = "/start.htm";
            } else {
                r.body = body;
            }
            return r;
        });
    for (const auto& path : site.Existing)
        if (path.rfind("/img/", 0) == 0) {
            ScriptedResponse r;
            r.body = "PNG";
            r.contentType = "image/png";
            srv.Route(path, r);
        }
    const std::string form = app.write(
        "form.xml", "<?xml version=\"1.0\"?>\r\n<OstrivelFormData>\r\n<FormURL>\r\n" + srv.Url("/start.htm") +
                        "\r\n</FormURL>\r\n<FormHeader name=\"f\" action=\"login.asp\" method=\"post\" enctype=\"\" />\r\n"
                        "<FormData>\r\n<FormField  name=\"user\" type=\"Text\" value=\"bob\" />\r\n</FormData>\r\n"
                        "</OstrivelFormData>\r\n");

    const int jobs = 9;
    const auto s = Scan(4, jobs, form, "/start.htm");
    ASSERT_TRUE(s.Completed) << s.Error;
    const auto sent = srv.Requests();
    int pages = 0;
    for (const auto& q : sent) {
        if (q.path == "/start.htm" || q.path == "/login.asp" || q.path.rfind("/img/", 0) == 0 || q.path.rfind("/gone/", 0) == 0)
            continue;
        ++pages;
        EXPECT_NE(q.Header("Cookie").find(cookie), std::string::npos) << q.path << " came without the session";
    }
    EXPECT_GE(pages, 60);
    for (int r = 0; r < results.Count(); ++r)
        EXPECT_NE(results.SubItem(r, prowl::siDescription), "Please log in") << results.Items(r).Caption;
    // The controller's clients, and per job one for pages and one for checks, may each open one.
    EXPECT_LE(srv.ConnectionCount(), 3 * jobs + 3) << sent.size() << " requests";
    EXPECT_GE(static_cast<int>(sent.size()), 5 * srv.ConnectionCount());
}

}  // namespace
