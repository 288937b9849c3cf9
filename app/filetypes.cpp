/*
 * Sorts links into numbered categories by looking their extension up in thirteen
 * semicolon-separated lists. The lists start from built-in strings; LoadFileTypes resets them and
 * then replaces those for which the list files supply entries. GetFileTypeIcon reads the lists to
 * pick a code, and two free functions turn such a code into a report group name or a setting name
 * through one shared table. Lookups are plain substring searches, so the ';' after each extension
 * is part of the format and must survive any edit to the lists.
 */
#include "app/filetypes.h"

#include <vector>

#include "crawl/parseutils.h"
#include "platform/apppaths.h"
#include "platform/stringlist.h"
#include "platform/strings.h"

namespace prowl {

const char* const TFileTypes::kBuiltinWeb =
    ".htm;.html;.asp;.cfm;.cfml;.htx;.xhtml;.shtml;.php;.htt;.shtm;.stm;.jhtml;.jsp;.psp;";
const char* const TFileTypes::kBuiltinZIP =
    ".zip;.lzh;.arj;.arc;.cab;.tar;.tgz;.taz;.gz;.z;.uu;.uue;.xxe;.b64;.hqx;.bhx;.mim;";
const char* const TFileTypes::kBuiltinExcel = ".xls;.xlw;";
const char* const TFileTypes::kBuiltinWord = ".doc;";
const char* const TFileTypes::kBuiltinPowerPoint = ".ppt;.pps;";
const char* const TFileTypes::kBuiltinPDF = ".pdf;";
const char* const TFileTypes::kBuiltinASP = ".asp;";
const char* const TFileTypes::kBuiltinImage = ".jpg;.jpeg;.gif;.bmp;.ico;.wmf;.emf;.pcx;.png;";
const char* const TFileTypes::kBuiltinMultiMedia =
    ".mov;.aif;.aifc;.asf;.m1v;.mid;.midi;.mpa;.mpe;.mpeg;.mpg;.rm;.rmi;.smi;.smil;.swf;.wm;"
    ".wmv;.dwd;.iff;.svx;.sam;.smp;.vce;.voc;";
const char* const TFileTypes::kBuiltinSound = ".avi;.mp2;.mp3;.ra;.ram;.wav;.snd;.wma;";
const char* const TFileTypes::kBuiltinText = ".txt;.log;.dtd;.css;";
const char* const TFileTypes::kBuiltinExecutable = ".exe;.js;";
const char* const TFileTypes::kBuiltinDLL = ".dll;";

namespace {

struct CategoryInfo {
    const char* group;
    const char* show;
};

// Indexed by code 0 to 16.
const CategoryInfo kCategories[] = {
    {"Web", "AdvRptShowWebFiles"},
    {"Other", "AdvRptShowOtherFiles"},
    {"Image", "AdvRptShowImageFiles"},
    {"Other", "AdvRptShowOtherFiles"},
    {"Text", "AdvRptShowTextFiles"},
    {"Executable", "AdvRptShowExecutableFiles"},
    {"Bookmarks", "AdvRptShowBookmarks"},
    {"ASP", "AdvRptShowASPFiles"},
    {"ZIP", "AdvRptShowZIPFiles"},
    {"Multi Media", "AdvRptShowMultiMediaFiles"},
    {"Excel", "AdvRptShowExcelFiles"},
    {"PDF", "AdvRptShowPDFFiles"},
    {"Word Document", "AdvRptShowWordDocuments"},
    {"Sound", "AdvRptShowSoundFiles"},
    {"PowerPoint", "AdvRptShowPowerPointFiles"},
    {"Dynamic Link Library", "AdvRptShowDynamicLinkLibraryFiles"},
    {"Other", "AdvRptShowOtherFiles"},
};

// Clamps before indexing: -1 and 17 both give entry 16, so no code can read outside the table. The
// table needs one row for each code up to fcOther, in code order.
const CategoryInfo& Category(int code) {
    if (code < 0 || code > fcOther) code = fcOther;
    return kCategories[code];
}

// The lines of a list file; a missing or unreadable file gives none.
plat::TStringList ListFileLines(const std::string& path) {
    plat::TStringList lines;
    try {
        LoadFileToList(path, lines);
    } catch (...) {
        // Drops whatever lines were read before the failure, so that a half-read file counts as
        // empty and not as a short list.
        lines.Clear();
    }
    return lines;
}

// The section below the first line equal to header, as list text; "" when the header is
// missing or the section holds no entry. found tells whether the header occurs.
std::string SectionEntries(const plat::TStringList& lines, std::string_view header, bool& found) {
    found = false;
    std::string list;
    for (int i = 0; i < lines.Count(); ++i) {
        // The line is compared as it stands, without the Trim that the entries below get.
        if (!plat::SameText(lines[i], header)) continue;
        found = true;
        for (int j = i + 1; j < lines.Count(); ++j) {
            std::string entry = plat::LowerCase(plat::Trim(lines[j]));
            // A blank line ends the section just as the next header does. The lines "[PDF Files]",
            // ".PDF", "" and ".fdf" therefore give ".pdf;", and ".fdf" is not taken.
            if (entry.empty() || entry[0] == '[') break;
            list += entry;
            list += ';';
        }
        break;
    }
    return list;
}

}  // namespace

std::string FileCategoryGroupName(int code) { return Category(code).group; }
std::string FileCategoryShowSetting(int code) { return Category(code).show; }

TFileTypes::TFileTypes()
    : Web(kBuiltinWeb), ZIP(kBuiltinZIP), Excel(kBuiltinExcel), Word(kBuiltinWord),
      PowerPoint(kBuiltinPowerPoint), PDF(kBuiltinPDF), ASP(kBuiltinASP), Image(kBuiltinImage),
      MultiMedia(kBuiltinMultiMedia), Sound(kBuiltinSound), Text(kBuiltinText),
      Executable(kBuiltinExecutable), DLL(kBuiltinDLL) {}

void TFileTypes::LoadFileTypes(const std::string& appFolder) {
    *this = TFileTypes();
    plat::TStringList lines = ListFileLines(plat::AppPath(appFolder, "Lists\\filetypecfg.lls"));
    struct Section {
        const char* header;
        std::string* list;
        const char* builtin;
    };
    // Ties each header to the member it fills and to that member's fallback. The pointers refer to
    // this object's own strings, so the loop below writes straight into the lists.
    const Section sections[] = {
        {"[Image Files]", &Image, kBuiltinImage},
        {"[Multi Media Files]", &MultiMedia, kBuiltinMultiMedia},
        {"[Sound Files]", &Sound, kBuiltinSound},
        {"[Text Files]", &Text, kBuiltinText},
        {"[ZIP Files]", &ZIP, kBuiltinZIP},
        {"[Excel Files]", &Excel, kBuiltinExcel},
        {"[Word Document Files]", &Word, kBuiltinWord},
        {"[PowerPoint Files]", &PowerPoint, kBuiltinPowerPoint},
        {"[PDF Files]", &PDF, kBuiltinPDF},
        {"[ASP Files]", &ASP, kBuiltinASP},
        {"[Execuatable Files]", &Executable, kBuiltinExecutable},
        {"[DLL Files]", &DLL, kBuiltinDLL},
    };
    for (const Section& s : sections) {
        bool found = false;
        std::string list = SectionEntries(lines, s.header, found);
        // The misspelt header is looked for first; the correct spelling counts only without it.
        if (!found && s.list == &Executable)
            list = SectionEntries(lines, "[Executable Files]", found);
        // A list without a header keeps its reset value, and a header without entries gives the
        // built-in list. Entries replace the built-in list and do not extend it: ".fdf" alone
        // under "[PDF Files]" leaves ".fdf;", so ".pdf" is no longer in that list.
        if (found) *s.list = list.empty() ? std::string(s.builtin) : list;
    }

    lines = ListFileLines(plat::AppPath(appFolder, "Lists\\webext.lls"));
    // This file has no headers: each line is an entry, and blank lines are skipped where in a
    // section they would end it. Without any line, Web keeps its built-in value.
    if (lines.Count() > 0) {
        std::string list;
        for (int i = 0; i < lines.Count(); ++i) {
            std::string entry = plat::LowerCase(plat::Trim(lines[i]));
            if (entry.empty()) continue;
            list += entry;
            list += ';';
        }
        Web = list.empty() ? std::string(kBuiltinWeb) : list;
    }
}

int TFileTypes::GetFileTypeIcon(std::string_view kind, std::string_view extension) const {
    const std::string k = plat::LowerCase(plat::Trim(kind));
    std::string e = plat::LowerCase(plat::Trim(extension));
    // The closing ';' makes the search match whole extensions: ".htm" becomes ".htm;", which is
    // not found inside ".html;".
    if (!e.empty()) e += ';';

    // The kind gives only the fallback code, returned when no list knows the extension. Kind "img"
    // with an extension found in no list stays fcImage.
    int code = fcOther;
    if (k == "htm") code = fcWebPage;
    else if (k == "exe") code = fcExcluded;
    else if (k == "img") code = fcImage;
    else if (k == "mail") code = fcMail;
    else if (k == "txt" || k == "css") code = fcText;
    else if (k == "scr") code = fcExecutable;
    else if (k == "bkmrk") code = fcBookmark;

    // The empty extension has to leave here, because searching for an empty string succeeds in
    // every list and the link would come out as fcZIP. Bookmarks keep their code whatever their
    // extension.
    if (k == "bkmrk" || e.empty()) return code;
    auto in = [&e](const std::string& list) { return list.find(e) != std::string::npos; };
    // The first matching list wins, so the order of these tests decides for extensions held by
    // several lists. The built-in lists have ".asp" in both ASP and Web; ASP is tested earlier,
    // which gives fcASP.
    if (in(ZIP)) return fcZIP;
    if (in(PDF)) return fcPDF;
    if (in(ASP)) return fcASP;
    if (in(Image)) return fcImage;
    if (in(MultiMedia)) return fcMultiMedia;
    if (in(Sound)) return fcSound;
    if (in(Word)) return fcWord;
    if (in(Excel)) return fcExcel;
    if (in(PowerPoint)) return fcPowerPoint;
    if (in(Text)) return fcText;
    // A page link is never reclassified as a library or an executable.
    if (k != "htm" && in(DLL)) return fcDLL;
    if (k != "htm" && in(Executable)) return fcExecutable;
    if (in(Web)) return fcWebPage;
    return code;
}

}  // namespace prowl
