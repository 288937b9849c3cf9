#include "app/urlprops.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

#include "crawl/webdm.h"
#include "platform/strings.h"

namespace prowl {

TUrlPropsData GatherUrlProps(const ResultItem& row, const TResultList& results, Tdb* db) {
    TUrlPropsData d;
    d.url = row.Caption;
    d.description = row.SubItem(siDescription);
    d.status = row.SubItem(siStatus);
    d.contentType = row.SubItem(siContentType);
    d.size = row.SubItem(siSize);
    d.lastModified = row.SubItem(siLastModified);
    d.incomingCount = row.SubItem(siLinksIn);
    d.outgoingCount = row.SubItem(siLinksOut);
    d.protocol = row.SubItem(siProtocol);
    d.linkType = row.SubItem(siKind);
    if (db) {
        try {
            db->SplitUrlParts(row.Caption, d.host, d.fileName, d.path);
        } catch (...) {
        }
    }
    for (size_t i = siFirstReferrer; i < row.SubItems.size(); ++i)
        d.incomingUrls.emplace_back(ReferrerUrl(row.SubItems[i]));
    for (int r : results.RowsReferredBy(row.Caption)) d.outgoingUrls.push_back(plat::Trim(results.Items(r).Caption));
    return d;
}

namespace {
// The pattern "0.0##": at least one and at most three decimals, a half rounded away from 0.
std::string Decimals(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.3f", std::round(v * 1000) / 1000);
    std::string s = buf;
    const size_t dot = s.find('.');
    if (dot == std::string::npos) return s;
    while (s.size() > dot + 2 && s.back() == '0') s.pop_back();
    return s;
}

std::string Seconds(double s) { return Decimals(s) + (s == 1.0 ? " second" : " seconds"); }
}  // namespace

std::string DownloadTimeText(double t) {
    if (!(t > 60)) return Seconds(t);
    int64_t m = static_cast<int64_t>(std::floor(t / 60));
    const double s = t - 60.0 * static_cast<double>(m);
    int64_t h = 0;
    if (m > 60) {
        h = m / 60;
        m %= 60;
    }
    std::string out;
    if (h > 0) out = plat::IntToStr(h) + (h == 1 ? " Hour, " : " Hours, ");
    out += plat::IntToStr(m) + (m == 1 ? " Minute, " : " Minutes, ");
    return out + Seconds(s);
}

std::array<std::string, 7> DownloadTimes(std::string_view size) {
    std::array<std::string, 7> out;
    const std::string trimmed = plat::Trim(size);
    int64_t n = 0;
    if (!plat::TryStrToInt64(trimmed, n)) n = 0;
    // A negative size (a bad header or an edited results file) has no download time either.
    if (plat::SameText(trimmed, "unknown") || n <= 0) {
        out.fill("Unknown");
        return out;
    }
    const double bits = static_cast<double>(n) * 8.0;   // no integer overflow
    for (size_t i = 0; i < kLineSpeeds.size(); ++i) out[i] = DownloadTimeText(bits / kLineSpeeds[i].bitsPerSecond);
    return out;
}

bool MayOpenCrawledUrl(std::string_view url) {
    const std::string_view u = plat::TrimView(url);
    for (std::string_view scheme : {"http:", "https:", "ftp:", "mailto:"})
        if (u.size() > scheme.size() && plat::SameText(u.substr(0, scheme.size()), scheme)) return true;
    return false;
}

}  // namespace prowl
