#include "app/reporttemplate.h"

#include <exception>

#include "crawl/parseutils.h"
#include "platform/files.h"
#include "platform/thread.h"

namespace prowl {

namespace {

constexpr std::string_view kCrLf = "\r\n";

// Lines each followed by CR LF.
std::string LinesText(std::initializer_list<std::string_view> lines) {
    std::string out;
    for (std::string_view l : lines) {
        out += l;
        out += kCrLf;
    }
    return out;
}

void AppendLine(std::string& out, std::string_view line) {
    out += line;
    out += kCrLf;
}

// Position of marker in text from offset on, ignoring ASCII letter case; npos when absent.
size_t FindMarker(std::string_view text, std::string_view marker, size_t from) {
    const size_t n = marker.size();
    while (from + n <= text.size()) {
        const size_t lt = text.find('<', from);
        if (lt == std::string_view::npos || lt + n > text.size()) return std::string_view::npos;
        if (plat::SameText(text.substr(lt, n), marker)) return lt;
        from = lt + 1;
    }
    return std::string_view::npos;
}

std::string ReplaceMarker(std::string_view text, std::string_view marker, std::string_view with, bool all) {
    std::string out;
    size_t from = 0;
    for (;;) {
        const size_t at = FindMarker(text, marker, from);
        if (at == std::string_view::npos) break;
        out.append(text.substr(from, at - from));
        out.append(with);
        from = at + marker.size();
        if (!all) break;
    }
    if (from == 0) return std::string(text);
    out.append(text.substr(from));
    return out;
}

}  // namespace

const TReportFooterLink& ReportFooterLink() {
    static const TReportFooterLink link{"https://www.quenbrook.example/", "www.quenbrook.example"};
    return link;
}

void AppendHtmlEscaped(std::string& out, std::string_view text) {
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char* entity = nullptr;
        switch (text[i]) {
            case '&': entity = "&amp;"; break;
            case '<': entity = "&lt;"; break;
            case '>': entity = "&gt;"; break;
            case '"': entity = "&quot;"; break;
            default: continue;
        }
        out.append(text.substr(start, i - start));
        out += entity;
        start = i + 1;
    }
    out.append(text.substr(start));
}

void AppendHtmlLink(std::string& out, std::string_view address, std::string_view text) {
    out += "<a href=\"";
    AppendHtmlEscaped(out, address);
    out += "\">";
    AppendHtmlEscaped(out, text);
    out += "</a>";
}

std::string HtmlEscape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    AppendHtmlEscaped(out, text);
    return out;
}

std::string BuiltInReportTemplate() {
    const std::string head =
        "<html lang=\"en-us\">\r\n"
        "<head>\r\n"
        "<title><!-- #QBRKVTQ-Title# --></title>\r\n"
        "<meta http-equiv=\"Content-Language\" content=\"en-us\">\r\n"
        "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1252\">\r\n"
        "<meta name=\"generator\" content=\"Quenbrook Vantrel Utility\">\r\n"
        "<!-- #QBRKVTQ-Style# -->\r\n"
        "</head>\r\n"
        "<body>\r\n"
        "<!-- #QBRKVTQ-RptHeading# -->";
    return LinesText({head, kHeaderMarker, kDetailMarker, "</body>\r\n</html>"});
}

std::string LoadReportTemplate(bool& useTemplates, const std::string& templateFile) {
    if (useTemplates) {
        try {
            TStringList lines;
            if (LoadFileToList(templateFile, lines)) return lines.Text();
        } catch (const std::exception&) {
        }
        useTemplates = false;
    }
    return BuiltInReportTemplate();
}

std::string ReportStyleBlock() {
    return std::string(kCrLf) +
           LinesText({
               "<style type=\"text/css\">",
               "<!-- ",
               "hr.qvtqhr { color: #000080; }",
               "table.qvtqrptheader {border-collapse: collapse; color: #FFFFFF; background-color: #336699; "
               "border-color: #111111}",
               "table.qvtqt { font-family: Verdana, Geneva, Arial; font-size: 12px; }",
               "caption.qvtqcap { text-align: left; font-family: Verdana, Geneva, Arial; font-size: 14px; "
               "font-weight: bold; }",
               "tr.qvtqheader {background-color: #C0C0C0; }",
               "td.qvtqla {font-family: Verdana, Geneva, Arial; text-align: left;}",
               ".BigHeadw {font-family : Verdana, Geneva, Arial, sans-serif; font-weight: bold; font-size : 105%; "
               "color:#FFFFFF}",
               "td.qvtqca {font-family: Verdana, Geneva, Arial, sans-serif; text-align: center;}",
               "td.qvtqra {font-family: Verdana, Geneva, Arial, sans-serif; text-align: right;}",
               "th.qvtqla {font-family: Verdana, Geneva, Arial, sans-serif; text-align: left;}",
               "th.qvtqca {font-family: Verdana, Geneva, Arial, sans-serif; text-align: center;}",
               "th.qvtqra {font-family: Verdana, Geneva, Arial, sans-serif; text-align: right;}",
               "div.qvtqnav {text-align: right; font-family: Verdana, Geneva, Arial, sans-serif; font-size: 10px; }",
               "div.qvtqnavla {text-align: left; font-family: Verdana, Geneva, Arial, sans-serif; font-size: 10px; }",
               "h1.qvtqhead { font-family: Verdana, Geneva, Arial, sans-serif; }",
               "p.qvtqhead { font-family: Verdana, Geneva, Arial, sans-serif; font-size: 12px; }",
               "p.qvtqfoot { font-family: Verdana, Geneva, Arial, sans-serif; font-size: 10px; text-align: center; }",
               "span.qvtqincoming { font-family: Verdana, Geneva, Arial, sans-serif; font-size: 10px; }",
               "//-->",
               "</style>",
           });
}

std::string ReportHeadingBanner(ReportKind kind) {
    std::string banner;
    switch (kind) {
        case ReportKind::LinkReport:
            banner = "   <p class=\"BigHeadw\">Quenbrook<sup>&#174;</sup> Vantrel Utility<br>Vantrel Report</p>";
            break;
        case ReportKind::SiteMap:
            banner = "   <p class=\"BigHeadw\">Quenbrook<sup>&#174;</sup> Vantrel Utility\r\n   <br>Site Map Report</p>";
            break;
        case ReportKind::OrphanFiles:
            banner = "   <p class=\"BigHeadw\">Quenbrook<sup>&#174;</sup> Vantrel Utility\r\n   <br>Orphan File Report</p>";
            break;
    }
    return "<table border=\"0\" cellpadding=\"2\" cellspacing=\"0\" class=\"qvtqrptheader\" width=\"100%\">\r\n"
           " <tr>\r\n"
           "  <td width=\"100%\" valign=\"top\" class=\"qvtqla\">\r\n" +
           banner +
           "\r\n"
           "  </td>\r\n"
           " </tr>\r\n"
           "</table>";
}

std::string ReportHeaderParagraph(std::string_view label, std::string_view address, std::string_view text,
                                  plat::TDateTime now, std::optional<int> urlCount) {
    std::string out;
    AppendLine(out, "<p class=\"qvtqhead\">");
    out += "<br><b>";
    out += label;
    out += ":</b> ";
    AppendHtmlLink(out, address, text);
    out += kCrLf;
    AppendLine(out, "<br><b>Date:</b> " + plat::FormatDateTime("ddddd tt", now));
    if (urlCount) AppendLine(out, "<br><b>URL Count:</b> " + plat::IntToStr(*urlCount));
    AppendLine(out, "</p>");
    return out;
}

std::string ReportFooter(const TReportFooterLink& link) {
    std::string out =
        "<hr class=\"qvtqhr\">\r\n<p class=\"qvtqfoot\">\r\nReport generated by Quenbrook&#174; Vantrel Utility<br>\r\n";
    AppendHtmlLink(out, link.address, link.text);
    out += "</p>";
    return out;
}

std::string FillReportTemplate(std::string_view templ, const TReportParts& parts) {
    std::string page = ReplaceMarker(templ, kTitleMarker, parts.title, true);
    page = ReplaceMarker(page, kStyleMarker, parts.style, true);
    page = ReplaceMarker(page, kRptHeadingMarker, parts.heading, true);
    page = ReplaceMarker(page, kHeaderMarker, parts.header, false);
    return ReplaceMarker(page, kDetailMarker, parts.detail, false);
}

std::string ReportLines(std::string_view page) {
    std::string out;
    out.reserve(page.size() + page.size() / 64 + 2);
    size_t start = 0;
    for (size_t i = 0; i < page.size(); ++i) {
        const char c = page[i];
        if (c != '\r' && c != '\n') continue;
        out.append(page.substr(start, i - start));
        out += kCrLf;
        if (c == '\r' && i + 1 < page.size() && page[i + 1] == '\n') ++i;
        start = i + 1;
    }
    if (start < page.size()) {
        out.append(page.substr(start));
        out += kCrLf;
    }
    return out;
}

void WriteReportFile(const std::string& fileName, std::string_view page) {
    plat::WriteFileReplace(fileName, ReportLines(page));
}

std::string ReportTitleText(std::string_view start) {
    std::string text = plat::Trim(start);
    const size_t at = text.find("://");
    return at == std::string::npos ? text : text.substr(at + 3);
}

// ---------------------------------------------------------------- groups and body

void TReportGroups::Add(std::string_view key, std::string_view lines) {
    std::string k(key);
    auto it = groups_.find(k);
    if (it == groups_.end()) it = groups_.emplace(k, Group{k, {}, 0}).first;
    it->second.lines.append(lines);
    ++it->second.count;
    ++rows_;
}

std::vector<const TReportGroups::Group*> TReportGroups::Ordered() const {
    std::vector<const Group*> out;
    out.reserve(groups_.size());
    for (const auto& [key, group] : groups_) out.push_back(&group);
    return out;
}

std::string GroupedReportBody(const TReportGroups& groups, const TGroupedBodyLayout& layout,
                              const TReportFooterLink& footer) {
    const std::vector<const TReportGroups::Group*> ordered = groups.Ordered();
    size_t size = 4096;
    for (const auto* g : ordered) size += g->lines.size() + 1024;
    std::string out;
    out.reserve(size);
    auto label = [](const std::function<std::string(const std::string&)>& f, const std::string& key) {
        return f ? f(key) : HtmlEscape(key);
    };
    if (layout.grouping) {
        out += LinesText({"<div>", "<a name=\"Summary\"></a>",
                          "<table class=\"qvtqt\" border=\"0\" cellspacing=\"0\" cellpadding=\"6\">",
                          " <caption class=\"qvtqcap\">Grouping&nbsp;Summary</caption>", "  <tr class=\"qvtqheader\">"});
        AppendLine(out, "    <th scope=\"col\" class=\"qvtqla\" align=\"Left\" nowrap>" + HtmlEscape(layout.groupHeading) +
                            "</th>");
        out += LinesText({"    <th scope=\"col\" class=\"qvtqca\" nowrap>Count</th>", "  </tr>"});
        for (size_t i = 0; i < ordered.size(); ++i) {
            plat::PacingPause();
            // A line that fails is left out; the rest of the summary stays.
            try {
                std::string line = "  <tr>\r\n    <td scope=\"row\" class=\"qvtqla\" align=\"left\"><a href=\"#Group" +
                                   std::to_string(i) + "\">" + label(layout.summaryLabel, ordered[i]->key) +
                                   "</a></td>\r\n    <td class=\"qvtqra\" align=\"right\">" +
                                   std::to_string(ordered[i]->count) + "</td>\r\n  </tr>\r\n";
                out += line;
            } catch (const std::exception&) {
            }
        }
        out += LinesText({"</table>", "</div>", "<p>&nbsp;</p>"});
    }
    for (size_t i = 0; i < ordered.size(); ++i) {
        plat::PacingPause();
        try {
            std::string head = LinesText({"<hr class=\"qvtqhr\">", "<div>"});
            if (layout.grouping) AppendLine(head, "<a name=\"Group" + std::to_string(i) + "\"></a>");
            AppendLine(head, "<table class=\"qvtqt\" border=\"0\" width=\"100%\" cellspacing=\"0\" cellpadding=\"6\">");
            if (layout.grouping)
                AppendLine(head, " <caption class=\"qvtqcap\">" + HtmlEscape(layout.groupHeading) + ":&nbsp;" +
                                     label(layout.sectionLabel, ordered[i]->key) + "</caption>");
            AppendLine(head, "  <tr class=\"qvtqheader\">");
            for (const std::string& h : layout.columnHeadings) AppendLine(head, h);
            AppendLine(head, "  </tr>");
            out += head;
            out += ordered[i]->lines;
            out += LinesText({"</table>", "</div>"});
            if (layout.grouping)
                out += LinesText({"<p>&nbsp;</p>",
                                  "<div class=\"qvtqnavla\"><a href=\"#Summary\">Back to Grouping Summary</a></div>",
                                  "<p>&nbsp;</p>"});
        } catch (const std::exception&) {
        }
    }
    AppendLine(out, ReportFooter(footer));
    return out;
}

// ---------------------------------------------------------------- the shared save dialog

plat::TFileDialog TReportSaveDialog::Prepare(const std::string& appFolder) const {
    plat::TFileDialog d;
    d.Filter = kHtmlReportFilter;
    d.DefaultExt = "htm";
    d.PathMustExist = true;
    d.OverwritePrompt = true;
    d.FileName = FileName;
    if (plat::Trim(FileName).empty()) d.InitialDir = appFolder + "Reports/";
    return d;
}

std::string RunReportCommand(bool defaultNames, const std::string& appFolder, const std::string& defaultName,
                             const std::string& errorPrefix, TReportSaveDialog& dialog,
                             const TReportCommandHooks& hooks, const std::function<void(const std::string&)>& write) {
    std::string file;
    if (defaultNames) {
        file = appFolder + "Reports/" + defaultName;
    } else {
        plat::TFileDialog d = dialog.Prepare(appFolder);
        if (!hooks.saveDialog || !hooks.saveDialog(d)) return "";
        dialog.FileName = d.FileName;
        file = plat::Trim(d.FileName);
    }
    if (hooks.busyCursor) hooks.busyCursor(true);
    try {
        write(file);
        if (hooks.open) hooks.open(file);
    } catch (const std::exception& e) {
        if (hooks.busyCursor) hooks.busyCursor(false);
        if (hooks.error) hooks.error(errorPrefix + file + "\r\n" + e.what());
        return "";
    }
    if (hooks.busyCursor) hooks.busyCursor(false);
    return file;
}

}  // namespace prowl
