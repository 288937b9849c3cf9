#include "app/linkreport.h"

#include <cmath>
#include <exception>
#include <stdexcept>

#include "app/filetypes.h"
#include "crawl/parseutils.h"
#include "platform/errors.h"
#include "platform/thread.h"

namespace prowl {

namespace {

struct GroupingInfo {
    const char* heading;
    int leftOut;   // the sub-item whose column the tables leave out, -1 for none
};

GroupingInfo InfoOf(int grouping) {
    switch (grouping) {
        case lrgFileType: return {"File Type", -1};
        case lrgStatus: return {"Status", siStatus};
        case lrgProtocol: return {"Protocol", siProtocol};
        case lrgContentType: return {"Content-Type", siContentType};
        case lrgLastModified: return {"Last Modified", -1};
        default: return {"", -1};
    }
}

bool Grouped(int grouping) { return grouping >= lrgFileType && grouping <= lrgLastModified; }

// The day of a numeric key (> 0), else nullopt.
std::optional<int> DayOfKey(const std::string& key) {
    int day = 0;
    if (plat::TryStrToInt(key, day) && day > 0) return day;
    return std::nullopt;
}

std::string BlanksToNbsp(const std::string& text) { return plat::StringReplaceAll(text, " ", "&nbsp;"); }

void SortQuietly(TResultList& list, const DateParser& parseDate) {
    plat::Quietly([&] { SortResultList(list, parseDate); });
}

void AppendCell(std::string& out, const char* open, std::string_view value) {
    out += open;
    AppendHtmlEscaped(out, plat::TrimView(value));
    out += "</td>\r\n";
}

// The lines of one data row.
void AppendRow(std::string& out, const ResultItem& row, bool broken, int leftOut) {
    out += "  <tr>\r\n";
    const std::string_view url = plat::TrimView(row.Caption);
    if (broken) {
        out += "    <td scope=\"row\" class=\"qvtqla\" align=\"left\">";
        AppendHtmlEscaped(out, url);
        out += "<br><span class=\"qvtqincoming\">URL Linked to by:";
        for (size_t i = siFirstReferrer; i < row.SubItems.size(); ++i) {
            const std::string_view referrer = ReferrerUrl(row.SubItems[i]);
            if (referrer.empty()) continue;
            out += "<br>";
            AppendHtmlLink(out, referrer, referrer);
        }
        out += "</span></td>\r\n";
    } else {
        out += "    <td scope=\"row\" class=\"qvtqla\" align=\"left\">";
        AppendHtmlLink(out, url, url);
        out += "</td>\r\n";
    }
    out += "    <td class=\"qvtqla\" align=\"left\">";
    out += EncodeEntitiesHtml(plat::TrimView(row.SubItem(siDescription)));
    out += "</td>\r\n";
    for (int si : {siStatus, siProtocol, siContentType})
        if (si != leftOut) AppendCell(out, "    <td class=\"qvtqca\" align=\"center\">", row.SubItem(si));
    for (int si : {siSize, siLinksIn, siLinksOut}) AppendCell(out, "    <td class=\"qvtqra\" align=\"right\">", row.SubItem(si));
    AppendCell(out, "    <td class=\"qvtqla\" nowrap>", row.SubItem(siLastModified));
    out += "  </tr>\r\n";
}

std::vector<std::string> ColumnHeadings(int leftOut) {
    std::vector<std::string> h = {
        "    <th scope=\"col\" class=\"qvtqla\" align=\"left\" nowrap>URL</th>",
        "    <th scope=\"col\" class=\"qvtqla\" align=\"Left\" nowrap>Description</th>",
    };
    if (leftOut != siStatus) h.push_back("    <th scope=\"col\" class=\"qvtqca\" nowrap>Status</th>");
    if (leftOut != siProtocol) h.push_back("    <th scope=\"col\" class=\"qvtqca\" nowrap>Protocol</th>");
    if (leftOut != siContentType) h.push_back("    <th scope=\"col\" class=\"qvtqca\" nowrap>Content-Type</th>");
    for (const char* c : {"Size", "Links In", "Links Out", "Last Modified"})
        h.push_back(std::string("    <th scope=\"col\" class=\"qvtqca\" nowrap>") + c + "</th>");
    return h;
}

}  // namespace

bool IsBrokenStatus(std::string_view status) {
    const std::string s = plat::LowerCase(plat::TrimView(status));
    return !s.empty() && s != "ok" && s != "unread" && s != "n/a";
}

std::string LinkReportGroupKey(const ResultItem& row, int grouping, const DateParser& parseDate) {
    switch (grouping) {
        case lrgFileType: return FileCategoryGroupName(row.ImageIndex);
        case lrgStatus: return plat::Trim(row.SubItem(siStatus));
        case lrgProtocol: return plat::Trim(row.SubItem(siProtocol));
        case lrgContentType: return plat::Trim(row.SubItem(siContentType));
        case lrgLastModified: {
            std::string text = plat::Trim(row.SubItem(siLastModified));
            try {
                const double d = parseDate ? parseDate(text) : 0;
                if (d > 0 && d < 2958466) return plat::IntToStr(static_cast<int64_t>(std::floor(d)));
            } catch (const std::exception&) {
            }
            return text;
        }
        default: return kNoGroupingKey;
    }
}

std::string BuildLinkReport(TLinkReportContext& ctx) {
    TResultList& list = ctx.list;
    // 1, 2
    const int rememberedSortColumn = list.SortColumn();
    const bool rememberedDescending = list.SortDescending();
    const int rememberedMainColumn = ctx.sortColumn;
    if (list.Count() == 0) throw std::runtime_error(kNoResultsToOutput);
    // 4
    const std::string templ = LoadReportTemplate(ctx.settings.UseTemplates, ctx.settings.RptTemplate);
    // Window events run between rows and may load the settings again: the report keeps the
    // values it started with.
    const ScanSettings s = ctx.settings;
    const int grouping = Grouped(s.RptGroupResultsOpt) ? s.RptGroupResultsOpt : lrgNone;
    // 5: rows follow URL order inside each group. The rows are copied, and the list's order put
    // back, before any window event can run.
    std::vector<ResultItem> rows;
    if (grouping != lrgNone) {
        ctx.sortColumn = 0;
        list.SetSortColumn(0);
        list.SetSortDescending(false);
        SortQuietly(list, ctx.parseDate);
        rows = list.Snapshot();
        // 14: a list sorted by a column other than the URL gets its column and direction back.
        if (rememberedSortColumn > 0) {
            ctx.sortColumn = rememberedMainColumn;
            list.SetSortColumn(rememberedSortColumn);
            list.SetSortDescending(rememberedDescending);
            SortQuietly(list, ctx.parseDate);
        }
    } else {
        rows = list.Snapshot();
    }
    // 6
    const std::string title = "Vantrel Report for " + HtmlEscape(ReportTitleText(ctx.startUrl));
    // 7, 8
    const int filter = s.AdvRptStatusFilterOpt;
    const GroupingInfo info = InfoOf(grouping);
    TReportGroups groups;
    std::string lines;
    // 9
    for (const ResultItem& row : rows) {
        plat::PacingPause();
        try {
            if (!s.ShowsCategory(row.ImageIndex)) continue;
            const bool broken = IsBrokenStatus(row.SubItem(siStatus));
            if ((broken && filter == 2) || (!broken && filter == 1)) continue;
            lines.clear();
            AppendRow(lines, row, broken, info.leftOut);
            groups.Add(LinkReportGroupKey(row, grouping, ctx.parseDate), lines);
        } catch (const std::exception&) {
        }
    }
    // 10, 11, 12
    TGroupedBodyLayout layout;
    layout.grouping = grouping != lrgNone;
    layout.groupHeading = info.heading;
    layout.columnHeadings = ColumnHeadings(info.leftOut);
    if (grouping == lrgLastModified) {
        layout.summaryLabel = [](const std::string& key) {
            if (auto day = DayOfKey(key)) return BlanksToNbsp(plat::FormatDateTime("dddddd", *day));
            return HtmlEscape(key);
        };
        layout.sectionLabel = [](const std::string& key) {
            if (auto day = DayOfKey(key)) {
                const char* f = "ddd mmm d hh:nn:ss yyyy";
                return BlanksToNbsp(plat::FormatDateTime(f, *day) + " - " +
                                    plat::FormatDateTime(f, *day + plat::EncodeTime(23, 59, 59, 0)));
            }
            return HtmlEscape(key);
        };
    }
    TReportParts parts;
    parts.detail = GroupedReportBody(groups, layout, ctx.footer);
    // 13
    const std::string start = plat::Trim(ctx.startUrl);
    parts.title = title;
    parts.style = ReportStyleBlock();
    parts.heading = ReportHeadingBanner(ReportKind::LinkReport);
    parts.header = ReportHeaderParagraph("Starting URL", start, start, ctx.now, groups.RowCount());
    return FillReportTemplate(templ, parts);
}

void WriteLinkReport(const std::string& fileName, TLinkReportContext& ctx) {
    WriteReportFile(fileName, BuildLinkReport(ctx));
}

std::string GenerateHTML(bool hasRows, bool defaultNames, const std::string& appFolder, TReportSaveDialog& dialog,
                         const TReportCommandHooks& hooks, const std::function<void(const std::string&)>& write) {
    if (!hasRows) {
        if (hooks.error) hooks.error(kNoResultsToOutput);
        return "";
    }
    return RunReportCommand(defaultNames, appFolder, kLinkReportName, kSaveReportError, dialog, hooks, write);
}

}  // namespace prowl
