// Throughput of the markup parser on a generated 5 MB page, with handlers that do what the link
// extractor does (walk every start tag's attributes, look at the text). Prints MB/s.
#include <chrono>
#include <cstdio>
#include <string>

#include "crawl/ickxmlp.h"

#ifdef PROWL_HAVE_BENCHMARK
#include <benchmark/benchmark.h>
#endif

namespace {

// A page of about 5 MB that mixes what real pages hold: nested tables and lists of links with
// quoted and unquoted attributes, paragraphs with entities, comments, scripts and line breaks.
std::string MakePage(size_t size) {
    std::string page =
        "<!DOCTYPE html PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">\n<html>\n<head>\n"
        "<title>Generated page</title>\n<meta http-equiv=\"Content-Type\" content=\"text/html\">\n"
        "<link rel=stylesheet href=\"/css/site.css\" type=\"text/css\">\n</head>\n<body bgcolor=#ffffff>\n";
    // Whole sections are added until the size is reached, so the page ends slightly above it, and
    // the closing tags come on top.
    for (int i = 0; page.size() < size; ++i) {
        const std::string n = std::to_string(i);
        page += "<!-- section " + n + " -->\n<table width=\"100%\" border=0 cellpadding=2>\n<tr>\n";
        page += "<td class=\"nav\" valign=top><a href=\"/dir" + n + "/page" + n +
                ".htm\" title='Page " + n + "'>Page " + n + "</a></td>\n";
        page += "<td><img src=\"/images/pic" + n + ".gif\" width=120 height=80 alt=\"Picture " + n +
                "\" border=0/></td>\n</tr>\n</table>\n";
        page += "<p>Lorem ipsum dolor sit amet, consectetur adipiscing elit &amp; sed do eiusmod "
                "tempor incididunt ut labore et dolore magna aliqua.\nUt enim ad minim veniam, quis "
                "nostrud exercitation ullamco laboris nisi ut aliquip ex ea commodo consequat.<br>\n"
                "Duis aute irure dolor in reprehenderit in voluptate velit esse cillum dolore eu "
                "fugiat nulla pariatur &copy; 2024.</p>\n";
        page += "<ul><li><a href=\"http://www.example.com/a.asp?id=" + n +
                "&amp;x=1\">Link</a></li><li><a href=#top>Top</a></li></ul>\n";
        // Sections 0, 10, 20 and so on also get a script, whose bare "<" and quoted strings must
        // not be mixed up with markup.
        if (i % 10 == 0) {
            page += "<script type=\"text/javascript\">\nfunction go" + n +
                    "(u) { if (u.length < 3) return; window.open('/popup" + n +
                    ".htm', 'w'); }\n</script>\n";
        }
    }
    page += "</body>\n</html>\n";
    return page;
}

// Sums of lengths gathered by the handlers. The field elements adds up the bytes of element names
// and is not a number of elements.
struct Sink {
    size_t attrs = 0, text = 0, elements = 0;
};

// The handlers keep a reference to s, so the sink must outlive every use of the parser. Start tags
// and empty elements share one handler because both carry attributes.
void Attach(prowl::TickXMLp& p, Sink& s) {
    auto element = [&s](prowl::TickXMLp& sender, const std::string& name) {
        s.elements += name.size();
        // Attributes are numbered from 1 to AttrCount() inclusive.
        for (int i = 1; i <= sender.AttrCount(); ++i) {
            s.attrs += sender.AttrName(i).size() + sender.AttrValue(i).size();
        }
    };
    p.OnBeginElement = element;
    p.OnEmptyElement = element;
    p.OnEndElement = [&s](prowl::TickXMLp&, const std::string& name) { s.elements += name.size(); };
    p.OnText = [&s](prowl::TickXMLp&, const std::string& t) { s.text += t.size(); };
}

// The page is built on the first call and kept, so later calls cost nothing. Both benchmark
// variants call this before their timing starts, which keeps the page's construction out of the
// result.
const std::string& Page() {
    static const std::string page = MakePage(5 * 1000 * 1000);
    return page;
}

}  // namespace

#ifdef PROWL_HAVE_BENCHMARK

static void BM_TickXMLpPage(benchmark::State& state) {
    const std::string& page = Page();
    prowl::TickXMLp parser;
    Sink sink;
    Attach(parser, sink);
    // One parser serves all iterations, with a Flush(true) before and after each page.
    for (auto _ : state) {
        parser.Flush(true);
        parser.Input(page);
        parser.Flush(true);
        benchmark::DoNotOptimize(sink);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.size()));
    // An iteration-invariant rate is multiplied by the iterations and divided by the time, so the
    // value of one page comes out as MB per second.
    state.counters["MB"] = benchmark::Counter(static_cast<double>(page.size()) / 1e6,
                                                benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_TickXMLpPage)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();

#else

// Plain timing loop for builds without the benchmark library.
int main() {
    const std::string& page = Page();
    prowl::TickXMLp parser;
    Sink sink;
    Attach(parser, sink);
    const int rounds = 20;
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < rounds; ++i) {
        parser.Flush(true);
        parser.Input(page);
        parser.Flush(true);
    }
    // Covers all rounds together: 20 passes over 5 MB in half a second would print 200 MB/s.
    double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The sink keeps adding over all rounds, so dividing by their number gives the text bytes of
    // one page.
    std::printf("TickXMLp on a %.1f MB page: %.1f MB/s (%zu text bytes)\n", page.size() / 1e6,
                rounds * page.size() / 1e6 / secs, sink.text / rounds);
    return 0;
}

#endif
