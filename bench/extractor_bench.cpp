// Measures the link extractor on a generated page with 50,000 links (anchors, images, frames,
// duplicates in other letter case, off-site links), parser included.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "crawl/ickxmlp.h"
#include "crawl/linkextract.h"

using namespace prowl;

// The five link kinds take turns by i % 5, so 50,000 links give 10,000 of each kind.
static std::string MakePage(int links) {
    std::string page = "<html><head><title>Bench</title><link rel=stylesheet href='s.css'></head><body>\n";
    for (int i = 0; i < links; ++i) {
        std::string n = std::to_string(i);
        switch (i % 5) {
            case 0: page += "<a href='sub/page" + n + ".htm#s" + n + "' name='a" + n + "'>p</a>\n"; break;
            case 1: page += "<img src='../img/i" + n + ".gif' alt=x>\n"; break;
            case 2: page += "<a href=\"http://other.example/x" + n + ".html?q=" + n + "&amp;r=1\">o</a>\n"; break;
            // i - 3 is the number of the latest case 0 link: i = 8 writes SUB/PAGE5.HTM, the
            // upper-case twin of sub/page5.htm from i = 5.
            case 3: page += "<A HREF='SUB/PAGE" + std::to_string(i - 3) + ".HTM'>dup</A>\n"; break;
            default: page += "<div id=d" + n + "><iframe src='/f/" + n + ".asp?id=" + n + "'></iframe></div>\n";
        }
    }
    return page + "</body></html>\n";
}

int main() {
    const int kLinks = 50000;
    const std::string page = MakePage(kLinks);
    TExtractorSettings s;
    s.SiteRoot = "http://bench.example";
    s.StartDir = "http://bench.example/d/";
    s.LevelCount = 3;
    s.ValBookmarks = true;
    s.StayOnSite = true;
    // These extensions match the generated page: .gif for the images, .asp for the frames and .htm
    // for the anchors.
    s.ExcludedExts.Add(".gif");
    s.ExcludedExts.Add(".asp");
    s.WebPageExts.Add(".htm");
    std::vector<double> ms;
    size_t crawl = 0, check = 0, bookmarks = 0, anchors = 0;
    // Each run builds new lists, extractor and parser, so no run starts with links found by an
    // earlier one. Building them is part of the measured time; destroying them is not, because t1
    // is taken before the scope ends.
    for (int run = 0; run < 5; ++run) {
        auto t0 = std::chrono::steady_clock::now();
        TJobLinkLists lists(s);
        TLinkExtractor ex(s, lists);
        TickXMLp parser;
        ex.BindFull(parser);
        ex.ResetPage("http://bench.example/d/index.htm");
        parser.Flush(true);
        parser.Input(page);
        parser.Flush(true);
        auto t1 = std::chrono::steady_clock::now();
        ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        // Overwritten by each run, so the printed counts are those of the last one.
        crawl = lists.CrawlLinks.Count();
        check = lists.CheckLinks.Count();
        bookmarks = lists.BookmarkLinks.Count();
        anchors = ex.Anchors.Count();
    }
    // Sorting puts the best time first and the worst last; with five runs the median is index 2.
    std::sort(ms.begin(), ms.end());
    // The parser alone on the same page, to tell its share from the extractor's.
    std::vector<double> parseMs;
    for (int run = 0; run < 5; ++run) {
        auto t0 = std::chrono::steady_clock::now();
        // No handlers are bound here, so only the parser's own work is timed.
        TickXMLp parser;
        parser.Flush(true);
        parser.Input(page);
        parser.Flush(true);
        parseMs.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    std::sort(parseMs.begin(), parseMs.end());
    std::printf("extractor: %d links in %zu bytes: crawl %zu, check %zu, bookmarks %zu, anchors %zu\n", kLinks,
                page.size(), crawl, check, bookmarks, anchors);
    std::printf("extractor: best %.1f ms, median %.1f ms, worst %.1f ms\n", ms.front(), ms[ms.size() / 2], ms.back());
    std::printf("parser alone: median %.1f ms\n", parseMs[parseMs.size() / 2]);
    // The exit code depends on the median, so one slow run alone does not fail the benchmark: 1
    // from 1000 ms upwards.
    return ms[ms.size() / 2] < 1000.0 ? 0 : 1;
}
