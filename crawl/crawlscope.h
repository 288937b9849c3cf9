// The scope rules of a scan, in one place for the controller, its fetch jobs and the link
// extractor. Each reads the settings of the same names from whichever holds them (the
// controller, or a job's extractor settings): SiteRoot, StartDir, StayOnSite, StayInStartDir,
// ReportAllUrls, ReturnedScopeStartDir and ExcludedPrefixes. Letter case is ignored and a
// host boundary is kept (UrlInScope).
#pragma once
#include <string>
#include <string_view>

#include "crawl/urlresolve.h"
#include "platform/strings.h"

namespace prowl {

// The crawl scope: the start folder when the crawl stays in it, else the site when it stays
// on the site, else everything.
template <class Settings>
bool InCrawlScope(std::string_view url, const Settings& s) {
    if (s.StayInStartDir) return UrlInScope(url, s.StartDir);
    return !s.StayOnSite || UrlInScope(url, s.SiteRoot);
}

// The returned scope, which links get a row: all of them, or those in the start folder or on
// the site. A marked link is tested with its marker.
template <class Settings>
bool InReturnedScope(std::string_view link, const Settings& s) {
    return s.ReportAllUrls || UrlInScope(link, s.ReturnedScopeStartDir ? s.StartDir : s.SiteRoot);
}

// Whether a crawl may follow a redirect to target: never into an excluded prefix, and only
// inside the crawl scope.
template <class Settings>
bool RedirectPolicyAllows(std::string_view target, const Settings& s) {
    // A job's shared list answers with its index; the controller's own list is searched.
    if constexpr (requires { s.ExcludedPrefixes.HasPrefixOf(target); }) {
        if (s.ExcludedPrefixes.HasPrefixOf(target)) return false;
    } else {
        for (int i = 0; i < s.ExcludedPrefixes.Count(); ++i) {
            const std::string& p = s.ExcludedPrefixes[i];
            if (!p.empty() && plat::StartsText(p, target)) return false;
        }
    }
    return InCrawlScope(target, s);
}

}  // namespace prowl
