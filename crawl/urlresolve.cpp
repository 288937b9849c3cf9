// URL resolution, folder URLs and javascript links.
#include "crawl/urlresolve.h"

#include "crawl/parseutils.h"
#include "crawl/tagscan.h"
#include "platform/apppaths.h"
#include "platform/files.h"
#include "platform/stringlist.h"
#include "platform/strings.h"

namespace prowl {

namespace {

using plat::StartsText;

// "#" is in the list so that a link made only of a fragment is returned as it stands instead of
// being joined to a folder.
constexpr const char* kAbsolutePrefixes[] = {"http://", "https://", "#",      "ftp:",   "mailto:",
                                             "z3950s:", "z3950r:",  "gopher:", "wais:", "news:",
                                             "file:",   "javascript:", "javscript:"};

bool IsAbsoluteLink(std::string_view link) {
    for (const char* p : kAbsolutePrefixes)
        if (StartsText(p, link)) return true;
    return false;
}

// Length of the scheme part a "file:" or "ftp:" directory begins with; 1 when none.
size_t SchemePartLength(std::string_view dir, bool isFile) {
    static constexpr const char* kFile[] = {"file://///", "file:////", "file:///", "file://"};
    if (isFile) {
        for (const char* p : kFile)
            if (StartsText(p, dir)) return std::string_view(p).size();
        return 1;
    }
    return StartsText("ftp://", dir) ? 6 : 1;
}

bool AllDigits(std::string_view s) {
    // An empty text is not a number; LoadJsLinkRules relies on this before it converts.
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

}  // namespace

// Expects dir to end with "/": the first erase removes that slash, the second cuts back to the one
// before it. "/a/b/" becomes "/a/b", then "/a/"; "/a/" becomes "/a", whose only slash is at 0, so
// the result is "/".
void UrlDirUp(std::string& dir) {
    if (dir == "/") return;
    size_t last = dir.rfind('/');
    if (last != std::string::npos) dir.erase(last, 1);
    size_t p = dir.rfind('/');
    if (p == std::string::npos || p == 0)
        dir = "/";
    else
        dir.erase(p + 1);
}

// Changes both arguments: rel loses its leading steps while dir moves to match, and the caller
// joins them. With dir "/a/b/" and rel "../../x" the result is "/" and "x". A "../" further inside
// rel stays there.
void ApplyRelativePath(std::string& rel, std::string& dir) {
    if (!rel.empty() && rel[0] == '/') {
        rel.erase(0, 1);
        dir = "/";
    } else if (rel.compare(0, 2, "./") == 0) {
        rel.erase(0, 2);
    }
    while (!rel.empty() && rel.compare(0, 3, "../") == 0) {
        rel.erase(0, 3);
        UrlDirUp(dir);
    }
}

// Absolute and "//" links are settled first; the rest is put together as root + dir + link. File
// and FTP bases take a longer way, because there baseDir may hold the whole URL or a local path
// and the root has to be split off it.
void ResolveUrl(std::string_view linkIn, std::string_view base, std::string_view baseDir,
                std::string& resolved, bool keepFragment) {
    const std::string trimmed = plat::Trim(linkIn);
    // Set before any work, so an early return leaves the trimmed link as the result.
    resolved = trimmed;
    try {
        std::string link = trimmed;
        const size_t hash = link.find('#');
        if (IsAbsoluteLink(link)) {
            // A "#" inside a script is part of its code and is kept; a "#" at position 0 is the
            // whole link, and cutting there would leave nothing.
            if (!keepFragment && !IsJavaScriptUrl(link) && hash != std::string::npos && hash > 0)
                resolved = link.substr(0, hash);
            return;
        }
        if (!keepFragment && hash != std::string::npos) link.erase(hash);
        if (link.compare(0, 2, "//") == 0) {
            resolved = (StartsText("https:", base) ? "https:" : "http:") + link;
            return;
        }
        std::string root, dir;
        bool fileOrFtp = false, isFile = false;
        if (StartsText("file:", base) || StartsText("ftp:", base)) {
            fileOrFtp = true;
            isFile = StartsText("file:", base);
            dir = baseDir;
            if (isFile && !StartsText("file:", dir))
                dir = "file:///" + plat::StringReplaceAll(dir, "\\", "/");
            root = base;
            if (root.empty() || root.back() != '/') root += '/';
            const char* neverSplit = isFile ? "file:/" : "ftp:/";
            if (!plat::SameText(root, neverSplit) && StartsText(root, dir)) {
                dir.erase(0, root.size() - 1);
                root.pop_back();
                if (dir.empty()) dir = "/";
            } else {
                root.clear();
            }
            size_t schemeLen = SchemePartLength(dir, isFile);
            size_t last = dir.rfind('/');
            if (last != std::string::npos && last + 1 > schemeLen) dir.erase(last + 1);
        } else {
            root = base;
            dir = baseDir.empty() ? std::string("/") : std::string(baseDir);
        }
        if (!link.empty() && link[0] == '/' && fileOrFtp && SchemePartLength(dir, isFile) > 1)
            return;  // root not split off: a root-relative link cannot be placed
        ApplyRelativePath(link, dir);
        resolved = root + dir + link;
    } catch (...) {
        resolved = trimmed;
    }
}

// Cuts the query, a ";$" part and the fragment, sets the scheme aside, finds the folder in what is
// left and puts the scheme back.
void UrlDirectory(std::string_view url, bool treatAsDir, std::string& dir) {
    dir.clear();
    try {
        std::string w(url.substr(0, std::min(url.find('?'), url.size())));
        size_t sid = w.find(";$");
        size_t eq = w.rfind('=');
        // Cut only when a "=" comes later in the path: "h/a;$s=1" is treated as "h/a".
        if (sid != std::string::npos && eq != std::string::npos && sid < eq) w.erase(sid);
        size_t hash = w.find('#');
        if (hash != std::string::npos) w.erase(hash);
        std::string scheme;
        bool hasScheme = false;
        size_t sep = w.find("://");
        if (sep != std::string::npos) {
            scheme = w.substr(0, sep);
            w.erase(0, sep + 3);
            hasScheme = true;
        }
        std::string folder;
        size_t last = w.rfind('/');
        if (last == std::string::npos) {
            folder = w + "/";
        } else if (last + 1 == w.size()) {
            folder = w;
        } else {
            // A last segment with an extension counts as a file, so "h/a/x.htm" gives "h/a/"
            // whatever treatAsDir says. Without one the flag decides: "h/a/b" gives "h/a/b/" when
            // set and "h/a/" when not.
            std::string segment = plat::Trim(std::string_view(w).substr(last + 1));
            if (!plat::ExtractFileExt(segment).empty())
                folder = w.substr(0, last + 1);
            else
                folder = treatAsDir ? w + "/" : w.substr(0, last + 1);
        }
        dir = hasScheme ? scheme + "://" + folder : folder;
    } catch (...) {
        dir.clear();
    }
}

std::string JsLinksFilePath(const std::string& appFolder) {
    return plat::AppPath(appFolder, "Lists\\jslinks.lls");
}

bool IsJavaScriptUrl(std::string_view link) { return StartsText("javascript:", link); }

std::vector<TJsLinkRule> LoadJsLinkRules(const std::string& rulesFile) {
    std::vector<TJsLinkRule> rules;
    if (rulesFile.empty() || !plat::FileExists(rulesFile)) return rules;
    try {
        plat::TStringList lines;
        lines.LoadFromFile(rulesFile);
        for (int i = 1; i < lines.Count(); ++i) {
            std::string rest = plat::Trim(lines[i]), head;
            if (rest.find(',') == std::string::npos) continue;
            // SplitAt moves the part before the comma into head and leaves the remainder in rest:
            // "openWin, 2" gives the function "openWin" and argument 2.
            SplitAt(",", rest, true, head);
            TJsLinkRule r;
            r.Function = plat::Trim(head);
            std::string num = plat::Trim(rest);
            // At most nine digits, so the value fits an int and stoi cannot overflow.
            if (r.Function.empty() || !AllDigits(num) || num.size() > 9) continue;
            r.Argument = std::stoi(num);
            if (r.Argument < 1) continue;
            rules.push_back(std::move(r));
        }
    } catch (...) {
        rules.clear();  // an unreadable file is the same as no rules
    }
    return rules;
}

namespace {

// Tells ExtractJsUrl how to go on: Skipped tries the next rule, Decided takes url as final even
// when it is empty, and RanOut drops the remaining rules and uses the fallback.
enum class RuleOutcome { Skipped, Decided, RanOut };

RuleOutcome ApplyRule(const std::string& script, const std::string& lowerScript, const TJsLinkRule& rule,
                      std::string& url) {
    // The name is looked for without regard to case, but the argument list is taken from script,
    // so the URL keeps its own case.
    if (lowerScript.find(plat::LowerCase(rule.Function)) == std::string::npos) return RuleOutcome::Skipped;
    std::string list;
    int pos = 0;
    ExtractBetween(script, rule.Function + "(", ")", list, false, false, pos);
    if (list.empty()) return RuleOutcome::Skipped;
    if (rule.Argument == 1) {
        if (plat::Trim(list).empty()) return RuleOutcome::RanOut;
        ExtractQuoted(list, url);
        return RuleOutcome::Decided;
    }
    // Each pass removes one argument with its comma. For argument 2 of "'a,b', 'p.htm'" a single
    // pass leaves " 'p.htm'"; quoted text is taken out whole because it may contain commas.
    for (int k = 1; k < rule.Argument; ++k) {
        TrimLeftCtl(list);
        if (list.empty()) return RuleOutcome::RanOut;
        if (list[0] == '"' || list[0] == '\'') {
            std::string skipped;
            ExtractQuoted(list, skipped);
            TrimLeftCtl(list);
            if (list.empty()) return RuleOutcome::RanOut;
            if (list[0] != ',') return RuleOutcome::Decided;  // empty result
            list.erase(0, 1);
        } else {
            size_t comma = list.find(',');
            if (comma == std::string::npos) return RuleOutcome::Decided;
            list.erase(0, comma + 1);
        }
    }
    if (plat::Trim(list).empty()) return RuleOutcome::Decided;
    ExtractQuoted(list, url);
    return RuleOutcome::Decided;
}

// Used when no rule decided. A window.open call settles the result even if its argument is empty;
// only without one is a quoted http or https URL searched for.
std::string FallbackJsUrl(const std::string& script, const std::string& lowerScript) {
    std::string url;
    size_t wo = lowerScript.find("window.open(");
    if (wo != std::string::npos) {
        // 12 is the length of "window.open(". Positions found in lowerScript are applied to
        // script, so lower-casing must not change the length.
        std::string after = script.substr(wo + 12);
        // Blanks before the first argument are skipped, so "window.open( 'p.htm')" gives "p.htm".
        TrimLeftCtl(after);
        if (plat::Trim(after).empty()) return url;
        if (after[0] == '"' || after[0] == '\'') {
            ExtractQuoted(after, url);
        } else if (size_t c = after.find(','); c != std::string::npos) {
            url = after.substr(0, c);
        } else if (size_t p = after.find(')'); p != std::string::npos) {
            url = after.substr(0, p);
        }
        return url;
    }
    static constexpr const char* kPatterns[] = {"\"http://", "'http://", "\"https://", "'https://"};
    // The order of the patterns decides, not the place in the script: a double-quoted http URL
    // wins over an https one that stands earlier.
    for (const char* pat : kPatterns) {
        size_t p = lowerScript.find(pat);
        if (p != std::string::npos) {
            std::string rest = script.substr(p);
            ExtractQuoted(rest, url);
            return url;
        }
    }
    return url;
}

}  // namespace

std::string ExtractJsUrl(std::string_view link, const std::vector<TJsLinkRule>& rules) {
    std::string url;
    try {
        if (!IsJavaScriptUrl(link)) return url;
        // 11 is the length of "javascript:", which the test above has confirmed.
        const std::string script(link.substr(11));
        const std::string lowerScript = plat::LowerCase(script);
        for (const TJsLinkRule& rule : rules) {
            RuleOutcome o = ApplyRule(script, lowerScript, rule, url);
            if (o == RuleOutcome::Decided) return url;
            if (o == RuleOutcome::RanOut) break;
            url.clear();
        }
        url.clear();
        return FallbackJsUrl(script, lowerScript);
    } catch (...) {
        return {};
    }
}

void ExtractJsUrl(std::string_view link, const std::string& rulesFile, std::string& url) {
    url.clear();
    // Tested here as well, so that the rules file is not read for ordinary links.
    if (!IsJavaScriptUrl(link)) return;
    url = ExtractJsUrl(link, LoadJsLinkRules(rulesFile));
}

namespace {

// The parts of an http or https URL that the scope test compares: scheme and host (case-blind),
// the port with the scheme's default dropped, and the rest from the first "/", "?", "#" or "<|".
struct TScopeParts {
    std::string_view schemeHost, port, rest;
};

bool SplitForScope(std::string_view url, TScopeParts& p) {
    size_t start;
    std::string_view defPort;
    if (StartsText("http://", url)) {
        start = 7;
        defPort = "80";
    } else if (StartsText("https://", url)) {
        start = 8;
        defPort = "443";
    } else {
        return false;
    }
    size_t end = start;
    while (end < url.size()) {
        const char c = url[end];
        if (c == '/' || c == '?' || c == '#' || (c == '<' && end + 1 < url.size() && url[end + 1] == '|')) break;
        ++end;
    }
    std::string_view authority = url.substr(start, end - start);
    const size_t bracket = authority.rfind(']');
    const size_t colon = authority.rfind(':');
    size_t hostEnd = end;
    p.port = {};
    if (colon != std::string_view::npos && (bracket == std::string_view::npos || colon > bracket)) {
        std::string_view port = authority.substr(colon + 1);
        bool digits = true;
        for (char c : port) digits = digits && c >= '0' && c <= '9';
        if (!digits) return false;
        while (port.size() > 1 && port[0] == '0') port.remove_prefix(1);
        if (port != defPort && !port.empty()) p.port = port;
        hostEnd = start + colon;
    }
    p.schemeHost = url.substr(0, hostEnd);
    p.rest = url.substr(end);
    return true;
}

}  // namespace

bool UrlInScope(std::string_view url, std::string_view prefix) {
    if (prefix.empty()) return false;
    TScopeParts u, pre;
    if (SplitForScope(prefix, pre)) {
        // "http://h:80/x" lies on "http://h"; "http://h2" and "http://h.evil.example" do not.
        if (!SplitForScope(url, u) || !plat::SameText(u.schemeHost, pre.schemeHost) || u.port != pre.port)
            return false;
        url = u.rest;
        prefix = pre.rest;
        if (prefix.empty()) return true;  // the rest of url begins at a boundary
    }
    if (!StartsText(prefix, url)) return false;
    if (prefix.back() == '/' || url.size() == prefix.size()) return true;
    char next = url[prefix.size()];
    if (next == '/' || next == '?' || next == '#') return true;
    return next == '<' && prefix.size() + 1 < url.size() && url[prefix.size() + 1] == '|';
}

bool HasOwnScheme(std::string_view link) {
    size_t i = 0;
    while (i < link.size()) {
        const char c = link[i];
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (c == ':') return i >= 2;
        if (!(letter || (i > 0 && ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.')))) return false;
        ++i;
    }
    return false;
}

}  // namespace prowl
