#include "crawl/crawlerdm.h"

#include <algorithm>
#include <cstring>
#include <exception>

#include "crawl/crawlscope.h"
#include "crawl/urlresolve.h"
#include "platform/errors.h"
#include "platform/strings.h"

namespace prowl {

using plat::ExceptionText;
using plat::Quietly;
using plat::StartsText;
using plat::Trim;

void BlankMarkedSectionsInPlace(std::string& text, size_t from) {
    for (size_t i = text.find("<![", from); i != std::string::npos; i = text.find("<![", i + 3)) text.replace(i, 3, "   ");
    for (size_t i = text.find("]>", from); i != std::string::npos; i = text.find("]>", i + 2)) text.replace(i, 2, "  ");
}

void NulsToBlanks(char* data, size_t size) {
    for (char* p = data; (p = static_cast<char*>(std::memchr(p, 0, size - static_cast<size_t>(p - data))));) *p = ' ';
}

void AppendBodyPiece(std::string& body, std::string_view piece) {
    const size_t want = body.size() + piece.size();
    if (want > body.capacity())
        body.reserve(want > (size_t{1} << 20) ? std::max(want, static_cast<size_t>(kMaxPageBytes))
                                              : std::max(want, 2 * body.capacity()));
    const size_t at = body.size();
    body.append(piece);
    NulsToBlanks(body.data() + at, piece.size());
}

bool FeedInPieces(TickXMLp& parser, std::string_view text, const std::function<bool()>& stop) {
    constexpr size_t kPiece = 256 * 1024;
    for (size_t off = 0; off < text.size(); off += kPiece) {
        parser.Input(text.substr(off, kPiece));
        if (stop && stop()) return false;
    }
    return true;
}

TCrawlerDM::TCrawlerDM(std::atomic<bool>* stopFlag)
    : stop_(stopFlag ? stopFlag : &ownStop_), lists_(Settings), extractor_(Settings, lists_) {
    extractor_.BindFull(ickXMLp1);
    extractor_.BindTitleAnchors(ickXMLp2);
    https.OnStartTransfer = [this] { ickHTTP1StartTransfer(); };
    https.OnTransfer = [this](int64_t, std::string_view piece) { ickHTTP1Transfer(piece); };
    https.OnEndTransfer = [this] { ickHTTP1EndTransfer(); };
    https.OnHeader = [this](const std::string& f, const std::string& v) { grabber2Header(f, v); };
    https.OnStatus = [this](int code, const std::string& text) { ickHTTP1Status(code, text); };
    grabberS2.OnStartTransfer = [this] { grabber2StartTransfer(); };
    grabberS2.OnTransfer = [this](int64_t, std::string_view piece) { grabber2Transfer(piece); };
    grabberS2.OnEndTransfer = [this] { grabber2EndTransfer(); };
    grabberS2.OnHeader = [this](const std::string& f, const std::string& v) { grabber2Header(f, v); };
    for (plat::TickHTTPS* c : {&https, &grabberS2, &ickHTTPS2}) {
        c->UserAgent = "QBRK - Link Scanner";
        c->Timeout = 60;
        c->CancelFlag = stop_;
        c->MaxBodyBytes = kMaxPageBytes;
    }
}

TCrawlerDM::~TCrawlerDM() {
    // Detach the parsers from the extractor before anything goes, then leave them clean.
    for (TickXMLp* p : {&ickXMLp1, &ickXMLp2}) {
        p->OnBeginElement = nullptr;
        p->OnEmptyElement = nullptr;
        p->OnEndElement = nullptr;
        p->OnText = nullptr;
        Quietly([p] { p->Flush(true); });
    }
    for (plat::TickHTTPS* c : {&https, &grabberS2, &ickHTTPS2})
        Quietly([c] { c->SetAction(plat::ickhttpsIdle); });
}

void TCrawlerDM::SetUserAgent(const std::string& userAgent) {
    for (plat::TickHTTPS* c : {&https, &grabberS2, &ickHTTPS2}) c->UserAgent = userAgent;
}

void TCrawlerDM::SetTimeout(int seconds) {
    for (plat::TickHTTPS* c : {&https, &grabberS2, &ickHTTPS2}) c->Timeout = seconds;
}

void TCrawlerDM::StopTransfers() {
    // Set before the clients are idled: a fetch that has not reached its Stopped() test yet then
    // makes no request.
    stop_->store(true, std::memory_order_release);
    // Idle only sets the client's own abort flag, so it is safe while the job's thread is
    // inside the request.
    for (plat::TickHTTPS* c : {&https, &grabberS2, &ickHTTPS2})
        Quietly([c] { c->SetAction(plat::ickhttpsIdle); });
}

// Puts a client back to idle with fresh headers and overwrites its settings from this object.
// Failures of the first three steps are dropped, but an exception from SetURL reaches the caller,
// and both fetch methods turn it into errorText.
void TCrawlerDM::PrepareClient(plat::TickHTTPS& client, const std::string& url) {
    Quietly([&] { client.SetAction(plat::ickhttpsIdle); });
    Quietly([&] { client.SetAction(plat::ickhttpsResetHeaders); });
    Quietly([&] { client.SetAction(plat::ickhttpsIdle); });
    client.SecurityFlags = SecurityFlags;
    client.CookieStore = CookieStore;
    client.CAFile = CAFile;
    client.SetURL(url);
    client.LocalFile.clear();
    client.User = WebUser;
    client.Password = WebPassword;
    // Web credentials belong to the scanned site only, never to another host.
    client.AuthSite = Settings.SiteRoot;
    if (ProxyServer.empty()) {
        client.ProxyServer.clear();
        client.ProxyUser.clear();
        client.ProxyPassword.clear();
    } else {
        client.ProxyServer = ProxyServer;
        client.ProxyUser = ProxyUser;
        client.ProxyPassword = ProxyPassword;
    }
}

bool TCrawlerDM::FetchAndParse(const std::string& url, std::string& errorText) {
    errorText.clear();
    extractor_.ResetPage(url);
    lists_.BookmarkLinks.Clear();
    if (Stopped()) return false;
    body_.clear();
    expectedBytes_ = 0;
    RedirectAllowed = true;
    try {
        PrepareClient(https, url);
        https.SetAction(plat::ickhttpsGet);
        StatusLine = https.StatusLine();
    } catch (...) {
        if (!Redirected) StatusLine = https.StatusLine();
        errorText = Trim(plat::StringReplaceAll(ExceptionText(std::current_exception()), "\r\n", " "));
        if (plat::LowerCase(errorText.substr(0, 16)) == "301: interrupted") StatusLine = errorText;
        Quietly([this] { https.SetAction(plat::ickhttpsIdle); });
        return false;
    }
    TickXMLp* parser = &ickXMLp1;
    if (Redirected) {
        RedirectAllowed = RedirectPolicyAllows(RedirectTarget, Settings);
        if (!RedirectAllowed) parser = &ickXMLp2;
    }
    // The page's links resolve against where the client ended up.
    if (Redirected) extractor_.BaseUrl = RedirectTarget;
    // The body is parsed where it lies: no copy of a page of up to kMaxPageBytes.
    if (BlankMarkedSections) BlankMarkedSectionsInPlace(body_);
    FeedInPieces(*parser, body_, [this] { return Stopped(); });
    parser->Flush(true);
    std::string().swap(body_);
    return true;
}

bool TCrawlerDM::FetchCheckOnly(const std::string& url, std::string& errorText) {
    errorText.clear();
    extractor_.Anchors.Clear();
    if (Stopped()) return false;
    body_.clear();
    pending_.clear();
    extractor_.InScript = false;
    try {
        PrepareClient(grabberS2, url);
        Quietly([this] { grabberS2.SetAction(plat::ickhttpsIdle); });
    } catch (...) {
        errorText = ExceptionText(std::current_exception());
        Quietly([this] { grabberS2.SetAction(plat::ickhttpsIdle); });
        return false;
    }
    // Must be set before the request, since grabber2Transfer reads it while SetAction is still
    // running.
    headRequest_ = UseHead;
    try {
        grabberS2.SetAction(UseHead ? plat::ickhttpsHead : plat::ickhttpsGet);
        StatusLine = grabberS2.StatusLine();
    } catch (...) {
        StatusLine = grabberS2.StatusLine();
        errorText = ExceptionText(std::current_exception());
        Quietly([this] { grabberS2.SetAction(plat::ickhttpsIdle); });
        return false;
    }
    return true;
}

void TCrawlerDM::ickHTTP1StartTransfer() {
    ickXMLp1.Flush(true);
    // A body of announced length is collected without regrowing (never beyond the cap).
    if (expectedBytes_ > 0) body_.reserve(static_cast<size_t>(std::min(expectedBytes_, kMaxPageBytes)));
}

void TCrawlerDM::ickHTTP1Transfer(std::string_view text) { AppendBodyPiece(body_, text); }

void TCrawlerDM::ickHTTP1EndTransfer() { ickXMLp1.Flush(true); }

void TCrawlerDM::ickHTTP1Status(int code, const std::string& text) {
    if (code != plat::kHttpStatusRedirect) return;
    std::string t = Trim(text);
    std::string target;
    size_t scheme = t.find("://");
    if (scheme == std::string::npos) return;
    // The target starts after the last blank or control character before its "://".
    size_t start = 0;
    for (size_t i = scheme; i > 0; --i) {
        unsigned char c = static_cast<unsigned char>(t[i - 1]);
        if (c >= 1 && c <= 32) {
            start = i;
            break;
        }
    }
    target = Trim(t.substr(start));
    if (target.empty()) return;
    try {
        Quietly([this] { ickHTTPS2.SetAction(plat::ickhttpsIdle); });
        ickHTTPS2.SetURL(target);
    } catch (...) {
        return;   // a target the client rejects is not recorded
    }
    Redirected = true;
    RedirectTarget = target;
}

void TCrawlerDM::grabber2StartTransfer() { ickXMLp2.Flush(true); }

void TCrawlerDM::grabber2Transfer(std::string_view text) {
    if (headRequest_) return;
    const bool nul = std::memchr(text.data(), 0, text.size()) != nullptr;
    if (!BlankMarkedSections && !nul) {
        ickXMLp2.Input(text);
        return;
    }
    std::string s = pending_ + std::string(text);
    NulsToBlanks(s.data(), s.size());
    if (!BlankMarkedSections) {
        pending_.clear();
        ickXMLp2.Input(s);
        return;
    }
    // A "<![" or "]>" split between two pieces is blanked too: a tail that may begin one waits
    // for the next piece.
    BlankMarkedSectionsInPlace(s);
    size_t hold = 0;
    if (s.size() >= 2 && s.compare(s.size() - 2, 2, "<!") == 0)
        hold = 2;
    else if (!s.empty() && (s.back() == '<' || s.back() == ']'))
        hold = 1;
    pending_ = s.substr(s.size() - hold);
    s.resize(s.size() - hold);
    ickXMLp2.Input(s);
}

void TCrawlerDM::grabber2EndTransfer() {
    // No piece can follow that would complete the tail, so it is ordinary text and must go in
    // before the flush.
    if (!pending_.empty()) {
        ickXMLp2.Input(pending_);
        pending_.clear();
    }
    ickXMLp2.Flush(true);
}

void TCrawlerDM::grabber2Header(const std::string& field, const std::string& value) {
    if (plat::SameText(field, "Content-Length")) expectedBytes_ = plat::StrToInt64Def(Trim(value), 0);
    Headers.Add(field.empty() ? value : field + "=" + value);
}

}  // namespace prowl
