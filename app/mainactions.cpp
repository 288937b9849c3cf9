#include "app/mainactions.h"

#include "platform/strings.h"
#include "platform/url.h"

namespace prowl {

std::string HelpFileFor(const std::string& programPath) {
    return plat::ExtractFilePath(programPath) + "prowlscan-help.html";
}

namespace {
// Percent-encodes what a file URL's path cannot hold literally.
std::string EncodePath(const std::string& path) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    // Unsigned, so that bytes from 0x80 up give a table index from 0 to 15 and not a negative one.
    // A blank, 0x20, becomes "%20".
    for (unsigned char c : path) {
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                     c == '/' || c == '-' || c == '_' || c == '.' || c == '~';
        if (plain) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}
}  // namespace

std::string FileUrl(const std::string& path) { return "file://" + EncodePath(path); }

std::string HelpUrl(const std::string& helpFile, int context) {
    // The anchor is added after the encoding, which would turn its '#' into "%23".
    return FileUrl(helpFile) + "#ctx-" + std::to_string(context);
}

bool IsRealWebAddress(const std::string& url) {
    plat::TUrlParts parts;
    if (!plat::ParseUrl(url, parts) || (parts.Scheme != "http" && parts.Scheme != "https")) return false;
    std::string host = plat::LowerCase(parts.Server);
    if (!host.empty() && host.back() == '.') host.pop_back();
    for (const char* reserved : {"example", "test", "invalid", "localhost", "example.com", "example.net",
                                 "example.org"}) {
        const std::string r = reserved;
        if (host == r || (host.size() > r.size() && host.compare(host.size() - r.size(), r.size(), r) == 0 &&
                          host[host.size() - r.size() - 1] == '.'))
            return false;
    }
    return !host.empty();
}

LogViewResult ShowHideLog(const std::string& currentLogFile, const std::string& appFolder,
                          const std::function<bool(const std::string&)>& open) {
    LogViewResult r;
    r.path = currentLogFile.empty() ? appFolder + "scan.log" : currentLogFile;
    if (!plat::FileExists(r.path)) {
        r.kind = LogViewResult::Missing;
        r.message = "The log file " + r.path + " has either not been created or has been removed.";
        return r;
    }
    bool started = false;
    try {
        // An empty callback counts as a failed start, as does one that throws.
        started = open && open(r.path);
    } catch (...) {
        started = false;
    }
    if (started) {
        r.kind = LogViewResult::Opened;
    } else {
        r.kind = LogViewResult::OpenFailed;
        r.message = "Unable to open " + r.path;
    }
    return r;
}

}  // namespace prowl
