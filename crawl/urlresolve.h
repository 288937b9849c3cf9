// URLs as text: making a link absolute, the folder URL of a URL, "javascript:" links and the
// page such a link opens (driven by the script link rules of jslinks.lls), and the scope test
// against a site root. Plain functions without shared state; safe on any thread.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace prowl {

// Makes link absolute. base is the site root ("http://host", "ftp://host" or a "file:" URL),
// baseDir the directory of the referring page. Falls back to the trimmed link.
void ResolveUrl(std::string_view link, std::string_view base, std::string_view baseDir,
                std::string& resolved, bool keepFragment);

// One folder up in a URL directory ("/a/b/" gives "/a/"); "/" stays "/".
void UrlDirUp(std::string& dir);

// Applies a relative reference to a URL directory: "/x" starts at "/", a leading "./" is
// dropped, each leading "../" climbs one folder (never above "/").
void ApplyRelativePath(std::string& rel, std::string& dir);

// The folder URL of url, ending with "/"; empty on failure.
void UrlDirectory(std::string_view url, bool treatAsDir, std::string& dir);

// True when link, lower-cased, begins with "javascript:" (no trimming).
bool IsJavaScriptUrl(std::string_view link);

// The path of the rules file under the program folder (Lists/jslinks.lls).
std::string JsLinksFilePath(const std::string& appFolder);

// One line of the rules file: a script function and the 1-based argument holding the URL.
struct TJsLinkRule {
    std::string Function;
    int Argument = 0;
};

// The rules of a jslinks.lls file (the first line is a heading); none when it is missing.
std::vector<TJsLinkRule> LoadJsLinkRules(const std::string& rulesFile);

// The URL a "javascript:" link opens, or empty.
void ExtractJsUrl(std::string_view link, const std::string& rulesFile, std::string& url);
// The same with rules already loaded (an extractor reads the file once per page).
std::string ExtractJsUrl(std::string_view link, const std::vector<TJsLinkRule>& rules);

// Scope test: url begins with prefix (ASCII case-insensitive) at a host or path boundary. When
// prefix does not end with "/", the next character of url must be the end, "/", "?", "#" or the
// "<|" of a category marker, so "http://h2/" and "http://h.evil.example/" are not under
// "http://h". For http and https the scheme and host are compared without regard to case and the
// scheme's default port counts as none ("http://h:80/x" lies under "http://h"). An empty prefix
// matches nothing.
bool UrlInScope(std::string_view url, std::string_view prefix);

// True when link begins with a URI scheme: a letter, then letters, digits, "+", "-" or ".", two
// characters at least, then ":" ("tel:", "data:", "irc:"; not "C:" nor "a/b:c").
bool HasOwnScheme(std::string_view link);

}  // namespace prowl
