// The worker of one fetch job: its HTTP clients, its two markup parsers and the link
// extractor's lists, made on the job's thread for one fetch and freed when it ends. It either
// crawls a URL (GET, page through the full extractor, redirect policy) or checks it (HEAD, or
// GET parsed for title and anchors only). Nothing here touches the user-interface thread.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "crawl/ickxmlp.h"
#include "crawl/linkextract.h"
#include "platform/httpclient.h"
#include "platform/stringlist.h"

namespace prowl {

// Most bytes of a page body that a scan reads and parses, and of a robots.txt: a server that
// sends more is cut off there, so a scan's memory stays bounded whatever it is sent.
inline constexpr int64_t kMaxPageBytes = int64_t{32} << 20;
inline constexpr int64_t kMaxRobotsBytes = int64_t{512} << 10;

// Every "<![" becomes three blanks and every "]>" two, in place (the length stays), from byte
// `from` on.
void BlankMarkedSectionsInPlace(std::string& text, size_t from = 0);
// The NUL bytes of a received body become blanks: the parser stops at a NUL, a page must not.
void NulsToBlanks(char* data, size_t size);
// Appends a received piece to a body (its NULs as blanks). A body past 1 MB gets the room of
// the cap at once, so a big page is never copied to a doubled buffer on the way.
void AppendBodyPiece(std::string& body, std::string_view piece);
// Feeds text to the parser in pieces; after each piece stop() is asked, and a true answer
// ends the feed there (the result is then false). The caller flushes the parser.
bool FeedInPieces(TickXMLp& parser, std::string_view text, const std::function<bool()>& stop);

class TCrawlerDM {
public:
    // stopFlag: the job's stop flag, shared so a stop that comes before this worker exists
    // still ends its requests; null gives the worker a flag of its own.
    explicit TCrawlerDM(std::atomic<bool>* stopFlag = nullptr);
    ~TCrawlerDM();
    TCrawlerDM(const TCrawlerDM&) = delete;
    TCrawlerDM& operator=(const TCrawlerDM&) = delete;

    // Parameters, copied in by the job before a fetch.
    TExtractorSettings Settings;   // page context of the extractor and of the redirect policy
    bool UseHead = false;
    bool BlankMarkedSections = false;
    std::string WebUser, WebPassword;
    std::string ProxyServer, ProxyUser, ProxyPassword;
    int SecurityFlags = 0;
    plat::TCookieStorePtr CookieStore;   // the scan's shared cookies (none: the clients keep their own)
    std::string CAFile;                  // trust anchors in place of the system's (empty: the system's)

    // On every HTTP component.
    void SetUserAgent(const std::string& userAgent);
    void SetTimeout(int seconds);

    // The crawl fetch: GET, the page through the full extractor (or, after a redirect the crawl
    // may not follow, through the title-and-anchors parser only).
    bool FetchAndParse(const std::string& url, std::string& errorText);
    // The check fetch: HEAD, or GET fed piece by piece to the title-and-anchors parser.
    bool FetchCheckOnly(const std::string& url, std::string& errorText);
    // Safe from another thread: sets the stop flag and idles every client, which makes a
    // request in progress return.
    void StopTransfers();
    bool Stopped() const { return stop_->load(std::memory_order_acquire); }

    // Results of the fetch.
    std::string StatusLine;
    plat::TStringList Headers;      // "name=value", or the value alone for an empty name
    bool Redirected = false;
    std::string RedirectTarget;
    bool RedirectAllowed = true;
    bool Truncated() const { return https.Truncated() || grabberS2.Truncated(); }   // body cut at kMaxPageBytes
    const plat::TStringList& CrawlLinks() const { return lists_.CrawlLinks; }
    const plat::TStringList& CheckLinks() const { return lists_.CheckLinks; }
    const plat::TStringList& BookmarkLinks() const { return lists_.BookmarkLinks; }
    const plat::TStringList& Anchors() const { return extractor_.Anchors; }
    const std::string& Title() const { return extractor_.Title; }
    const std::string& BaseUrl() const { return extractor_.BaseUrl; }

    // Event handlers of the crawl client.
    void ickHTTP1StartTransfer();
    void ickHTTP1Transfer(std::string_view text);
    void ickHTTP1EndTransfer();
    // Code 110 records the redirect named in the text; every other code is ignored.
    void ickHTTP1Status(int code, const std::string& text);
    // Event handlers of the check client.
    void grabber2StartTransfer();
    void grabber2Transfer(std::string_view text);
    void grabber2EndTransfer();
    // Header capture of both clients.
    void grabber2Header(const std::string& field, const std::string& value);

private:
    void PrepareClient(plat::TickHTTPS& client, const std::string& url);

    std::atomic<bool> ownStop_{false};
    std::atomic<bool>* stop_;
    std::string body_;           // the collected page body of a crawl
    int64_t expectedBytes_ = 0;  // the final response's Content-Length, when it gave one
    std::string pending_;        // tail of a check piece that may start a marked-section token
    bool headRequest_ = false;   // a HEAD runs on the check client: no body is parsed

    TJobLinkLists lists_;
    TLinkExtractor extractor_;
    TickXMLp ickXMLp1;           // the full link extractor
    TickXMLp ickXMLp2;           // title and anchors only
    plat::TickHTTPS https;       // the crawl client
    plat::TickHTTPS grabberS2;   // the check client
    plat::TickHTTPS ickHTTPS2;   // validity test of a redirect target
};

}  // namespace prowl
