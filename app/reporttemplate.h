// The page machinery shared by the HTML reports (link report, site map, orphan file report): a
// template file or the built-in page whose five markers receive the title, the style block, the
// heading banner, the header paragraph and the body; the grouped body with its summary and
// sections; the footer; the shared save dialog. No window code: the commands pass their hooks.
#pragma once
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/datetime.h"
#include "platform/prompts.h"
#include "platform/strings.h"

namespace prowl {

inline constexpr std::string_view kTitleMarker = "<!-- #QBRKVTQ-Title# -->";
inline constexpr std::string_view kStyleMarker = "<!-- #QBRKVTQ-Style# -->";
inline constexpr std::string_view kRptHeadingMarker = "<!-- #QBRKVTQ-RptHeading# -->";
inline constexpr std::string_view kHeaderMarker = "<!-- #QBRKVTQ-Header# -->";
inline constexpr std::string_view kDetailMarker = "<!-- #QBRKVTQ-Detail# -->";

inline constexpr const char* kNoResultsToOutput = "There are no results to output.";

// The link of the report footer: address and text.
struct TReportFooterLink {
    std::string address;
    std::string text;
};
// The maker's page, as every report's footer links it.
const TReportFooterLink& ReportFooterLink();

// "&", "<", ">" and the double quote as entities: every value a report writes into its markup.
std::string HtmlEscape(std::string_view text);
// Appends the escaped text to out (no copy of its own).
void AppendHtmlEscaped(std::string& out, std::string_view text);
// Appends "<a href="address">text</a>", both escaped.
void AppendHtmlLink(std::string& out, std::string_view address, std::string_view text);

// The built-in page: its four lines, each followed by CR LF.
std::string BuiltInReportTemplate();
// The template text (lines each followed by CR LF): the file when useTemplates is on, else the
// built-in page. A file that is missing or cannot be read switches useTemplates off (until the
// settings are loaded again) and gives the built-in page.
std::string LoadReportTemplate(bool& useTemplates, const std::string& templateFile);

std::string ReportStyleBlock();

enum class ReportKind { LinkReport, SiteMap, OrphanFiles };
std::string ReportHeadingBanner(ReportKind kind);

// The header paragraph: "<br><b>" label ":</b>" and a link (escaped here) as its first item, the
// date (short date and long time), and the URL count unless it is left out.
std::string ReportHeaderParagraph(std::string_view label, std::string_view address, std::string_view text,
                                  plat::TDateTime now, std::optional<int> urlCount);

// The footer line of every report body.
std::string ReportFooter(const TReportFooterLink& link);

// The five texts the markers receive.
struct TReportParts {
    std::string title;    // already escaped
    std::string style;
    std::string heading;
    std::string header;
    std::string detail;
};
// Replaces the markers in the template text in their order, without regard to letter case:
// Title, Style and RptHeading at every occurrence, Header and Detail at the first only.
std::string FillReportTemplate(std::string_view templ, const TReportParts& parts);

// The page as lines each ending in CR LF (lone CR and LF made CR LF, a last line ended).
std::string ReportLines(std::string_view page);
// Writes the page as lines through a temp file and a rename: a reader never sees half a report.
// Throws plat::EFileError with the cause.
void WriteReportFile(const std::string& fileName, std::string_view page);

// The title's text: the trimmed start text after its first "://" (the whole text without one).
std::string ReportTitleText(std::string_view start);

// The rows of a grouped report, by group key. Keys are sorted without regard to letter case; a
// key equal to one already present (ignoring case) joins that group, which keeps the key first
// met.
class TReportGroups {
public:
    struct Group {
        std::string key;
        std::string lines;   // the group's data rows, each line followed by CR LF
        int count = 0;
    };
    // Adds one row's lines to the group of key and counts it.
    void Add(std::string_view key, std::string_view lines);
    // In group order.
    std::vector<const Group*> Ordered() const;
    int RowCount() const { return rows_; }

private:
    struct Less {
        bool operator()(const std::string& a, const std::string& b) const { return plat::CompareText(a, b) < 0; }
    };
    std::map<std::string, Group, Less> groups_;
    int rows_ = 0;
};

// How a grouped body is laid out.
struct TGroupedBodyLayout {
    bool grouping = false;                  // off: one section without anchor, caption or navigation
    std::string groupHeading;               // "File Type", "Status", ...
    std::vector<std::string> columnHeadings;  // one line each
    // Texts of a key in the summary and in its section caption (written as returned); empty:
    // the key, escaped.
    std::function<std::string(const std::string& key)> summaryLabel, sectionLabel;
};

// The body: the grouping summary (when grouping is on), one section per group, the footer;
// lines each followed by CR LF. Window events may run (the pacing hook) before each summary line
// and each section.
std::string GroupedReportBody(const TReportGroups& groups, const TGroupedBodyLayout& layout,
                              const TReportFooterLink& footer);

// ---------------------------------------------------------------- the shared save dialog

inline constexpr const char* kHtmlReportFilter = "HTML Files (*.htm;*.html)|*.htm;*.html|All Files (*.*)|*.*";

// The save dialog of the HTML reports: it keeps the last file chosen in it, whose folder it opens
// in the next time; before any choice it opens in the program's Reports folder.
struct TReportSaveDialog {
    std::string FileName;
    // The dialog for the link report and the site map: the last name proposed, or the Reports
    // folder of appFolder (with its trailing "/") when there is none.
    plat::TFileDialog Prepare(const std::string& appFolder) const;
};

// What a report command needs from its window.
struct TReportCommandHooks {
    std::function<bool(plat::TFileDialog&)> saveDialog;  // true: a file was chosen
    std::function<void(const std::string&)> error;       // an error box
    std::function<bool(const std::string& path)> open;   // the desktop's default program
    std::function<void(bool busy)> busyCursor;
};

// A report command (Generate HTML, Generate Site Map): with default names the file is
// appFolder + "Reports/" + defaultName without asking; otherwise the save dialog (cancel: nothing).
// write writes the file; then it is opened. A failure shows errorPrefix + name + CR LF + cause.
// Returns the file written ("" when none).
std::string RunReportCommand(bool defaultNames, const std::string& appFolder, const std::string& defaultName,
                             const std::string& errorPrefix, TReportSaveDialog& dialog,
                             const TReportCommandHooks& hooks, const std::function<void(const std::string&)>& write);

}  // namespace prowl
