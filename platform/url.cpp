/*
 * Splits an absolute URL by cutting views of the input: the scheme, then the authority up to the
 * first "/", "?" or "#", then userinfo, host and port inside that, and last the fragment and path.
 * Nothing is percent-decoded. The parts gather in a local TUrlParts that is moved to the caller
 * only after the last check, so an early return cannot leave a half-filled result.
 */
#include "platform/url.h"

#include "platform/strings.h"

namespace plat {

int DefaultPortOf(std::string_view scheme) {
    if (SameText(scheme, "http")) return 80;
    if (SameText(scheme, "https")) return 443;
    if (SameText(scheme, "ftp")) return 21;
    return 0;
}

namespace {

bool IsAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool ValidScheme(std::string_view s) {
    if (s.empty() || !IsAlpha(s[0])) return false;
    for (char c : s)
        if (!IsAlpha(c) && !IsDigit(c) && c != '+' && c != '-' && c != '.') return false;
    return true;
}

// Bytes that can never stand in a host name: blanks, controls, DEL and URL delimiters.
bool BadHostByte(char c) {
    // Where char is signed, a byte of 0x80 or more would be negative and pass for a control byte
    // in the test below; unsigned, such bytes are accepted in a host.
    auto u = static_cast<unsigned char>(c);
    if (u <= 32 || u == 127) return true;
    switch (c) {
        case '<': case '>': case '"': case '\\': case '^': case '`': case '{': case '}':
        case '|': case '@': case '/': case '?': case '#':
            return true;
        default:
            return false;
    }
}

}  // namespace

bool ParseUrl(std::string_view url, TUrlParts& parts) {
    size_t colon = url.find(':');
    if (colon == std::string_view::npos) return false;
    std::string_view scheme = url.substr(0, colon);
    if (!ValidScheme(scheme)) return false;
    if (url.substr(colon + 1, 2) != "//") return false;
    std::string_view rest = url.substr(colon + 3);

    size_t authEnd = rest.find_first_of("/?#");
    std::string_view authority = rest.substr(0, authEnd);
    std::string_view tail = authEnd == std::string_view::npos ? std::string_view() : rest.substr(authEnd);

    TUrlParts p;
    p.Scheme = LowerCase(scheme);

    // userinfo ends at the last "@" of the authority (a password may hold "@" when unencoded).
    size_t at = authority.rfind('@');
    if (at != std::string_view::npos) {
        std::string_view userinfo = authority.substr(0, at);
        // The first ":" splits, so the password may hold more of them: "u:p:q@h" gives the user
        // "u" and the password "p:q".
        size_t uc = userinfo.find(':');
        if (uc == std::string_view::npos) {
            p.User = std::string(userinfo);
        } else {
            p.User = std::string(userinfo.substr(0, uc));
            p.Password = std::string(userinfo.substr(uc + 1));
        }
        authority = authority.substr(at + 1);
    }

    std::string_view host, port;
    if (!authority.empty() && authority[0] == '[') {
        size_t close = authority.find(']');
        if (close == std::string_view::npos || close == 1) return false;
        for (char c : authority.substr(1, close - 1))
            if (!(IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == ':' || c == '.'))
                return false;
        host = authority.substr(0, close + 1);
        std::string_view after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after[0] != ':') return false;
            port = after.substr(1);
        }
    } else {
        size_t pc = authority.find(':');
        host = authority.substr(0, pc);
        if (pc != std::string_view::npos) port = authority.substr(pc + 1);
        for (char c : host)
            if (BadHostByte(c) || c == ':' || c == '[' || c == ']') return false;
    }
    if (host.empty()) return false;
    p.Server = std::string(host);

    if (port.empty()) {
        // "host:" with nothing after the colon means the default port, as browsers read it.
        p.Port = DefaultPortOf(p.Scheme);
    } else {
        // Five digits keep v at 99999 or less, so the sum cannot overflow. "00080" is read as 80,
        // while "000080" is refused for its length.
        if (port.size() > 5) return false;
        int v = 0;
        for (char c : port) {
            if (!IsDigit(c)) return false;
            v = v * 10 + (c - '0');
        }
        if (v < 1 || v > 65535) return false;
        p.Port = v;
    }

    // The fragment is cut off first because a "?" after "#" belongs to it: "/a#b?c" gives the path
    // "/a" and the fragment "b?c".
    size_t hash = tail.find('#');
    if (hash != std::string_view::npos) {
        p.Fragment = std::string(tail.substr(hash + 1));
        tail = tail.substr(0, hash);
    }
    if (tail.empty())
        p.Path = "/";
    else if (tail[0] == '?')
        p.Path = "/" + std::string(tail);
    else
        p.Path = std::string(tail);

    parts = std::move(p);
    return true;
}

}  // namespace plat
