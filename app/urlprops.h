// What the "URL Properties" dialog shows for one row: its fields, the URL's parts, download
// times at seven line speeds, and the pages that link to it and that it links to.
#pragma once
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "app/resultlist.h"

namespace prowl {

class Tdb;

// Help contexts of the dialog and its pages.
enum UrlPropsHelp { hcUrlProps = 300, hcUrlPropsGeneral = 301, hcUrlPropsDownload = 302, hcUrlPropsLinks = 303 };

struct TUrlPropsData {
    std::string url, description, status, contentType, size, lastModified;
    std::string incomingCount, outgoingCount, protocol, linkType;
    std::string host, path, fileName;          // from Tdb::SplitUrlParts
    std::vector<std::string> incomingUrls;     // the row's referring pages
    std::vector<std::string> outgoingUrls;     // rows of the result list that this URL refers to
};

// Collects the dialog's data for row (of the result list or of the folder list); the outgoing
// links always come from results. db may be null: the URL parts then stay empty.
TUrlPropsData GatherUrlProps(const ResultItem& row, const TResultList& results, Tdb* db);

struct TLineSpeed {
    const char* caption;
    int bitsPerSecond;
    const char* field;
};
inline constexpr std::array<TLineSpeed, 7> kLineSpeeds = {{
    {"14.4 Kbps:", 14400, "dt144edit"},
    {"28.8 Kbps:", 28800, "dt288Edit"},
    {"33.6 Kbps:", 33600, "dt336Edit"},
    {"56.6 Kbps:", 56600, "dt566Edit"},
    {"ISDN 64 Kbps:", 64000, "dt64Edit"},
    {"ISDN 128 Kbps:", 128000, "dt128Edit"},
    {"T1 1.544 Mbps:", 1544000, "dt1544Edit"},
}};

// A time in seconds as the dialog writes it: "4.0 seconds", "1.0 second",
// "1 Hour, 6 Minutes, 40.0 seconds".
std::string DownloadTimeText(double seconds);
// The seven download times of a size text, in the order of kLineSpeeds; all "Unknown" for a
// size that is "Unknown", 0, negative or no integer. Sizes are 64-bit.
std::array<std::string, 7> DownloadTimes(std::string_view size);

// Whether a URL that came from a crawled page may be handed to the desktop's opener: only
// http, https, ftp and mailto.
bool MayOpenCrawledUrl(std::string_view url);
inline constexpr const char* kUrlNotOpened = "Only http, https, ftp and mailto URLs can be opened: ";

}  // namespace prowl
