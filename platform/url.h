// The one URL parser of both programs: the HTTP and FTP layers, the URL splitting of the
// data module and the link extractor all read a URL's parts through it.
#pragma once
#include <string>
#include <string_view>

namespace plat {

struct TUrlParts {
    std::string Scheme;     // lower case, without ":" ("http")
    std::string User, Password;
    std::string Server;     // host as written ("[::1]" kept with brackets)
    int Port = 0;           // explicit port, else the scheme's default (http 80, https 443, ftp 21)
    std::string Path;       // with its leading "/" and the query ("/a/b.htm?x=1"); "/" when none
    std::string Fragment;   // without "#"
};

// Default port of a scheme (compared without regard to case): http 80, https 443, ftp 21, else 0.
int DefaultPortOf(std::string_view scheme);

// Parses "scheme://[user[:password]@]host[:port][/path][?query][#fragment]".
// False for what cannot be parsed (no scheme, no "//", empty host, bad port, blanks or
// control bytes in the host); parts is then left unchanged.
bool ParseUrl(std::string_view url, TUrlParts& parts);

}  // namespace plat
