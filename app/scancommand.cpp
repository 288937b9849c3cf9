#include "app/scancommand.h"

#include <algorithm>
#include <cstdio>

#include "platform/apppaths.h"
#include "platform/stringlist.h"
#include "platform/strings.h"

namespace prowl {

std::string StartUrlError(const std::string& url) {
    if (url.empty()) return "Please enter or select a starting url.";
    if (plat::LowerCase(url.substr(0, 5)) != "http:" && plat::LowerCase(url.substr(0, 6)) != "https:")
        return "Starting Url: " + url + " must start with either http: or https:";
    return "";
}

bool AddStartUrl(std::vector<std::string>& items, const std::string& url) {
    for (const std::string& item : items)
        if (plat::SameText(item, url)) return false;
    auto at = std::upper_bound(items.begin(), items.end(), url,
                               [](const std::string& a, const std::string& b) { return plat::CompareText(a, b) < 0; });
    items.insert(at, url);
    return true;
}

void SaveStartUrls(const std::string& appFolder, const std::vector<std::string>& items) noexcept {
    try {
        plat::TStringList list;
        for (const std::string& item : items) list.Add(item);
        list.SaveToFile(plat::AppPath(appFolder, "Lists\\starturls.txt"));
    } catch (...) {
    }
}

int64_t ScanMilliseconds(double seconds) {
    if (!(seconds > 0)) return 0;
    return static_cast<int64_t>(seconds * 1000.0);
}

std::string ScanTimeText(int64_t ms) {
    if (ms < 0) ms = 0;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2lld:%.2lld:%.2lld.%.3lld", static_cast<long long>(ms / 3600000),
                  static_cast<long long>(ms % 3600000 / 60000), static_cast<long long>(ms % 60000 / 1000),
                  static_cast<long long>(ms % 1000));
    return buf;
}

TScanSummaryTexts ScanSummaryTexts(double seconds, int pagesDone, int linksFound, const std::string& errorsText) {
    TScanSummaryTexts t;
    t.pcrawled = "Pages Crawled: " + plat::IntToStr(pagesDone);
    t.lfound = "LinksFound: " + plat::IntToStr(linksFound);
    t.efound = errorsText;
    t.ttime = "Total Time: " + ScanTimeText(ScanMilliseconds(seconds));
    const double average = pagesDone > 0 ? seconds / pagesDone : 0;
    t.atime = "Average Time: " + ScanTimeText(ScanMilliseconds(average)) + " per page.";
    return t;
}

}  // namespace prowl
