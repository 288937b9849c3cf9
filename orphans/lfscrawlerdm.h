// The worker of one orphan-analysis job: its FTP client and markup parser, the listing of one
// FTP folder, the reading of one page (local file or FTP download) and the mapping of the
// page's links back to files of the site. Made, used and freed on the job's own thread.
#pragma once
#include <functional>
#include <string>
#include <string_view>

#include "crawl/ickxmlp.h"
#include "crawl/linkextract.h"
#include "platform/ftpclient.h"
#include "platform/stringlist.h"

namespace prowl {

// Separator between a file's location and its details in a listing line.
inline constexpr std::string_view kDetailSep = "<||>";

// The type filter: in exclude mode a file counts unless its extension is listed; otherwise
// every file counts with allTypes, else only the listed extensions (ASCII case-insensitive;
// a file without extension has the empty one).
bool FileTypeCounts(std::string_view ext, const plat::TStringList& fileTypes, bool allTypes, bool excludeTypes);
// Removes from subfolders every entry that lies in one of the excluded folders. Both sides are
// compared trimmed, lower-cased and ended with sep ("/" for local paths; "\" for FTP URLs, so
// an excluded FTP entry must end with "/" to match).
void ExcludeSubfolders(plat::TStringList& subfolders, const plat::TStringList& excluded, char sep);
// An http or https URL with its scheme and host lower-cased and the scheme's default port
// dropped; any other text comes back unchanged.
std::string NormalizeSiteUrl(std::string_view url);
// Host, port and path of an "ftp://host:port/path" URL; the path is taken as it stands, so a
// "#" or "?" of a listed name stays part of it. False when there is no host.
bool SplitFtpUrl(std::string_view url, std::string& host, int& port, std::string& path);

class TLFSCrawlerDM : private TLinkSink {
public:
    TLFSCrawlerDM();    // every file type counts, no exclusion, not FTP, logging and trace off
    ~TLFSCrawlerDM() override;
    TLFSCrawlerDM(const TLFSCrawlerDM&) = delete;
    TLFSCrawlerDM& operator=(const TLFSCrawlerDM&) = delete;

    // Parameters, copied in by the job.
    std::string FileRoot;      // local folder ending with "/", or FTP URL ending with "/"
    std::string SiteBaseUrl;   // web address of FileRoot, ending with "/"
    bool IsFtp = false;
    std::string FtpUser, FtpPassword;
    bool FtpPassive = false;
    std::string ProxyServer, ProxyUser, ProxyPassword;
    int Timeout = 60;
    plat::TStringList FileTypes;
    bool AllFileTypes = true;
    bool ExcludeFileTypes = false;
    bool Logging = false;
    bool DebugTrace = false;
    // ExcludedExts, WebPageExts, TreatAsDir and JsLinksFile of the extractor.
    TExtractorSettings Settings;

    // Per page / per folder state and results.
    std::string BaseUrl() const { return extractor_.BaseUrl; }
    std::string PageBuffer;
    plat::TStringList SubfolderUrls;
    plat::TStringList FileLines;
    plat::TStringList FoundLinks;
    plat::TStringList LogLines;

    // Lists one FTP folder (URL ending with "/") into SubfolderUrls and FileLines. On a failure
    // the entries received before it stay, errorText holds the client's text and a line is logged.
    bool ListFtpFolder(const std::string& folderUrl, std::string& errorText);
    // Reads one local page and runs it through the parser and the mapping.
    bool LoadLocalPage(const std::string& pagePath, std::string& errorText);
    // Downloads one page into PageBuffer, then parses it as a whole. A failure is logged.
    bool DownloadFtpPage(const std::string& pageUrl, std::string& errorText);

    // Maps one link to a file of the set and files it in FoundLinks; swallows every failure.
    void MapLinkToFile(const std::string& link);
    // Adds a line to LogLines when Logging is on.
    void LogLine(const std::string& text);

    // Events of the FTP client.
    void ickFTP1DirList(const std::string& fileName, bool isDir, int64_t fileSize, const std::string& fileDate,
                        const std::string& fileTime);
    void ickFTP1Transfer(std::string_view text);

private:
    // The extractor's sinks: everything it keeps goes to the mapping; other schemes and
    // bookmarks are dropped.
    void AddValidationLink(const std::string& link) override;
    void AddExcludedLink(const std::string& link) override;
    void AddOtherSchemeLink(const std::string&) override {}
    void AddBookmarkLink(const std::string&) override {}
    void AddCrawlLink(const std::string& link) override;
    void TraceRawLink(const std::string& raw) override;

    // The page's web address from its location below FileRoot.
    std::string PageAddress(const std::string& location) const;
    void StartPage(const std::string& location);
    void ParsePage(std::string text);
    void PrepareFtp(const std::string& url, std::string& path);
    // Sets the client up for url, runs act with the url's path, logs a failure (failurePrefix,
    // the url, CR LF and the client's text) and logs off in any case.
    bool RunFtp(const std::string& url, const std::string& failurePrefix, std::string& errorText,
                const std::function<void(const std::string& path)>& act);

    TLinkExtractor extractor_;
    TickXMLp ickXMLp1;
    plat::TickFTP ickFTP1;
    std::string listFolder_;   // the folder URL being listed
};

}  // namespace prowl
