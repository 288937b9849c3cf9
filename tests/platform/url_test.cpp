#include <gtest/gtest.h>

#include "platform/url.h"

using namespace plat;

namespace {

struct UrlCase {
    const char* url;
    const char* scheme;
    const char* user;
    const char* password;
    const char* server;
    int port;
    const char* path;
    const char* fragment;
};

const UrlCase kGood[] = {
    {"http://h/a/b.htm", "http", "", "", "h", 80, "/a/b.htm", ""},
    {"HTTP://Host.Example/", "http", "", "", "Host.Example", 80, "/", ""},
    {"https://h", "https", "", "", "h", 443, "/", ""},
    {"https://h:443/x/", "https", "", "", "h", 443, "/x/", ""},
    {"http://h:8080/a/b.htm", "http", "", "", "h", 8080, "/a/b.htm", ""},
    {"ftp://h/pub/f.zip", "ftp", "", "", "h", 21, "/pub/f.zip", ""},
    {"ftp://h:2121", "ftp", "", "", "h", 2121, "/", ""},
    {"gopher://h/x", "gopher", "", "", "h", 0, "/x", ""},
    {"http://h:/p", "http", "", "", "h", 80, "/p", ""},
    {"http://h/a/b.htm?x=1&y=2", "http", "", "", "h", 80, "/a/b.htm?x=1&y=2", ""},
    {"http://h?x=1", "http", "", "", "h", 80, "/?x=1", ""},
    {"http://h/p?q=a/b#top", "http", "", "", "h", 80, "/p?q=a/b", "top"},
    {"http://h#frag", "http", "", "", "h", 80, "/", "frag"},
    {"http://h/a#b#c", "http", "", "", "h", 80, "/a", "b#c"},
    {"http://u@h/", "http", "u", "", "h", 80, "/", ""},
    {"http://u:p@h:81/x", "http", "u", "p", "h", 81, "/x", ""},
    {"ftp://u:p:q@h/", "ftp", "u", "p:q", "h", 21, "/", ""},
    {"http://u:p@x@h/", "http", "u", "p@x", "h", 80, "/", ""},
    {"http://[::1]/", "http", "", "", "[::1]", 80, "/", ""},
    {"http://[::1]:8080/a", "http", "", "", "[::1]", 8080, "/a", ""},
    {"https://u:p@[fe80::1]:9443/?q", "https", "u", "p", "[fe80::1]", 9443, "/?q", ""},
    {"http://127.0.0.1:65535/a b", "http", "", "", "127.0.0.1", 65535, "/a b", ""},
};

}  // namespace

TEST(ParseUrl, SplitsEveryPart) {
    for (const auto& c : kGood) {
        TUrlParts p;
        ASSERT_TRUE(ParseUrl(c.url, p)) << c.url;
        EXPECT_EQ(p.Scheme, c.scheme) << c.url;
        EXPECT_EQ(p.User, c.user) << c.url;
        EXPECT_EQ(p.Password, c.password) << c.url;
        EXPECT_EQ(p.Server, c.server) << c.url;
        EXPECT_EQ(p.Port, c.port) << c.url;
        EXPECT_EQ(p.Path, c.path) << c.url;
        EXPECT_EQ(p.Fragment, c.fragment) << c.url;
    }
}

TEST(ParseUrl, RejectsWhatItCannotParseAndKeepsTheOldParts) {
    const char* bad[] = {
        "",                       // nothing
        "h/a/b.htm",              // no scheme
        "//h/a",                  // scheme-relative
        "http:/x",                // no "//"
        "http:h",                 // no "//"
        "mailto:a@b.c",           // no authority
        "1http://h/",             // scheme must start with a letter
        "ht tp://h/",             // blank in the scheme
        "http://",                // empty host
        "http:///a",              // empty host
        "http://u:p@/a",          // empty host after userinfo
        "http://:80/",            // empty host before the port
        "http://h:0/",            // port 0
        "http://h:65536/",        // port above 65535
        "http://h:123456/",       // too many digits
        "http://h:8o/",           // letter in the port
        "http://h:-1/",           // sign in the port
        "http://h:80:81/",        // two ports
        "http://h :80/",          // blank in the host
        "http://h\x01/",          // control byte in the host
        "http://h<x>/",           // delimiter in the host
        "http://[::1/",           // unclosed bracket
        "http://[]/",             // empty bracket
        "http://[::1]x/",         // garbage after the bracket
        "http://[g::1]/",         // not a hex address
    };
    for (const char* u : bad) {
        TUrlParts p;
        p.Server = "kept";
        p.Port = 7;
        EXPECT_FALSE(ParseUrl(u, p)) << u;
        EXPECT_EQ(p.Server, "kept") << u;
        EXPECT_EQ(p.Port, 7) << u;
    }
}

TEST(ParseUrl, DefaultPorts) {
    EXPECT_EQ(DefaultPortOf("http"), 80);
    EXPECT_EQ(DefaultPortOf("HTTPS"), 443);
    EXPECT_EQ(DefaultPortOf("Ftp"), 21);
    EXPECT_EQ(DefaultPortOf("mailto"), 0);
}
