#include "orphans/lfscrawlerdm.h"

#include <exception>
#include <functional>
#include <stdexcept>

#include "crawl/parseutils.h"
#include "platform/errors.h"
#include "platform/strings.h"
#include "platform/url.h"

namespace prowl {

using plat::LowerCase;
using plat::StartsText;
using plat::Trim;

namespace {

using plat::ExceptionText;
using plat::Quietly;

// The text of the error being handled, on one line.
std::string CurrentErrorText() {
    return Trim(plat::StringReplaceAll(ExceptionText(std::current_exception()), "\r\n", " "));
}

// A file's location below the root written as the path of a web address: the characters that
// would end or change the path ("%", "#", "?", "\") are escaped, so the link resolution works
// on the real folders and the mapping's decoding gives the name back.
std::string EscapeForAddress(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (char c : s) {
        switch (c) {
            case '%': out += "%25"; break;
            case '#': out += "%23"; break;
            case '?': out += "%3F"; break;
            case '\\': out += "%5C"; break;
            default: out += c;
        }
    }
    return out;
}

// Host and port of an authority; false when the port is not a number.
bool SplitAuthority(std::string_view auth, std::string& host, std::string& port) {
    const size_t colon = auth.rfind(':');
    const size_t bracket = auth.rfind(']');
    if (colon != std::string_view::npos && (bracket == std::string_view::npos || colon > bracket)) {
        host = std::string(auth.substr(0, colon));
        port = std::string(auth.substr(colon + 1));
        int n = 0;
        if (!port.empty() && !plat::TryStrToInt(port, n)) return false;
    } else {
        host = std::string(auth);
        port.clear();
    }
    return true;
}

// The comparable form of a link or of the site's base: normalised, then percent-decoded.
std::string MappingKey(std::string_view url) { return PercentDecode(NormalizeSiteUrl(url)); }

}  // namespace

bool FileTypeCounts(std::string_view ext, const plat::TStringList& fileTypes, bool allTypes, bool excludeTypes) {
    if (excludeTypes) return fileTypes.IndexOf(ext) < 0;
    if (allTypes) return true;
    return fileTypes.IndexOf(ext) >= 0;
}

void ExcludeSubfolders(plat::TStringList& subfolders, const plat::TStringList& excluded, char sep) {
    const auto key = [sep](std::string_view s) {
        std::string k = LowerCase(Trim(s));
        if (k.empty() || k.back() != sep) k += sep;
        return k;
    };
    for (int e = 0; e < excluded.Count(); ++e) {
        if (Trim(excluded[e]).empty()) continue;
        const std::string ek = key(excluded[e]);
        for (int i = subfolders.Count() - 1; i >= 0; --i)
            if (key(subfolders[i]).compare(0, ek.size(), ek) == 0) subfolders.Delete(i);
    }
}

std::string NormalizeSiteUrl(std::string_view url) {
    const size_t p = url.find("://");
    if (p == std::string_view::npos) return std::string(url);
    const std::string scheme = LowerCase(url.substr(0, p));
    if (scheme != "http" && scheme != "https") return std::string(url);
    const size_t a = p + 3;
    const size_t e = std::min(url.find_first_of("/?#", a), url.size());
    const std::string_view auth = url.substr(a, e - a);
    std::string host, port;
    if (auth.empty() || auth.find('@') != std::string_view::npos || !SplitAuthority(auth, host, port))
        return std::string(url);
    if (!port.empty()) {
        const int n = plat::StrToIntDef(port, -1);
        port = n == plat::DefaultPortOf(scheme) ? std::string() : ":" + plat::IntToStr(n);
    }
    return scheme + "://" + LowerCase(host) + port + std::string(url.substr(e));
}

bool SplitFtpUrl(std::string_view url, std::string& host, int& port, std::string& path) {
    const size_t p = url.find("://");
    if (p == std::string_view::npos) return false;
    const size_t a = p + 3;
    const size_t e = std::min(url.find('/', a), url.size());
    std::string h, portText;
    if (!SplitAuthority(url.substr(a, e - a), h, portText) || h.empty()) return false;
    host = h;
    port = portText.empty() ? 21 : plat::StrToInt(portText);
    path = e < url.size() ? std::string(url.substr(e)) : "/";
    return true;
}

TLFSCrawlerDM::TLFSCrawlerDM() : extractor_(Settings, *this, TExtractorPolicy{false, false, false}) {
    // Every page is read in full: no level limit, no query links skipped, no bookmarks.
    Settings.Level = 0;
    Settings.LevelCount = 1;
    ickXMLp1.SetFlushOnEOL(false);
    ickXMLp1.SetPreserveWhiteSpace(true);
    extractor_.BindFull(ickXMLp1);
    ickFTP1.OnDirList = [this](const std::string& name, bool isDir, int64_t size, const std::string& date,
                               const std::string& time) { ickFTP1DirList(name, isDir, size, date, time); };
    ickFTP1.OnTransfer = [this](int64_t, std::string_view text) { ickFTP1Transfer(text); };
}

TLFSCrawlerDM::~TLFSCrawlerDM() {
    ickXMLp1.OnBeginElement = nullptr;
    ickXMLp1.OnEmptyElement = nullptr;
    ickXMLp1.OnEndElement = nullptr;
    ickXMLp1.OnText = nullptr;
    Quietly([this] { ickXMLp1.Flush(true); });
    ickFTP1.OnDirList = nullptr;
    ickFTP1.OnTransfer = nullptr;
    Quietly([this] { ickFTP1.SetAction(plat::ickftpLogoff); });
}

void TLFSCrawlerDM::LogLine(const std::string& text) {
    if (Logging) LogLines.Add(text);
}

std::string TLFSCrawlerDM::PageAddress(const std::string& location) const {
    const int pos = plat::PosText(FileRoot, location);
    if (FileRoot.empty() || pos < 1) return location;
    const size_t at = static_cast<size_t>(pos - 1);
    return location.substr(0, at) + NormalizeSiteUrl(SiteBaseUrl) +
           EscapeForAddress(std::string_view(location).substr(at + FileRoot.size()));
}

void TLFSCrawlerDM::StartPage(const std::string& location) {
    extractor_.ResetPage(PageAddress(location));
    if (DebugTrace) LogLine("\tBaseURI - " + extractor_.BaseUrl);
}

void TLFSCrawlerDM::ParsePage(std::string text) {
    text = plat::StringReplaceAll(plat::StringReplaceAll(Trim(text), "<![", "   "), "]>", "  ");
    ickXMLp1.Flush(true);
    ickXMLp1.Input(text);
    ickXMLp1.Flush(true);
}

void TLFSCrawlerDM::PrepareFtp(const std::string& url, std::string& path) {
    Quietly([this] { ickFTP1.SetAction(plat::ickftpIdle); });
    Quietly([this] { ickFTP1.SetAction(plat::ickftpLogoff); });
    std::string host;
    int port = 21;
    if (!SplitFtpUrl(url, host, port, path)) throw std::runtime_error("Invalid FTP address: " + url);
    ickFTP1.RemoteHost = host;
    ickFTP1.RemotePort = port;
    ickFTP1.LocalFile.clear();
    if (ProxyServer.empty()) {
        ickFTP1.ProxyServer.clear();
        ickFTP1.ProxyUser.clear();
        ickFTP1.ProxyPassword.clear();
    } else {
        ickFTP1.ProxyServer = ProxyServer;
        ickFTP1.ProxyUser = ProxyUser;
        ickFTP1.ProxyPassword = ProxyPassword;
    }
    ickFTP1.User = FtpUser;
    ickFTP1.Password = FtpPassword;
    ickFTP1.Passive = FtpPassive;
    ickFTP1.Timeout = Timeout;
}

bool TLFSCrawlerDM::RunFtp(const std::string& url, const std::string& failurePrefix, std::string& errorText,
                          const std::function<void(const std::string& path)>& act) {
    bool ok = false;
    try {
        std::string path;
        PrepareFtp(url, path);
        act(path);
        ok = true;
    } catch (...) {
        errorText = CurrentErrorText();
        LogLines.Add(failurePrefix + url + "\r\n" + errorText);
    }
    Quietly([this] { ickFTP1.SetAction(plat::ickftpLogoff); });
    return ok;
}

bool TLFSCrawlerDM::ListFtpFolder(const std::string& folderUrl, std::string& errorText) {
    errorText.clear();
    return RunFtp(folderUrl, "** Error Listing Folder: ", errorText, [this](const std::string& path) {
        ickFTP1.SetAction(plat::ickftpLogon);
        ickFTP1.RemotePath = path;
        ickFTP1.RemoteFile = "./*";
        ickFTP1.SetAction(plat::ickftpListDirectoryLong);
    });
}

bool TLFSCrawlerDM::LoadLocalPage(const std::string& pagePath, std::string& errorText) {
    errorText.clear();
    StartPage(pagePath);
    try {
        std::string text;
        if (!LoadFileToString(pagePath, text)) throw std::runtime_error("Error Loading File");
        PageBuffer = text;
        ParsePage(std::move(text));
        return true;
    } catch (...) {
        errorText = CurrentErrorText();
        LogLine("** Error Crawling: " + pagePath + "\r\n" + errorText);
        return false;
    }
}

bool TLFSCrawlerDM::DownloadFtpPage(const std::string& pageUrl, std::string& errorText) {
    errorText.clear();
    StartPage(pageUrl);
    const bool ok = RunFtp(pageUrl, "** Error Crawling: ", errorText, [this](const std::string& path) {
        ickFTP1.RemoteFile = path;
        PageBuffer.clear();
        ickFTP1.SetAction(plat::ickftpDownload);
    });
    if (!ok) return false;
    try {
        // NUL bytes are dropped as they are when a local page is read, so both read alike.
        std::string text = PageBuffer;
        std::erase(text, '\0');
        ParsePage(std::move(text));
    } catch (...) {
        errorText = CurrentErrorText();
        return false;
    }
    return true;
}

void TLFSCrawlerDM::ickFTP1DirList(const std::string& fileName, bool isDir, int64_t fileSize,
                                   const std::string& fileDate, const std::string& fileTime) {
    if (fileName == "." || fileName == "..") return;
    if (isDir) {
        SubfolderUrls.Add(FileRoot + fileName + "/");
        return;
    }
    const size_t dot = fileName.rfind('.');
    const std::string ext = dot == std::string::npos ? std::string() : LowerCase(fileName.substr(dot));
    FileLines.Add(FileRoot + fileName + std::string(kDetailSep) +
                  plat::CommaTextOf({ext, plat::IntToStr(fileSize), fileDate + " " + fileTime}));
}

void TLFSCrawlerDM::ickFTP1Transfer(std::string_view text) { PageBuffer.append(text); }

void TLFSCrawlerDM::MapLinkToFile(const std::string& link) {
    try {
        if (link.empty()) return;
        if (DebugTrace) LogLines.Add("\t\t" + link);
        // The marker stays with the mapped name; the query names no file and is cut off.
        const size_t m = link.find("<|");
        std::string url = link.substr(0, m);
        const std::string marker = m == std::string::npos ? std::string() : link.substr(m);
        url.erase(std::min(url.find('?'), url.size()));

        std::string name;
        const std::string base = MappingKey(SiteBaseUrl);
        const std::string key = MappingKey(url);
        if (!base.empty() && StartsText(base, key)) {
            // A decoded "<|" must not pass for a marker.
            name = FileRoot + plat::StringReplaceAll(std::string_view(key).substr(base.size()), "<|", "%3C|");
        } else if (StartsText("http://", url) || StartsText("https://", url) || IsFtp) {
            return;
        } else if (!FileRoot.empty() && StartsText(FileRoot, url)) {
            name = url;
        } else {
            return;
        }
        name += marker;
        if (DebugTrace) LogLines.Add("\t\t\t" + name);

        const std::string ext = plat::ExtractFileExt(std::string_view(name).substr(0, name.find("<|")));
        if (!FileTypeCounts(ext, FileTypes, AllFileTypes, ExcludeFileTypes)) return;
        FoundLinks.AddUnique(std::move(name));
    } catch (...) {
        // the link being mapped is dropped
    }
}

void TLFSCrawlerDM::AddValidationLink(const std::string& link) {
    if (!link.empty()) MapLinkToFile(link);
}

void TLFSCrawlerDM::AddExcludedLink(const std::string& link) {
    if (!link.empty()) MapLinkToFile(link);
}

void TLFSCrawlerDM::AddCrawlLink(const std::string& link) {
    if (!link.empty()) MapLinkToFile(link);
}

void TLFSCrawlerDM::TraceRawLink(const std::string& raw) {
    if (DebugTrace) LogLines.Add("\t" + raw);
}

}  // namespace prowl
