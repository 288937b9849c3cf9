// The link extractor engine and the fetch job's sinks.
#include "crawl/linkextract.h"

#include "crawl/crawlscope.h"
#include "crawl/ickxmlp.h"
#include "crawl/parseutils.h"
#include "platform/displaytext.h"
#include "platform/strings.h"
#include "platform/url.h"

namespace prowl {

namespace {

using plat::SameText;
using plat::StartsText;

// Turns a page's markup events into classified links, anchor names and a title. A Bind method
// routes the parser's events to BeginElement or to its variant without links; link-bearing
// attributes end up in ProcessLink, which resolves them against the base and hands them to the
// sink. BaseUrl, InScript and InTitle carry over from one element to the next, so ResetPage has to
// run before the first event of each page. TJobLinkLists is the receiving end for a fetch job: it
// applies the returned-scope rule to some kinds of link and keeps crawl, check and bookmark links
// in separate lists.
constexpr const char* kOtherSchemes[] = {"ftp:",  "mailto:", "z3950s:", "z3950r:",   "gopher:",
                                         "wais:", "news:",   "file:",   "javscript:"};

bool IsOtherScheme(std::string_view link) {
    // The table entries end in their colon, so a relative name such as "news.html" is not mistaken
    // for a scheme.
    for (const char* p : kOtherSchemes)
        if (StartsText(p, link)) return true;
    return false;
}

bool IsHttpUrl(std::string_view url) { return StartsText("http:", url) || StartsText("https:", url); }

// "<" and ">" of page text are percent-encoded, so no link can carry a forged marker.
std::string EscapeMarkers(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (char c : s) {
        if (c == '<')
            out += "%3C";
        else if (c == '>')
            out += "%3E";
        else
            out += c;
    }
    return out;
}

// Removes CR, LF and the closing curly quote, then trims. The quote is taken in both of its
// encodings: UTF-8 (E2 80 9D) and a lone 0x94 byte (Windows-1252); a 0x94 inside a UTF-8
// character ("\xE2\x80\x94", an em dash) belongs to that character and stays.
std::string StripBreaks(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        const char c = s[i];
        if (static_cast<unsigned char>(c) < 0x80) {
            if (c != '\r' && c != '\n') out += c;
            ++i;
        } else if (size_t n = plat::Utf8SequenceAt(s, i); n > 0) {
            if (s.compare(i, n, "\xE2\x80\x9D") != 0) out.append(s, i, n);
            i += n;
        } else {
            if (c != '\x94') out += c;
            ++i;
        }
    }
    return plat::Trim(out);
}

// The last value of the named attribute, trimmed; found tells whether there was one.
std::string LastAttr(const TLinkExtractor::TAttrs& attrs, std::string_view name, bool* found = nullptr) {
    // A later duplicate overrides an earlier one even when it is empty: HREF="a" followed by
    // HREF="" gives "" with found set to true.
    std::string v;
    if (found) *found = false;
    for (const auto& a : attrs)
        if (SameText(a.first, name)) {
            v = plat::Trim(a.second);
            if (found) *found = true;
        }
    return v;
}

// One matching pair among duplicates is enough, unlike LastAttr. The whole value is compared
// without trimming, so REL="alternate stylesheet" does not count as STYLESHEET.
bool HasAttrValue(const TLinkExtractor::TAttrs& attrs, std::string_view name, std::string_view value) {
    for (const auto& a : attrs)
        if (SameText(a.first, name) && SameText(a.second, value)) return true;
    return false;
}

std::string WithSchemeOf(std::string_view base, std::string_view link) {
    return (StartsText("https:", base) ? "https:" : "http:") + std::string(link);
}

// Backslashes before the query become "/", as a browser reads an http URL; the query keeps them.
void SlashesBeforeQuery(std::string& link) {
    const size_t end = std::min(link.find('?'), link.size());
    for (size_t i = 0; i < end; ++i)
        if (link[i] == '\\') link[i] = '/';
}

// The URL of a refresh's content after its ";": a leading "url", blanks, "=" and blanks are
// taken off (any case), then the quotes around it.
std::string RefreshTarget(std::string c) {
    const auto skipBlanks = [&](size_t k) {
        while (k < c.size() && static_cast<unsigned char>(c[k]) <= ' ') ++k;
        return k;
    };
    if (StartsText("url", c)) {
        size_t k = skipBlanks(3);
        if (k < c.size() && c[k] == '=') c.erase(0, skipBlanks(k + 1));
    }
    if (!c.empty() && (c[0] == '\'' || c[0] == '"')) {
        const size_t close = c.find(c[0], 1);
        c = c.substr(1, close == std::string::npos ? std::string::npos : close - 1);
    }
    return c;
}

bool IsOneOf(const std::string& upper, std::initializer_list<const char*> names) {
    for (const char* n : names)
        if (upper == n) return true;
    return false;
}

}  // namespace

TLinkExtractor::TLinkExtractor(const TExtractorSettings& settings, TLinkSink& sink, TExtractorPolicy policy)
    : s_(settings), sink_(sink), policy_(policy) {}

// An InScript left set by an unclosed script would make BeginElement ignore the whole next page
// when TrackScript is on. The script rules and the split base are kept on purpose, since each is
// checked against its own key before use.
void TLinkExtractor::ResetPage(const std::string& baseUrl) {
    BaseUrl = baseUrl;
    InScript = false;
    InTitle = false;
    Title.clear();
    Anchors.Clear();
}

std::string TLinkExtractor::JsUrl(std::string_view link) {
    // The rules are cached by file name and loaded on first use or when the setting names another
    // file. The name and flag are set only after loading succeeds, so a first load that throws is
    // tried again on the next call.
    if (!jsRulesLoaded_ || jsRulesFile_ != s_.JsLinksFile) {
        jsRules_ = LoadJsLinkRules(s_.JsLinksFile);
        jsRulesFile_ = s_.JsLinksFile;
        jsRulesLoaded_ = true;
    }
    return ExtractJsUrl(link, jsRules_);
}

// No extension counts as a page. An extension on the excluded list still counts when the link has
// a query and CrawlExcDyn is set, because such an address may produce a page dynamically.
bool TLinkExtractor::IsPageType(std::string_view ext, bool hasQuery) const {
    std::string e = plat::Trim(ext);
    if (e.empty()) return true;
    if (s_.ExcludedExts.IndexOf(e) >= 0) return hasQuery && s_.CrawlExcDyn;
    return true;
}

void TLinkExtractor::SplitSiteAndDir(std::string_view url, std::string& site, std::string& dir) const {
    std::string path;
    SplitBase(url, site, dir, path);
}

void TLinkExtractor::SplitBase(std::string_view url, std::string& site, std::string& dir,
                               std::string& pagePath) const {
    site.clear();
    dir.clear();
    pagePath.clear();
    if (!IsHttpUrl(url)) return;
    plat::TUrlParts parts;
    if (!plat::ParseUrl(url, parts)) return;
    if (parts.Scheme != "http" && parts.Scheme != "https") return;
    std::string s = parts.Scheme + "://" + parts.Server;
    if (parts.Port != plat::DefaultPortOf(parts.Scheme)) s += ":" + plat::IntToStr(parts.Port);
    std::string path = parts.Path.substr(0, std::min(parts.Path.find('?'), parts.Path.size()));
    size_t last = path.find_last_of("./");
    std::string d;
    if (last == std::string::npos) {
        d = (s_.TreatAsDir && !path.empty()) ? path + "/" : "/";
    } else if (path[last] == '.') {
        size_t slash = path.rfind('/');
        d = slash == std::string::npos ? "/" : path.substr(0, slash + 1);
    } else if (!s_.TreatAsDir) {
        d = path.substr(0, last + 1);
    } else {
        d = last + 1 < path.size() ? path + "/" : path;
    }
    site = std::move(s);
    dir = std::move(d);
    pagePath = std::move(path);
}

std::string TLinkExtractor::ResolveRelative(const std::string& site, std::string dir, const std::string& pagePath,
                                            std::string rel) {
    if (rel.empty() || rel[0] == '?') return site + pagePath + rel;  // the page itself, as a browser does
    ApplyRelativePath(rel, dir);
    return site + dir + rel;
}

// An id is an anchor on whichever element is passed in, while name counts only on an A element,
// because other elements use name for different purposes. Nothing is gathered unless ValBookmarks
// is set.
void TLinkExtractor::CollectAnchors(const TAttrs& attrs, bool isA) {
    if (!s_.ValBookmarks) return;
    for (const auto& a : attrs) {
        try {
            if (SameText(a.first, "id") || (isA && SameText(a.first, "name"))) {
                std::string v = plat::Trim(a.second);
                if (!v.empty()) Anchors.Add(std::move(v));
            }
        } catch (...) {
            // a failing attribute is skipped
        }
    }
}

void TLinkExtractor::HandleBase(const TAttrs& attrs) {
    std::string v = LastAttr(attrs, "HREF");
    if (v.empty()) return;
    if (IsJavaScriptUrl(v)) {
        v = JsUrl(v);
        if (v.empty()) return;
    }
    if (v.compare(0, 2, "//") == 0) v = WithSchemeOf(BaseUrl, v);
    if (!IsHttpUrl(v)) {
        // A relative base is resolved against the page, as a browser does; another scheme is ignored.
        if (HasOwnScheme(v)) return;
        std::string site, dir, path;
        SplitBase(BaseUrl, site, dir, path);
        if (site.empty()) return;
        v.erase(std::min(v.find('#'), v.size()));
        SlashesBeforeQuery(v);
        v = ResolveRelative(site, dir, path, v);
    }
    plat::TUrlParts parts;
    if (plat::ParseUrl(v, parts)) BaseUrl = v;
}

void TLinkExtractor::ActiveXLink(const std::string& base, const std::string& value) {
    std::string site, dir;
    SplitSiteAndDir(base, site, dir);
    if (site.empty()) return;
    // The marker is appended after escaping; escaping the joined text would also rewrite any angle
    // brackets in the marker.
    sink_.AddValidationLink(EscapeMarkers(site + dir + value) + std::string(kMarkClsid));
}

void TLinkExtractor::HandleObject(const TAttrs& attrs, bool isObject) {
    std::string codebase = LastAttr(attrs, "codebase");
    std::string primary = LastAttr(attrs, isObject ? "data" : "code");
    std::string secondary = LastAttr(attrs, isObject ? "classid" : "object");
    std::string link = primary.empty() ? secondary : primary;
    if (link.empty()) return;
    std::string base;
    if (codebase.empty() || codebase == "./") {
        base = BaseUrl;
    } else if (StartsText("http://", codebase) || StartsText("https://", codebase)) {
        base = codebase;
    } else if (codebase.compare(0, 2, "//") == 0) {
        base = WithSchemeOf(BaseUrl, codebase);
    } else if (codebase.find("://") != std::string::npos) {
        return;
    } else {
        std::string site, dir, path;
        SplitBase(BaseUrl, site, dir, path);
        if (site.empty()) return;
        base = ResolveRelative(site, dir, path, codebase);
    }
    if (StartsText("clsid:", link)) {
        if (!isObject || policy_.ObjectActiveX) ActiveXLink(base, link);
        return;
    }
    ProcessLink(link, Category::Excluded, base);
}

// Option values are often plain data, so one is followed only if it looks like a web page or has
// another known scheme. "3" fails for lack of a dot and "12.5" fails unless ".5" is a listed page
// extension. With repeated VALUE attributes, one that fails a test drops the element; otherwise
// the last one is used.
void TLinkExtractor::HandleOption(const TAttrs& attrs) {
    std::string link;
    bool found = false;
    for (const auto& a : attrs) {
        if (!SameText(a.first, "VALUE")) continue;
        std::string v = plat::Trim(a.second);
        if (v.empty()) return;
        if (IsJavaScriptUrl(v)) {
            v = JsUrl(v);
            if (v.empty()) return;
        }
        if (v.find('#') != std::string::npos) return;
        std::string test = v;
        if (size_t q = v.find('?'); q != std::string::npos) {
            if (s_.SkipQueryUrls) return;
            // The extension is judged without the query, so "list.html?v=1.2" is tested as ".html"
            // and not as ".2".
            test = v.substr(0, q);
        }
        if (!IsOtherScheme(test)) {
            size_t last = test.find_last_of("./");
            if (last == std::string::npos || test[last] != '.') return;
            std::string ext = plat::LowerCase(std::string_view(test).substr(last));
            if (s_.ExcludedExts.IndexOf(ext) >= 0 || s_.WebPageExts.IndexOf(ext) < 0) return;
        }
        link = a.second;  // as written: untrimmed, query included
        found = true;
    }
    if (found) ProcessLink(link, Category::Plain, BaseUrl);
}

void TLinkExtractor::BeginElement(std::string_view element, const TAttrs& attrs) {
    try {
        if (policy_.TrackScript && InScript) return;
        const std::string e = plat::UpperCase(element);
        if (e == "BASE") {
            HandleBase(attrs);
            return;
        }
        if (e == "TITLE") {
            InTitle = true;
            Title.clear();
            return;
        }
        if (policy_.ApplyLevelRule && !(s_.Level < s_.LevelCount)) {
            if (!s_.ValBookmarks) return;
            if (e == "SCRIPT") {
                if (policy_.TrackScript) InScript = true;
            } else if (!(policy_.TrackScript && InScript) && !IsOneOf(e, {"HTML", "HEAD", "META", "STYLE"})) {
                CollectAnchors(attrs, e == "A");
            }
            return;
        }
        const std::string& base = BaseUrl;
        if (e == "SCRIPT") {
            if (policy_.TrackScript) InScript = true;
            std::string src = LastAttr(attrs, "SRC");
            if (!src.empty()) ProcessLink(src, Category::Script, base);
        } else if (e == "META") {
            if (!HasAttrValue(attrs, "HTTP-EQUIV", "REFRESH")) return;
            std::string c = LastAttr(attrs, "CONTENT");
            size_t semi = c.find(';');
            c = semi == std::string::npos ? std::string() : plat::Trim(std::string_view(c).substr(semi + 1));
            ProcessLink(RefreshTarget(c), Category::Plain, base);
        } else if (e == "LINK") {
            CollectAnchors(attrs, false);
            if (!HasAttrValue(attrs, "REL", "STYLESHEET")) return;
            std::string href = LastAttr(attrs, "HREF");
            if (!href.empty()) ProcessLink(href, Category::Css, base);
        } else if (e == "IMG" || e == "BGSOUND" || e == "EMBED") {
            CollectAnchors(attrs, false);
            std::string src = LastAttr(attrs, "SRC");
            if (src.empty()) return;
            if (e == "EMBED" && StartsText("clsid:", src)) {
                ActiveXLink(base, src);
                return;
            }
            ProcessLink(src, e == "IMG" ? Category::Image : Category::Excluded, base);
        } else if (e == "OBJECT" || e == "APPLET") {
            CollectAnchors(attrs, false);
            HandleObject(attrs, e == "OBJECT");
        } else if (e == "BODY") {
            CollectAnchors(attrs, false);
            std::string bg = LastAttr(attrs, "background");
            if (!bg.empty()) ProcessLink(bg, Category::Image, base);
        } else if (e == "INPUT") {
            CollectAnchors(attrs, false);
            if (!HasAttrValue(attrs, "TYPE", "IMAGE")) return;
            std::string src = LastAttr(attrs, "SRC");
            if (!src.empty()) ProcessLink(src, Category::Image, base);
        } else if (e == "OPTION") {
            CollectAnchors(attrs, false);
            HandleOption(attrs);
        } else if (e == "A" || e == "AREA") {
            CollectAnchors(attrs, e == "A");
            bool found = false;
            std::string href = LastAttr(attrs, "HREF", &found);
            if (found) ProcessLink(href, Category::Plain, base);  // an empty one is dropped there
        } else if (e == "FRAME" || e == "IFRAME") {
            CollectAnchors(attrs, false);
            bool found = false;
            std::string src = LastAttr(attrs, "SRC", &found);
            if (found) ProcessLink(src, Category::Plain, base);
        } else if (!IsOneOf(e, {"HTML", "HEAD", "META", "STYLE", "BASE"})) {
            CollectAnchors(attrs, false);
        }
    } catch (...) {
        // a failing element yields nothing; nothing reaches the parser
    }
}

// Gathers only the title and anchors, so it never calls ProcessLink and ignores BASE. The anchor
// rules match those BeginElement applies at the last level.
void TLinkExtractor::BeginElementTitleAnchors(std::string_view element, const TAttrs& attrs) {
    try {
        const std::string e = plat::UpperCase(element);
        if (e == "TITLE") {
            InTitle = true;
            Title.clear();
            return;
        }
        if (!s_.ValBookmarks) return;
        if (e == "SCRIPT") {
            if (policy_.TrackScript) InScript = true;
        } else if (!(policy_.TrackScript && InScript) && !IsOneOf(e, {"HTML", "HEAD", "META", "STYLE", "BASE"})) {
            CollectAnchors(attrs, e == "A");
        }
    } catch (...) {
    }
}

// Both flags are cleared whatever the policy says. Clearing InScript is what lets BeginElement
// take elements again after a tracked script.
void TLinkExtractor::EndElement(std::string_view element) {
    if (SameText(element, "TITLE")) InTitle = false;
    if (SameText(element, "SCRIPT")) InScript = false;
}

void TLinkExtractor::Text(std::string_view text) {
    // Appending is needed because the parser may report one title in several pieces, for instance
    // at each line break when FlushOnEOL is on.
    if (InTitle) Title.append(text);
}

void TLinkExtractor::ProcessLink(const std::string& raw, Category cat, const std::string& elemBase) {
    try {
        // Most links of a page share one base: split it once.
        if (!splitValid_ || elemBase != splitBase_ || s_.TreatAsDir != splitTreatAsDir_) {
            SplitBase(elemBase, splitSite_, splitDir_, splitPath_);
            splitBase_ = elemBase;
            splitTreatAsDir_ = s_.TreatAsDir;
            splitValid_ = true;
        }
        const std::string& site = splitSite_;
        if (site.empty()) return;
        sink_.TraceRawLink(raw);
        std::string link = StripBreaks(raw);
        if (link.empty()) return;
        if (IsJavaScriptUrl(link)) link = JsUrl(link);
        link = StripBreaks(link);  // character references were decoded when the attribute was read
        if (link.empty() || link == "#") return;
        if (link[0] == '#') {
            sink_.AddBookmarkLink(EscapeMarkers(elemBase + link));
            return;
        }
        bool absolute = IsHttpUrl(link);
        if (IsOtherScheme(link) || (!absolute && !IsJavaScriptUrl(link) && HasOwnScheme(link))) {
            std::string_view mark = StartsText("mailto:", link) ? kMarkMail
                                    : StartsText("ftp:", link)  ? kMarkFtp
                                                                : kMarkOther;
            sink_.AddOtherSchemeLink(EscapeMarkers(link) + std::string(mark));
            return;
        }
        if (link.compare(0, 2, "//") == 0) {
            link = WithSchemeOf(elemBase, link);
            absolute = true;
        }
        std::string fragment;
        if (size_t h = link.find('#'); h != std::string::npos && h > 0) {
            fragment = link.substr(h);
            link.erase(h);
        }
        // Backslashes before the query are path separators, as a browser reads them.
        SlashesBeforeQuery(link);
        const size_t q = link.find('?');
        const bool hasQuery = q != std::string::npos;
        if (hasQuery && s_.SkipQueryUrls) return;
        const std::string_view noQuery = std::string_view(link).substr(0, q);
        std::string ext;
        if (size_t last = noQuery.find_last_of("./"); last != std::string::npos && noQuery[last] == '.')
            ext = plat::Trim(plat::LowerCase(noQuery.substr(last)));
        std::string url = absolute ? std::move(link) : ResolveRelative(site, splitDir_, splitPath_, std::move(link));
        url = EscapeMarkers(url);

        const bool page = IsPageType(ext, hasQuery);
        bool checkOnly = false;
        if (page) checkOnly = s_.ExcludedPrefixes.HasPrefixOf(url);
        if (s_.ValBookmarks && page && !fragment.empty()) sink_.AddBookmarkLink(url + EscapeMarkers(fragment));
        switch (cat) {
            case Category::Image: sink_.AddValidationLink(url + std::string(kMarkImg)); return;
            case Category::Script: sink_.AddValidationLink(url + std::string(kMarkScript)); return;
            case Category::Css: sink_.AddValidationLink(url + std::string(kMarkCss)); return;
            case Category::Excluded: sink_.AddExcludedLink(url); return;
            case Category::Plain: break;
        }
        if (!page) {
            sink_.AddExcludedLink(url);
            return;
        }
        if (checkOnly || !InCrawlScope(url, s_))
            sink_.AddValidationLink(url);
        else
            sink_.AddCrawlLink(url);
    } catch (...) {
        // a failing link is dropped
    }
}

// --- the fetch job's sinks ---

void TJobLinkLists::Clear() {
    CrawlLinks.Clear();
    CheckLinks.Clear();
    BookmarkLinks.Clear();
}

bool TJobLinkLists::InReturnedScope(std::string_view link) const { return prowl::InReturnedScope(link, s_); }

void TJobLinkLists::AddValidationLink(const std::string& link) {
    try {
        if (link.empty() || !InReturnedScope(link)) return;
        CheckLinks.AddUnique(link);
    } catch (...) {
    }
}

void TJobLinkLists::AddExcludedLink(const std::string& link) {
    // The empty test has to come first, because the appended marker would make an empty link look
    // like a real one.
    if (link.empty()) return;
    AddValidationLink(link + std::string(kMarkExcluded));
}

// No scope test is made, since a mailto: or ftp: address cannot lie under an http site.
void TJobLinkLists::AddOtherSchemeLink(const std::string& link) {
    try {
        if (!link.empty()) CheckLinks.AddUnique(link);
    } catch (...) {
    }
}

void TJobLinkLists::AddBookmarkLink(const std::string& link) {
    try {
        // ProcessLink reports bare fragments without looking at ValBookmarks, so this test is what
        // keeps them out when bookmarks are not wanted.
        if (link.empty() || !s_.ValBookmarks || !InReturnedScope(link)) return;
        BookmarkLinks.AddUnique(link);
    } catch (...) {
    }
}

// No scope test is needed here, as ProcessLink has already diverted links that break the stay-in
// rules to AddValidationLink.
void TJobLinkLists::AddCrawlLink(const std::string& link) {
    try {
        if (!link.empty()) CrawlLinks.AddUnique(link);
    } catch (...) {
    }
}

}  // namespace prowl

// --- binding to the markup parser ---

namespace prowl {

namespace {

// Copies the element's attributes into buf (its strings' storage is reused from element to element).
void ReadAttrs(const TickXMLp& parser, TLinkExtractor::TAttrs& buf) {
    const int n = parser.AttrCount();
    buf.resize(static_cast<size_t>(n));
    for (int i = 1; i <= n; ++i) {
        auto& [name, value] = buf[static_cast<size_t>(i) - 1];
        name = parser.AttrName(i);
        value = parser.AttrValue(i);
        if (value.find('&') != std::string::npos) value = DecodeCharRefs(value);
    }
}

}  // namespace

// The handlers capture this object by pointer, so it must stay alive and in place while the parser
// can raise events. Binding replaces the parser's four handlers, so a later bind takes over from
// an earlier one.
void TLinkExtractor::BindFull(TickXMLp& parser) {
    auto begin = [this](TickXMLp& sender, const std::string& element) {
        try {
            ReadAttrs(sender, attrBuf_);
        } catch (...) {
            return;  // attributes that cannot be read drop the element
        }
        BeginElement(element, attrBuf_);
    };
    // Empty elements share the handler of start tags, because tags such as IMG or BASE may be
    // written either way.
    parser.OnBeginElement = begin;
    parser.OnEmptyElement = begin;
    parser.OnEndElement = [this](TickXMLp&, const std::string& element) { EndElement(element); };
    parser.OnText = [this](TickXMLp&, const std::string& text) { Text(text); };
}

// Used when a page's links are not wanted. The same lifetime rule holds as for BindFull, and the
// end and text handlers are equally needed to close and fill the title.
void TLinkExtractor::BindTitleAnchors(TickXMLp& parser) {
    auto begin = [this](TickXMLp& sender, const std::string& element) {
        try {
            ReadAttrs(sender, attrBuf_);
        } catch (...) {
            return;
        }
        BeginElementTitleAnchors(element, attrBuf_);
    };
    parser.OnBeginElement = begin;
    parser.OnEmptyElement = begin;
    parser.OnEndElement = [this](TickXMLp&, const std::string& element) { EndElement(element); };
    parser.OnText = [this](TickXMLp&, const std::string& text) { Text(text); };
}

}  // namespace prowl
