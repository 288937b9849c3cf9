/*
 * Turns the entry lines of an orphan analysis into one HTML page and writes it to a file. Each
 * line is cut at its separator, its location is moved from the start location to the base URL when
 * there is one, and its row joins the group of its file type. The groups become the page body,
 * which goes into a template with title and header. Rebasing needs a start location spelled like
 * the prefix of the entries, which is what OrphanStartLocation builds.
 */
#include "orphans/orphanreport.h"

#include <exception>
#include <vector>

#include "app/scansettings.h"
#include "crawl/DirUtils.h"
#include "crawl/parseutils.h"
#include "platform/strings.h"

namespace prowl {

using plat::Trim;

namespace {

constexpr std::string_view kEntrySeparator = "<||>";

// A local path as a file address: "file://" and the path from its root, "\" as "/".
std::string FileAddress(const std::string& location) {
    std::string path = plat::StringReplaceAll(location, "\\", "/");
    return "file://" + (path.rfind('/', 0) == 0 ? path : "/" + path);
}

void AppendUrlCell(std::string& out, const std::string& location) {
    out += "    <td scope=\"row\" class=\"qvtqla\" align=\"left\">";
    if (location.find("://") != std::string::npos)
        AppendHtmlLink(out, location, location);
    else
        AppendHtmlLink(out, FileAddress(location), location);
    out += "</td>\r\n";
}

// open goes out as raw markup, so pass literals there; value alone is escaped.
void AppendCell(std::string& out, const char* open, const std::string& value) {
    out += open;
    AppendHtmlEscaped(out, value);
    out += "</td>\r\n";
}

// The location with the start location replaced by the base URL (first occurrence, letter case
// ignored) and "\" made "/".
std::string Rebased(std::string location, const std::string& start, const std::string& base) {
    // An empty start would be found at position 0 and put the base in front of the location.
    if (!start.empty()) {
        const size_t at = plat::LowerCase(location).find(plat::LowerCase(start));
        // With start "/var/www/", the 9 characters at position 0 of "/var/www/img/a.gif" give way
        // to the base, leaving base + "img/a.gif". The base therefore needs its own trailing
        // slash.
        if (at != std::string::npos) location.replace(at, start.size(), base);
    }
    return plat::StringReplaceAll(location, "\\", "/");
}

}  // namespace

std::string OrphanStartLocation(bool ftp, const std::string& server, int port, const std::string& startPath,
                                const std::string& webRoot) {
    if (!ftp) return AddBackslash(webRoot);
    std::string path = plat::StringReplaceAll(startPath, "\\", "/");
    // Keeps port and path apart: "pub/docs" becomes "/pub/docs" and an empty path becomes "/".
    if (path.empty() || path[0] != '/') path.insert(0, "/");
    return AddUrlSlash("ftp://" + server + ":" + plat::IntToStr(port) + path);
}

std::string BuildOrphanReport(const std::string& startLocation, const std::string& baseUrl,
                              const plat::TStringList& entries, TOrphanReportContext& ctx) {
    // 1
    const std::string templ = LoadReportTemplate(ctx.settings.UseTemplates, ctx.settings.RptTemplate);
    // 2
    const std::string base = Trim(baseUrl);
    const std::string root = base.empty() ? Trim(startLocation) : base;
    const std::string title = "Orphan File Report for " + HtmlEscape(ReportTitleText(root));
    // 3, 4
    TReportGroups groups;
    std::string lines;
    for (int i = 0; i < entries.Count(); ++i) {
        // A row reaches groups as the last step, so an entry that throws is dropped whole and the
        // loop goes on.
        try {
            const std::string& entry = entries[i];
            const size_t sep = entry.find(kEntrySeparator);
            std::string location = entry.substr(0, sep);
            // Without a separator sep is npos: substr(0, npos) above takes the whole entry, but
            // npos + 4 would wrap to 3 and cut false details out of the location.
            const std::string details = sep == std::string::npos ? "" : entry.substr(sep + kEntrySeparator.size());
            if (!base.empty()) location = Rebased(location, startLocation, base);
            std::string size, time, group = "Other";
            if (!details.empty()) {
                const std::vector<std::string> items = plat::SplitCommaText(details);
                // Item 0 decides the group, items 1 and 2 are size and time; a short list gives
                // empty text instead of reading past its end.
                auto item = [&items](size_t n) { return n < items.size() ? Trim(items[n]) : std::string(); };
                size = item(1);
                time = item(2);
                group = FileCategoryGroupName(ctx.fileTypes.GetFileTypeIcon("", item(0)));
            }
            lines.clear();
            lines += "  <tr>\r\n";
            AppendUrlCell(lines, location);
            AppendCell(lines, "    <td class=\"qvtqra\" align=\"right\">", size);
            AppendCell(lines, "    <td class=\"qvtqra\" nowrap>", time);
            lines += "  </tr>\r\n";
            groups.Add(group, lines);
        } catch (const std::exception&) {
        }
    }
    // 5
    TGroupedBodyLayout layout;
    layout.grouping = true;
    // The report runs no window events: nothing can change under it.
    layout.processEvents = false;
    layout.groupHeading = "File Type";
    layout.columnHeadings = {"    <th scope=\"col\" class=\"qvtqla\" align=\"left\" nowrap>URL</th>",
                             "    <th scope=\"col\" class=\"qvtqca\" nowrap>Size</th>",
                             "    <th scope=\"col\" class=\"qvtqca\" nowrap>Last Modified</th>"};
    TReportParts parts;
    parts.detail = GroupedReportBody(groups, layout, ctx.footer);
    // 6, 7
    const bool url = root.find("://") != std::string::npos;
    parts.title = title;
    parts.style = ReportStyleBlock();
    parts.heading = ReportHeadingBanner(ReportKind::OrphanFiles);
    parts.header = ReportHeaderParagraph("Starting Folder", url ? root : FileAddress(root), root, ctx.now,
                                         groups.RowCount());
    return FillReportTemplate(templ, parts);
}

void WriteOrphanReport(const std::string& fileName, const std::string& startLocation, const std::string& baseUrl,
                       const plat::TStringList& entries, TOrphanReportContext& ctx) {
    // The page is complete before the file is touched, so an error while building it leaves an
    // existing report alone.
    WriteReportFile(fileName, BuildOrphanReport(startLocation, baseUrl, entries, ctx));
}

}  // namespace prowl
