// The link extractor: one engine that turns the element events of a page into categorised,
// absolute links. It holds the rules (which elements and attributes carry links, clean-up,
// resolution, categories, scope tests); where a link goes is up to a sink, so the fetch job,
// the scan controller's start page and the orphan analysis each plug in their own sinks and
// policy flags instead of copying the rules.
#pragma once
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "crawl/scanlist.h"
#include "crawl/urlresolve.h"
#include "platform/stringlist.h"

namespace prowl {

class TickXMLp;

// Category markers of a CategorizedLink (a plain page link has none).
inline constexpr std::string_view kMarkImg = "<|img|>";
inline constexpr std::string_view kMarkScript = "<|script|>";
inline constexpr std::string_view kMarkCss = "<|css|>";
inline constexpr std::string_view kMarkMail = "<|mail|>";
inline constexpr std::string_view kMarkFtp = "<|ftp|>";
inline constexpr std::string_view kMarkOther = "<|other|>";
inline constexpr std::string_view kMarkClsid = "<|clsid|>";
inline constexpr std::string_view kMarkExcluded = "<|excluded|>";

// The page context the rules read (named as the job's fields).
struct TExtractorSettings {
    std::string SiteRoot;          // "http://host[:port]"
    std::string StartDir;          // SiteRoot + start folder, ending with "/"
    int Level = 0;
    int LevelCount = 0;
    bool StayOnSite = false;
    bool StayInStartDir = false;
    bool TreatAsDir = false;
    bool SkipQueryUrls = false;
    bool ValBookmarks = false;
    bool ReportAllUrls = false;
    bool ReturnedScopeStartDir = false;
    bool CrawlExcDyn = false;
    TScanList ExcludedPrefixes;   // URL prefixes the crawl must not enter (shared by the jobs)
    TScanList ExcludedExts;       // extensions (with dot) of files that are no pages
    TScanList WebPageExts;        // extensions (with dot) of web pages
    std::string JsLinksFile;              // script link rules

    // Takes the fields of the same names from a scan controller or a fetch job.
    template <class Source>
    void CopyFrom(const Source& src) {
        SiteRoot = src.SiteRoot;
        StartDir = src.StartDir;
        Level = src.Level;
        LevelCount = src.LevelCount;
        StayOnSite = src.StayOnSite;
        StayInStartDir = src.StayInStartDir;
        TreatAsDir = src.TreatAsDir;
        SkipQueryUrls = src.SkipQueryUrls;
        ValBookmarks = src.ValBookmarks;
        ReportAllUrls = src.ReportAllUrls;
        ReturnedScopeStartDir = src.ReturnedScopeStartDir;
        CrawlExcDyn = src.CrawlExcDyn;
        ExcludedPrefixes = src.ExcludedPrefixes;
        ExcludedExts = src.ExcludedExts;
        WebPageExts = src.WebPageExts;
        JsLinksFile = src.JsLinksFile;
    }
};

// Where the callers of the engine differ.
struct TExtractorPolicy {
    // A SCRIPT start tag hides every following element until its end tag (the orphan
    // analysis reads on through scripts).
    bool TrackScript = true;
    // A page at a level not below LevelCount yields anchors only (the orphan analysis always
    // extracts in full).
    bool ApplyLevelRule = true;
    // An OBJECT naming an ActiveX class reports a "<|clsid|>" link (the orphan analysis takes none).
    bool ObjectActiveX = true;
};

// The receivers of extracted links. Links arrive absolute, "<" and ">" percent-encoded, with
// at most one category marker.
class TLinkSink {
public:
    virtual ~TLinkSink() = default;
    virtual void AddValidationLink(const std::string& link) = 0;   // check only, marked
    virtual void AddExcludedLink(const std::string& link) = 0;     // checked, never crawled; unmarked
    virtual void AddOtherSchemeLink(const std::string& link) = 0;  // mailto, ftp, other schemes, marked
    virtual void AddBookmarkLink(const std::string& link) = 0;     // URL + "#" + anchor
    virtual void AddCrawlLink(const std::string& link) = 0;        // in-scope page link
    // A link value as read from its attribute (character references decoded), before clean-up
    // (for a debug trace).
    virtual void TraceRawLink(const std::string& /*raw*/) {}
};

// settings and sink are held by reference and must outlive the extractor; a parser bound to
// it must be unbound (or gone) before it is freed.
class TLinkExtractor {
public:
    TLinkExtractor(const TExtractorSettings& settings, TLinkSink& sink, TExtractorPolicy policy = {});

    // Per-page state.
    std::string BaseUrl;           // base of relative links; a BASE element changes it
    bool InScript = false;
    bool InTitle = false;
    std::string Title;
    plat::TStringList Anchors;     // anchor names in document order, duplicates kept

    // Starts a page: BaseUrl, empty title and anchors, not in a script.
    void ResetPage(const std::string& baseUrl);

    using TAttrs = std::vector<std::pair<std::string, std::string>>;
    // The full extractor (bound to begin and empty element events).
    void BeginElement(std::string_view element, const TAttrs& attrs);
    // Title and anchors only (a page that yields no links).
    void BeginElementTitleAnchors(std::string_view element, const TAttrs& attrs);
    void EndElement(std::string_view element);
    void Text(std::string_view text);

    // Binds the parser's events to the full extractor or to the title-and-anchors handler. The
    // attribute values reach the handlers with their character references decoded.
    void BindFull(TickXMLp& parser);
    void BindTitleAnchors(TickXMLp& parser);

    // True when a link with this extension is a page.
    bool IsPageType(std::string_view ext, bool hasQuery) const;
    // Site root and directory of an http or https URL; both empty for any other URL.
    void SplitSiteAndDir(std::string_view url, std::string& site, std::string& dir) const;

private:
    enum class Category { Plain, Image, Script, Css, Excluded };
    void CollectAnchors(const TAttrs& attrs, bool isA);
    void HandleBase(const TAttrs& attrs);
    void HandleObject(const TAttrs& attrs, bool isObject);
    void HandleOption(const TAttrs& attrs);
    void ActiveXLink(const std::string& base, const std::string& value);
    void ProcessLink(const std::string& raw, Category cat, const std::string& elemBase);
    std::string JsUrl(std::string_view link);
    // SplitSiteAndDir that also gives the page's path without its query.
    void SplitBase(std::string_view url, std::string& site, std::string& dir, std::string& pagePath) const;
    // A relative reference (no fragment) made absolute against a split base.
    static std::string ResolveRelative(const std::string& site, std::string dir, const std::string& pagePath,
                                       std::string rel);

    const TExtractorSettings& s_;
    TLinkSink& sink_;
    TExtractorPolicy policy_;
    std::vector<TJsLinkRule> jsRules_;
    std::string jsRulesFile_;
    bool jsRulesLoaded_ = false;
    TAttrs attrBuf_;
    std::string splitBase_, splitSite_, splitDir_, splitPath_;
    bool splitTreatAsDir_ = false, splitValid_ = false;
};

// The fetch job's sinks: the result lists with case-insensitive duplicate suppression
// (hash-indexed, so a page with many links stays linear) and the returned-scope test.
class TJobLinkLists : public TLinkSink {
public:
    explicit TJobLinkLists(const TExtractorSettings& settings) : s_(settings) {}
    plat::TStringList CrawlLinks;
    plat::TStringList CheckLinks;
    plat::TStringList BookmarkLinks;

    void Clear();
    void AddValidationLink(const std::string& link) override;
    void AddExcludedLink(const std::string& link) override;
    void AddOtherSchemeLink(const std::string& link) override;
    void AddBookmarkLink(const std::string& link) override;
    void AddCrawlLink(const std::string& link) override;
    // Unless ReportAllUrls is set: the link lies under StartDir (ReturnedScopeStartDir) or SiteRoot.
    bool InReturnedScope(std::string_view link) const;

private:
    const TExtractorSettings& s_;
};

}  // namespace prowl
