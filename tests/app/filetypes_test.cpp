/*
 * Checks how a kind and an extension become a numeric icon code, how codes map to group names and
 * report settings, and how files under Lists/ replace the built-in extension lists. A list is one
 * string with ";" after each entry, such as ".htm;.asp;". The loading tests write their files into
 * a temporary folder before calling Load. Some load several times into the same object, and each
 * load is expected to start from the built-in lists again, not from the previous result.
 */
#include <gtest/gtest.h>

#include <string>

#include "app/filetypes.h"
#include "tests/support/tempdir.h"

using prowl::TFileTypes;
using testsupport::TempDir;

TEST(GetFileTypeIcon, BuiltInListsAndTheOrderOfTests) {
    struct Case {
        const char* kind;
        const char* ext;
        int code;
    };
    // The extension alone does not settle the code: ".dll" gives 15 under "oth" but 0 under "htm",
    // and ".js" gives 5 under "scr" but 0 under "htm". "MAIL " and " Img" show that blanks around
    // the kind and its letter case do not count.
    const Case cases[] = {
        {"htm", ".asp", 7},    // ASP is tested before Web
        {"htm", ".jpg", 2},    {"htm", ".css", 4},  {"htm", ".js", 0},   {"scr", ".js", 5},
        {"htm", ".dll", 0},    {"oth", ".dll", 15}, {"oth", ".xyz", 16}, {"bkmrk", ".pdf", 6},
        {"MAIL ", "", 3},      {" Img", "", 2},     {"exe", "", 1},      {"exe", ".exe", 5},
        {"txt", "", 4},        {"css", ".css", 4},  {"clsid", "", 16},   {"htm", "", 0},
        {"oth", ".z", 8},      {"oth", ".gz", 8},   {"oth", ".shtm", 0}, {"htm", ".HTM ", 0},
        {"img", ".htm", 0},    {"htm", ".mp3", 13}, {"htm", ".avi", 13}, {"htm", ".doc", 12},
        {"htm", ".xlw", 10},   {"htm", ".pps", 14}, {"htm", ".mov", 9},  {"htm", ".txt", 4},
        {"img", "jpg", 2},     // no dot: no list entry matches, the kind decides
        {"oth", ".g", 16},     // part of an entry is no match
    };
    TFileTypes types;
    for (const Case& c : cases)
        EXPECT_EQ(types.GetFileTypeIcon(c.kind, c.ext), c.code) << c.kind << " " << c.ext;
}

TEST(FileCategoryNames, GroupAndShowSettingPerCode) {
    EXPECT_EQ(prowl::FileCategoryGroupName(9), "Multi Media");
    EXPECT_EQ(prowl::FileCategoryGroupName(12), "Word Document");
    EXPECT_EQ(prowl::FileCategoryGroupName(15), "Dynamic Link Library");
    EXPECT_EQ(prowl::FileCategoryGroupName(6), "Bookmarks");
    // 1, 3 and 16 are codes the icon test expects, yet they have no group of their own; 17 and -1
    // stand for codes outside that set.
    for (int code : {1, 3, 16, 17, -1})
        EXPECT_EQ(prowl::FileCategoryGroupName(code), "Other") << code;
    EXPECT_EQ(prowl::FileCategoryShowSetting(12), "AdvRptShowWordDocuments");
    EXPECT_EQ(prowl::FileCategoryShowSetting(6), "AdvRptShowBookmarks");
    EXPECT_EQ(prowl::FileCategoryShowSetting(3), "AdvRptShowOtherFiles");
    EXPECT_EQ(prowl::FileCategoryShowSetting(99), "AdvRptShowOtherFiles");
}

class LoadFileTypesTest : public ::testing::Test {
protected:
    TempDir dir;
    TFileTypes types;
    void Load() { types.LoadFileTypes(dir.path() + "/"); }
};

TEST_F(LoadFileTypesTest, NoListFilesKeepTheBuiltIns) {
    // A value that differs from the built-in list, so the test fails if Load merely leaves the
    // member alone when there is no file.
    types.Image = "changed;";
    Load();
    EXPECT_EQ(types.Image, TFileTypes::kBuiltinImage);
    EXPECT_EQ(types.Web, TFileTypes::kBuiltinWeb);
    EXPECT_EQ(types.GetFileTypeIcon("htm", ".asp"), 7);
}

TEST_F(LoadFileTypesTest, SectionsReplaceTheirListsByTheLineRules) {
    // Entries are trimmed and put in lower case, and an empty line ends a section. The one
    // directly after "[Text Files]" therefore closes it before ".md" is reached.
    dir.write("Lists/filetypecfg.lls",
              "[image files]\r\n  .PNG  \r\n.tif\r\n[Text Files]\r\n\r\n.md\r\n"
              " [Sound Files]\r\n.ogg\r\n"
              "[PowerPoint Files]\r\n[ZIP Files]\r\n.7z\r\n\r\n.rar\r\n"
              "[PDF Files]\r\nx.jpg\r\n[Word Document Files]\r\ndocx\r\n");
    Load();
    EXPECT_EQ(types.Image, ".png;.tif;");  // header in any letter case
    EXPECT_EQ(types.Text, ".txt;.log;.dtd;.css;");  // no entries: built in again
    EXPECT_EQ(types.Sound, TFileTypes::kBuiltinSound);  // a leading blank is not the header
    EXPECT_EQ(types.PowerPoint, ".ppt;.pps;");
    EXPECT_EQ(types.ZIP, ".7z;");  // nothing after the empty line
    EXPECT_EQ(types.GetFileTypeIcon("htm", ".png"), 2);
    EXPECT_EQ(types.GetFileTypeIcon("htm", ".ogg"), 0);
    EXPECT_EQ(types.GetFileTypeIcon("oth", ".rar"), 16);
    // The image list is now ".png;.tif;", so ".jpg" is no longer found there. The "x.jpg" line
    // under "[PDF Files]" makes this 11; the kind "img" alone would give 2.
    EXPECT_EQ(types.GetFileTypeIcon("img", ".jpg"), 11);  // an entry with two dots
    EXPECT_EQ(types.GetFileTypeIcon("oth", ".docx"), 16);  // an entry without its dot
    EXPECT_EQ(types.GetFileTypeIcon("oth", "docx"), 12);
}

TEST_F(LoadFileTypesTest, MisspeltExecutableHeaderWins) {
    struct Case {
        const char* file;
        const char* list;
    };
    // In the last row the misspelt section has no entries but still shuts out the correctly spelt
    // one, so the built-in list is expected and not ".bin;".
    const Case cases[] = {
        {"[Executable Files]\n.bin\n[Execuatable Files]\n.run\n", ".run;"},
        {"[Executable Files]\n.bin\n", ".bin;"},
        {"[Execuatable Files]\n\n[Executable Files]\n.bin\n", TFileTypes::kBuiltinExecutable},
    };
    for (const Case& c : cases) {
        dir.write("Lists/filetypecfg.lls", c.file);
        Load();
        EXPECT_EQ(types.Executable, c.list) << c.file;
    }
}

TEST_F(LoadFileTypesTest, WebListComesFromWebExt) {
    // Unlike a section of filetypecfg.lls, this file is read past its empty line, so ".asp" still
    // counts.
    dir.write("Lists/webext.lls", ".HTM\r\n\r\n  .asp  \r\n");
    dir.write("Lists/filetypecfg.lls", "[DLL Files]\r\n.so\r\n");
    Load();
    EXPECT_EQ(types.Web, ".htm;.asp;");
    EXPECT_EQ(types.DLL, ".so;");
    EXPECT_EQ(types.GetFileTypeIcon("oth", ".html"), 16);
    EXPECT_EQ(types.GetFileTypeIcon("oth", ".htm"), 0);

    dir.write("Lists/webext.lls", "[x]\n.PHP\n");  // every line counts, "[" lines too
    Load();
    EXPECT_EQ(types.Web, "[x];.php;");

    for (const char* empty : {"", "\r\n  \r\n"}) {
        dir.write("Lists/webext.lls", empty);
        Load();
        EXPECT_EQ(types.Web, TFileTypes::kBuiltinWeb);
    }
}

TEST_F(LoadFileTypesTest, UnreadableListFileCountsAsEmpty) {
    // Writing a file below this name makes filetypecfg.lls itself a folder, so it cannot be read
    // as a file.
    dir.write("Lists/filetypecfg.lls/inside", "a folder, not a file");
    // The length of 7 is needed: built from the bare literal, the string would end at the leading
    // NUL and the file would be empty.
    dir.write("Lists/webext.lls", std::string("\0.HT\0M\n", 7));  // NUL bytes are dropped
    types.Image = "changed;";
    Load();
    EXPECT_EQ(types.Image, TFileTypes::kBuiltinImage);
    EXPECT_EQ(types.Web, ".htm;");
}
