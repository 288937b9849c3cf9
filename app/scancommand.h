// The rules of the Start command and of the scan summary that need no window: the start URL's
// check, the timing texts and the texts of the "Scan Complete" dialog.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace prowl {

// The error box's text for a start URL the Start command refuses (already trimmed), "" when
// the URL may be scanned: it must begin with "http:" or "https:" in any letter case.
std::string StartUrlError(const std::string& url);

// The start-URL box's items after a scan of url: url is added, in the box's sorted place
// (ASCII case-insensitive), unless an item equals it ignoring letter case. True when added.
bool AddStartUrl(std::vector<std::string>& items, const std::string& url);
// Writes the items to "Lists/starturls.txt" under appFolder; a failure is ignored.
void SaveStartUrls(const std::string& appFolder, const std::vector<std::string>& items) noexcept;

// Elapsed seconds as whole milliseconds (truncated; a negative value counts as 0).
int64_t ScanMilliseconds(double seconds);
// "hh:mm:ss.mmm": hours, minutes and seconds with at least two digits, the milliseconds with
// three ("00:01:05.007" for 65007, "01:02:03.250" for 3723250); more hours take more digits.
std::string ScanTimeText(int64_t ms);

// The five statistics of the summary dialog.
struct TScanSummaryTexts {
    std::string pcrawled, lfound, efound, ttime, atime;
};
// seconds: the stopwatch's elapsed time; errorsText: the window's error count text as shown.
TScanSummaryTexts ScanSummaryTexts(double seconds, int pagesDone, int linksFound, const std::string& errorsText);

}  // namespace prowl
