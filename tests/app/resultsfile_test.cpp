/*
 * Checks how a result list is written to disk and read back: the results file with its log copy,
 * the CSV export and the Excel workbook. Rows are saved into a temporary folder and read again by
 * the loader, which reports the lines it could not use. The fixture's names object carries the
 * current results and log paths from one save or load to the next, and the choice of log to copy
 * depends on it, so the order of calls within a test matters. The workbook's contents are read by
 * external tools, and those tests are skipped where the tool is absent.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "app/filetypes.h"
#include "app/resultlist.h"
#include "app/resultsfile.h"
#include "platform/files.h"
#include "platform/stringlist.h"
#include "platform/strings.h"
#include "tests/support/tempdir.h"

using namespace prowl;
namespace fs = std::filesystem;

namespace {

// A row as the scan leaves it: sub-items 0 to 13 and the referrer entries.
ResultItem Row(const std::string& url, const std::string& description, const std::string& kind,
               const std::string& ext, std::vector<std::string> referrers = {" "}) {
    ResultItem r;
    r.Caption = url;
    // Position matters: kind is sub-item 9 and ext sub-item 12, the two places the icon is worked
    // out from on loading. The list must keep its 14 entries, or the referrers appended below
    // would no longer begin at siFirstReferrer.
    r.SubItems = {description, "OK", "http", "text/html", "1234", "1", "0", "Unknown", "", kind, "h", "", ext, ""};
    for (auto& ref : referrers) r.SubItems.push_back(std::move(ref));
    return r;
}

// Gives each test a folder of its own, used both as the program folder, where scan.log is looked
// for, and as the place of the saved files. Members are built in declaration order, so dir must
// stay ahead of list, whose initializer uses its path.
class ResultsFileTest : public ::testing::Test {
protected:
    testsupport::TempDir dir;
    TResultList list{dir.path() + "/"};
    // Starts out empty; each save or load that succeeds leaves its paths here for the next call.
    TResultsFileNames names;
    std::string Folder() const { return dir.path() + "/"; }
};

}  // namespace

TEST(ResultsLine, LineBreaksBecomeBlanksAndMarkersInTheUrlAreEscaped) {
    testsupport::TempDir dir;
    TResultList list(dir.path() + "/");
    // Each byte of a line break is replaced on its own, so CR LF gives two blanks. The items with
    // blanks go out in quotes, with inner quotes doubled, while the URL is left unquoted even with
    // blanks in it.
    list.AddItem({"http://h/a\r\nb", 0, {"plain", "a\r\nb", "say \"hi\", bye", "", "x\ny"}});
    // Escaping the angle brackets alone is enough to break up the marker, so the first <||> of a
    // written line is always the end of the URL.
    list.AddItem({"http://h/<||>", 0, {"one"}});
    // A row without sub-items still gets its separator; without it the line would be unreadable on
    // loading.
    list.AddItem({"http://h/none", 0, {}});
    EXPECT_EQ(ResultsFileText(list),
              "http://h/a  b<||>plain,\"a  b\",\"say \"\"hi\"\", bye\",,\"x y\"\r\n"
              "http://h/%3C||%3E<||>one\r\n"
              "http://h/none<||>\r\n");
}

// The line is split at its first <||> only, so a second one inside a quoted item is plain data.
// When nothing follows the separator there are no sub-items at all, not one empty item, and an
// empty URL is accepted.
TEST(ResultsLine, ReadsItemsAfterTheFirstSeparatorAndRecomputesTheIcon) {
    struct Case {
        std::string line;
        bool ok;
        std::string caption;
        std::vector<std::string> subs;
        int icon;
    } cases[] = {
        {"http://h/<||>a,\"b<||>c\"", true, "http://h/", {"a", "b<||>c"}, fcOther},
        {"no separator here", false, "", {}, 0},
        {"<||>", true, "", {}, fcOther},
        // Kind and extension give the icon; a mail row's extension is the user name, not used.
        {"u<||>,,,,,,,,,IMG,,,.PDF", true, "u", {"", "", "", "", "", "", "", "", "", "IMG", "", "", ".PDF"}, fcPDF},
        {"m<||>,,,,,,,,,mail,,,a.zip", true, "m", {"", "", "", "", "", "", "", "", "", "mail", "", "", "a.zip"}, fcMail},
        // A NUL byte is an ordinary byte of an item.
        {std::string("n<||>a\0b,c", 10), true, "n", {std::string("a\0b", 3), "c"}, fcOther},
    };
    for (const auto& c : cases) {
        ResultItem row;
        // No case expects 99, so the value shows both sides: a rejected line must leave it alone,
        // an accepted one must overwrite it.
        row.ImageIndex = 99;
        ASSERT_EQ(ParseResultsLine(c.line, row, nullptr), c.ok) << c.line;
        if (!c.ok) {
            EXPECT_EQ(row.ImageIndex, 99);
            continue;
        }
        EXPECT_EQ(row.Caption, c.caption);
        EXPECT_EQ(row.SubItems, c.subs) << c.line;
        EXPECT_EQ(row.ImageIndex, c.icon) << c.line;
    }
}

TEST_F(ResultsFileTest, RowsRoundTripWithEveryKindOfByte) {
    std::string anyByte;
    // CR and LF are left out because saving turns them into blanks, so they could not come back
    // equal. The other 254 values, among them NUL, the quote and the comma, must survive.
    for (int b = 0; b < 256; ++b)
        if (b != '\r' && b != '\n') anyByte += static_cast<char>(b);
    // The <|> at the end of a referrer is one character short of the separator and must come back
    // unchanged.
    list.AddItem(Row("http://h/index.htm", "Home, \"quoted\" page", "htm", ".htm", {"http://h/<|>", "http://h/a b.htm<|>"}));
    list.AddItem(Row("http://h/caf\xe9.jpg", "", "img", ".jpg"));
    list.AddItem(Row("http://h/\xc3\xa9t\xc3\xa9.pdf", anyByte, "oth", ".pdf"));
    list.AddItem(Row("mailto:a@b", "a@b", "mail", "a"));
    // This is row 4, the one row whose caption differs after loading: its brackets stay escaped as
    // %3C and %3E.
    list.AddItem(Row("http://h/x<||>y.htm", "marker in the caption", "htm", ".htm"));
    const std::string file = dir.file("run.qbrklsr");
    SaveResultsFile(list, file, Folder(), false, names);

    TResultList back(Folder());
    // The loader gets a second, empty list, so whatever is compared below can only have come from
    // the file.
    const TResultsLoadReport report = LoadResultsFile(back, file, false, nullptr, names);
    EXPECT_TRUE(report.Complete()) << report.Text(file);
    ASSERT_EQ(back.Count(), list.Count());
    for (int r = 0; r < list.Count(); ++r) {
        const std::string expected =
            r == 4 ? std::string("http://h/x%3C||%3Ey.htm") : list.Items(r).Caption;
        EXPECT_EQ(back.Items(r).Caption, expected);
        EXPECT_EQ(back.Items(r).SubItems, list.Items(r).SubItems) << "row " << r;
    }
    // Icons come from kind and extension again.
    EXPECT_EQ(back.Items(0).ImageIndex, fcWebPage);
    // Row() never sets an icon, so this value cannot have been carried over from the saved list.
    EXPECT_EQ(back.Items(1).ImageIndex, fcImage);
    EXPECT_EQ(back.Items(2).ImageIndex, fcPDF);
    EXPECT_EQ(back.Items(3).ImageIndex, fcMail);
    // The lone blank of a row without referrer is written quoted and read back as a blank.
    EXPECT_NE(dir.read("run.qbrklsr").find(".jpg,,\" \"\r\n"), std::string::npos);
    EXPECT_EQ(back.Items(1).SubItem(siFirstReferrer), " ");
    // The lookup ignores the case of ASCII letters, and the Latin-1 byte matches itself. The index
    // built while loading must therefore cover the loaded rows.
    EXPECT_EQ(back.FindUrl("HTTP://H/CAF\xe9.JPG"), 1);
    EXPECT_EQ(names.currentResultsFile, file);
    // The log name follows from the results name even though this save was told to make no log
    // copy.
    EXPECT_EQ(names.currentLogFile, dir.file("run.qbrklsl"));
}

TEST_F(ResultsFileTest, DamagedLinesAreSkippedAndReported) {
    struct Case {
        const char* what;
        std::string text;
        std::vector<std::string> captions;
        // A line counts under one of these two headings, or gives a row. The flag below is
        // independent of them: a file cut inside the separator has both a line without separator
        // and an unfinished end.
        int withoutSeparator, tooLong;
        bool endsInside;
    } cases[] = {
        {"middle line without separator", "a<||>1\r\njunk line\r\nb<||>2\r\n", {"a", "b"}, 1, 0, false},
        {"empty lines carry nothing", "a<||>1\r\n\r\n\r\nb<||>2\r\n", {"a", "b"}, 0, 0, false},
        {"LF and CR alone end lines too", "a<||>1\nb<||>2\rc<||>3\r\n", {"a", "b", "c"}, 0, 0, false},
        {"cut inside a quoted item", "a<||>1\r\nb<||>x,\"half a", {"a", "b"}, 0, 0, true},
        {"cut inside the separator", "a<||>1\r\nb<|", {"a"}, 1, 0, true},
        {"over-long line", "a<||>1\r\nb<||>" + std::string(300, 'x') + "\r\nc<||>3\r\n", {"a", "c"}, 0, 1, false},
        {"over-long last line, cut", "a<||>1\r\nb<||>" + std::string(300, 'x'), {"a"}, 0, 1, true},
        {"empty file", "", {}, 0, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string file = dir.write("damaged.qbrklsr", c.text);
        TResultsLoadReport report;
        // The limit of 200 bytes makes the 300-byte lines too long without needing a huge file.
        // Such a line is dropped whole and reading goes on with the next one, so row c is still
        // found.
        const std::vector<ResultItem> rows = ReadResultsFile(file, nullptr, report, 200);
        std::vector<std::string> captions;
        for (const auto& r : rows) captions.push_back(r.Caption);
        EXPECT_EQ(captions, c.captions);
        EXPECT_EQ(report.rows, static_cast<int>(c.captions.size()));
        EXPECT_EQ(report.linesWithoutSeparator, c.withoutSeparator);
        EXPECT_EQ(report.linesTooLong, c.tooLong);
        EXPECT_EQ(report.endsInsideLine, c.endsInside);
        // The report has a text exactly when something was lost. An empty file counts as complete,
        // with no rows.
        EXPECT_EQ(report.Complete(), report.Text(file).empty());
    }
    // The truncated row keeps what it holds.
    TResultsLoadReport report;
    // Called without a limit, so the default one applies. The quote that is never closed ends with
    // the file, and the item keeps the text read so far.
    const auto rows = ReadResultsFile(dir.write("cut.qbrklsr", "b<||>x,\"half a"), nullptr, report);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].SubItems, (std::vector<std::string>{"x", "half a"}));
    EXPECT_NE(report.Text("cut.qbrklsr").find("the file ends inside a line"), std::string::npos);
}

TEST_F(ResultsFileTest, ALineBreakSplitAcrossReadChunksEndsOneLine) {
    // The reader takes 1 MiB at a time: the CR is the last byte of the first chunk, its LF the
    // first of the next.
    const size_t chunk = size_t{1} << 20;
    // The sizes add up to one chunk: 5 bytes for a<||>, 1048576 - 6 for the filler and 1 for the
    // CR. The line also has to fit the default length limit, or its row would be missing.
    std::string first = "a<||>" + std::string(chunk - 6, 'x') + "\r";
    ASSERT_EQ(first.size(), chunk);
    const std::string file = dir.write("split.qbrklsr", first + "\nb<||>2\r\n");
    TResultsLoadReport report;
    const auto rows = ReadResultsFile(file, nullptr, report);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].Caption, "b");
    EXPECT_TRUE(report.Complete()) << report.Text(file);
}

// The first line decides whether the file is a results file at all; a bad line further down is
// merely skipped. An empty first line is refused as well, although later empty lines are ignored.
TEST_F(ResultsFileTest, AFileWhoseFirstLineHasNoSeparatorIsRefusedAndTheListStaysEmpty) {
    // The row and the log name are leftovers of an earlier load. A refused file must clear them
    // too, so that a later save cannot pick up a log that belongs to other results.
    list.AddItem(Row("http://h/old", "old", "htm", ".htm"));
    names.currentLogFile = "/somewhere/old.qbrklsl";
    for (const std::string& text : {std::string("not a results file\r\na<||>1\r\n"), std::string("\x89PNG\r\n\x1a\n\0\0", 10),
                                   std::string("\r\na<||>1\r\n")}) {
        const std::string file = dir.write("bad.qbrklsr", text);
        try {
            LoadResultsFile(list, file, false, nullptr, names);
            ADD_FAILURE() << "loaded";
        } catch (const EResultsFileError& e) {
            EXPECT_STREQ(e.what(), "The file is not a valid results file.");
        }
        EXPECT_EQ(list.Count(), 0);
        EXPECT_EQ(names.currentResultsFile, "");
        EXPECT_EQ(names.currentLogFile, "");
    }
}

// Each path would do harm if read like a file: /dev/zero never ends, and a plain open of a fifo
// waits for a writer that never comes. The error has to arise before any reading starts.
TEST_F(ResultsFileTest, OnlyARegularFileIsRead) {
    ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
    for (const std::string& path : {std::string("/dev/zero"), dir.file("fifo"), dir.path()}) {
        TResultsLoadReport report;
        try {
            ReadResultsFile(path, nullptr, report);
            ADD_FAILURE() << "read " << path;
        } catch (const plat::EFileError& e) {
            EXPECT_EQ(std::string(e.what()), "Cannot open file \"" + path + "\". Not a regular file");
        }
    }
}

TEST_F(ResultsFileTest, MissingFileRaisesUnlessOnlyIfExists) {
    list.AddItem(Row("http://h/old", "old", "htm", ".htm"));
    EXPECT_THROW(LoadResultsFile(list, dir.file("none.qbrklsr"), false, nullptr, names), plat::EFileError);
    // The list is emptied even though the load throws, so the old rows do not stay on show under a
    // failed open.
    EXPECT_EQ(list.Count(), 0);
    list.AddItem(Row("http://h/old", "old", "htm", ".htm"));
    // With the flag set, a missing file is an ordinary empty result: nothing is thrown, the report
    // is complete, the old row goes, and the log name is still derived from the requested path.
    const TResultsLoadReport r = LoadResultsFile(list, dir.file("none.qbrklsr"), true, nullptr, names);
    EXPECT_TRUE(r.Complete());
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(names.currentLogFile, dir.file("none.qbrklsl"));
}

TEST_F(ResultsFileTest, LoadingResetsTheCountersAndTheLogMemo) {
    // Leaves visible traces of a previous scan in the counters, the panels and the memo, so that
    // the blank values checked below prove a reset.
    list.ShowScanStatus(6, 0);
    list.SetStatusPanel(1, "Completed");
    list.SetStatusPanel(2, "3 Links Found");
    list.Memo1.Add("log line");
    LoadResultsFile(list, dir.write("one.qbrklsr", "a<||>1\r\n"), false, nullptr, names);
    EXPECT_EQ(list.Count(), 1);
    EXPECT_EQ(list.Status().ErrorsStaticText, "Errors : 0");
    EXPECT_EQ(list.Status().StatusBar1[1], "");
    EXPECT_EQ(list.Status().StatusBar1[2], "");
    EXPECT_EQ(list.Memo1.Count(), 0);
}

TEST(ResultsFileName, ExtensionRules) {
    struct Case { const char* chosen; const char* saved; const char* log; } cases[] = {
        {"/r/report", "/r/report.qbrklsr", "/r/report.qbrklsl"},
        {"/r/run.txt", "/r/run.txt.qbrklsr", "/r/run.txt.qbrklsl"},
        {"/r/RUN.QBRKLSR", "/r/RUN.QBRKLSR", "/r/RUN.qbrklsl"},
        {"  /r/a.qbrklsr \t", "/r/a.qbrklsr", "/r/a.qbrklsl"},
        {"/r.d/scan", "/r.d/scan.qbrklsr", "/r.d/scan.qbrklsl"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ResultsFileNameFor(c.chosen), c.saved) << c.chosen;
        EXPECT_EQ(LogCopyName(ResultsFileNameFor(c.chosen)), c.log) << c.chosen;
    }
}

TEST_F(ResultsFileTest, SavingAnEmptyListIsRefused) {
    try {
        SaveResultsFile(list, dir.file("e.qbrklsr"), Folder(), true, names);
        ADD_FAILURE() << "saved";
    } catch (const EResultsFileError& e) {
        EXPECT_STREQ(e.what(), "There are no results to save.");
    }
    // The check comes before the file is created, so no empty file is left.
    EXPECT_FALSE(fs::exists(dir.file("e.qbrklsr")));
}

TEST_F(ResultsFileTest, TheScanLogTravelsWithTheResults) {
    list.AddItem(Row("http://h/", "Home", "htm", ".htm"));
    dir.write("scan.log", "the scan log\r\n");
    const std::string file = dir.file("report.qbrklsr");
    // No log is remembered yet, so the copy comes from scan.log in the program folder.
    SaveResultsFile(list, file, Folder(), true, names);
    EXPECT_EQ(dir.read("report.qbrklsl"), "the scan log\r\n");
    EXPECT_EQ(names.currentLogFile, dir.file("report.qbrklsl"));

    // The second save to the one name finds its log already in place and keeps it, even
    // when the program folder's log has changed meanwhile.
    dir.write("scan.log", "a later scan\r\n");
    SaveResultsFile(list, file, Folder(), true, names);
    EXPECT_EQ(dir.read("report.qbrklsl"), "the scan log\r\n");

    // Opening and saving under another name copies the opened file's log.
    LoadResultsFile(list, file, false, nullptr, names);
    // The remembered log now takes precedence over the program folder: copy.qbrklsl gets the text
    // of report.qbrklsl, not "a later scan".
    SaveResultsFile(list, dir.file("copy.qbrklsr"), Folder(), true, names);
    EXPECT_EQ(dir.read("copy.qbrklsl"), "the scan log\r\n");

    // Through another path to the same file (a link to the folder) it is still the one file.
    fs::create_directory_symlink(dir.path(), dir.file("alias"));
    // The two paths differ as strings but name one file. Copying a file onto itself can empty it,
    // so the comparison has to look at the file and not at the spelling.
    names.currentLogFile = dir.file("alias/copy.qbrklsl");
    SaveResultsFile(list, dir.file("copy.qbrklsr"), Folder(), true, names);
    EXPECT_EQ(dir.read("copy.qbrklsl"), "the scan log\r\n");
}

TEST_F(ResultsFileTest, LoggingOffMakesNoCopyAndRemovesAnOldOne) {
    list.AddItem(Row("http://h/", "Home", "htm", ".htm"));
    dir.write("scan.log", "log\r\n");
    // Left by an earlier save under the same name; if it stayed, it would pass for the log of the
    // new results.
    dir.write("old.qbrklsl", "an old copy\r\n");
    SaveResultsFile(list, dir.file("old.qbrklsr"), Folder(), false, names);
    EXPECT_FALSE(fs::exists(dir.file("old.qbrklsl")));
    EXPECT_EQ(names.currentLogFile, dir.file("old.qbrklsl"));
    // No log at all: the save succeeds, without a copy.
    fs::remove(dir.file("scan.log"));
    // Forgets the paths of the first save, so the next one turns to the program folder's log,
    // which has just been removed.
    names.Clear();
    SaveResultsFile(list, dir.file("new.qbrklsr"), Folder(), true, names);
    EXPECT_TRUE(fs::exists(dir.file("new.qbrklsr")));
    EXPECT_FALSE(fs::exists(dir.file("new.qbrklsl")));
}

TEST_F(ResultsFileTest, AFailedSaveLeavesNoPartOfAFile) {
    list.AddItem(Row("http://h/", "Home", "htm", ".htm"));
    // The name is taken by a folder: the write fails at its last step.
    fs::create_directories(dir.file("taken.qbrklsr/inside"));
    EXPECT_THROW(SaveResultsFile(list, dir.file("taken.qbrklsr"), Folder(), true, names), plat::EFileError);
    EXPECT_EQ(names.currentResultsFile, "");
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(dir.path())) left.push_back(e.path().filename().string());
    // Only the blocking folder may be left: no temporary file and no log copy.
    EXPECT_EQ(left, std::vector<std::string>{"taken.qbrklsr"});
}

// The columns are the URL and sub-items 0 to 7; kind, extension and referrers are not exported.
// Unlike the results file, the CSV keeps a line break as it is inside quotes and quotes a URL that
// needs it. A row with fewer sub-items is not padded, so the short one ends after its third
// column.
TEST_F(ResultsFileTest, CsvHasTheHeaderAndNineColumnsPerRow) {
    list.AddItem(Row("http://h/", "Home, sweet \"home\"", "htm", ".htm"));
    list.AddItem(Row("http://h/a.htm", "", "htm", ".htm"));
    list.AddItem({"http://h/short", 0, {"only", "two"}});
    list.AddItem(Row("http://h/b,c.htm", "line\r\nbreak", "htm", ".htm"));
    const std::string file = dir.file("out.csv");
    ExportToCsv(list, file);
    const std::string text = dir.read("out.csv");
    EXPECT_EQ(text,
              "URL,Description,Status,Protocol,Content-Type,Size,Links In,Links Out,Last Modified\r\n"
              "http://h/,\"Home, sweet \"\"home\"\"\",OK,http,text/html,1234,1,0,Unknown\r\n"
              "http://h/a.htm,,OK,http,text/html,1234,1,0,Unknown\r\n"
              "http://h/short,only,two\r\n"
              "\"http://h/b,c.htm\",\"line\r\nbreak\",OK,http,text/html,1234,1,0,Unknown\r\n");
}

namespace {

// The unzip tool reads the workbook back; the test is skipped without it.
bool HaveUnzip() { return std::system("unzip -v >/dev/null 2>&1") == 0; }

// Returns one member of the archive as raw bytes, read from the tool's standard output. A failed
// start or a missing member gives an empty string, so callers check for that first. The names are
// put between single quotes and must not contain one.
std::string Unzipped(const std::string& zip, const std::string& member) {
    const std::string cmd = "unzip -p '" + zip + "' '" + member + "'";
    std::string out;
    if (FILE* p = ::popen(cmd.c_str(), "r")) {
        char buf[65536];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        ::pclose(p);
    }
    return out;
}

}  // namespace

TEST_F(ResultsFileTest, ExcelWorkbookHoldsTheBlockOfTexts) {
    if (!HaveUnzip()) GTEST_SKIP() << "unzip is not installed (scripts/install-deps installs it)";
    for (int i = 0; i < 250; ++i)
        list.AddItem(Row("http://h/p" + std::to_string(i) + ".htm", i == 1 ? "=1+2" : "Title " + std::to_string(i),
                         "htm", ".htm"));
    // List rows count from 0 and sheet rows from 1 without a header line, so this is cell B3. The
    // text is expected as UTF-8, with the control byte spelled _x0001_ and the & of an existing
    // &amp; escaped once more.
    list.SetSubItem(2, siDescription, "caf\xe9 \x01 <b>&amp;</b>");   // Latin-1, a control byte, markup
    // As a number this would lose its leading zeros.
    list.SetSubItem(3, siSize, "007");
    const std::string file = dir.file("out.xlsx");
    ExportToExcel(list, file);
    const std::string sheet = Unzipped(file, "xl/worksheets/sheet1.xml");
    ASSERT_FALSE(sheet.empty());
    EXPECT_NE(sheet.find("<dimension ref=\"A1:I250\"/>"), std::string::npos);
    // Every cell is a text: no numbers, no formulas.
    const std::regex cell("<c r=\"([A-Z]+)([0-9]+)\"([^>]*)>");
    int cells = 0;
    for (auto it = std::sregex_iterator(sheet.begin(), sheet.end(), cell); it != std::sregex_iterator(); ++it) {
        ++cells;
        EXPECT_NE((*it)[3].str().find("t=\"inlineStr\""), std::string::npos) << (*it)[0].str();
    }
    // 250 rows of nine columns make 2250 cells; a lower count would mean that cells were left out
    // or written in another form.
    EXPECT_EQ(cells, 250 * 9);
    EXPECT_EQ(sheet.find("<f>"), std::string::npos);
    EXPECT_NE(sheet.find("<t>=1+2</t>"), std::string::npos);
    EXPECT_NE(sheet.find("<t>007</t>"), std::string::npos);
    EXPECT_NE(sheet.find("caf\xc3\xa9 _x0001_ &lt;b&gt;&amp;amp;&lt;/b&gt;"), std::string::npos);
    // Nothing is left beside the workbook.
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(dir.path())) left.push_back(e.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"out.xlsx"});
}

TEST_F(ResultsFileTest, ExcelWorkbookReadsBackInASpreadsheetReader) {
    // Asks the same interpreter that runs the script below, since another python3 on the path
    // could have different modules.
    if (std::system("/usr/bin/python3 -c 'import openpyxl' >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "python3-openpyxl is not installed (scripts/install-deps installs it)";
    for (int i = 0; i < 250; ++i)
        list.AddItem(Row("http://h/p" + std::to_string(i) + ".htm", i == 1 ? "=1+2" : "caf\xe9 " + std::to_string(i),
                         "htm", ".htm"));
    list.SetSubItem(3, siSize, "007");
    const std::string file = dir.file("out.xlsx");
    ExportToExcel(list, file);
    // A1 and I250 are the corners of the block. B2 is the formula-like title of list row 1, and F4
    // the size of list row 3. B1 is printed as hex so that the output does not depend on the
    // encoding Python picks for a pipe.
    const std::string script = dir.write("read.py",
                                         "import sys, openpyxl\n"
                                         "ws = openpyxl.load_workbook(sys.argv[1]).active\n"
                                         "print(ws.dimensions)\n"
                                         "print(sorted(set(c.data_type for r in ws.iter_rows() for c in r)))\n"
                                         "print(ws['A1'].value, ws['B2'].value, ws['F4'].value, ws['I250'].value)\n"
                                         "print(ws['B1'].value.encode('utf-8').hex())\n");
    std::string out;
    if (FILE* p = ::popen(("/usr/bin/python3 '" + script + "' '" + file + "'").c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        ::pclose(p);
    }
    EXPECT_EQ(out,
              "A1:I250\n"
              "['s']\n"
              "http://h/p0.htm =1+2 007 Unknown\n"
              "636166c3a92030\n");   // "caf\xe9 0": Latin-1 shown as UTF-8
}

// The export does not create folders on the way to its target; it passes the system's reason on in
// the message.
TEST_F(ResultsFileTest, ExcelExportIntoAMissingFolderFailsWithACause) {
    list.AddItem(Row("http://h/", "Home", "htm", ".htm"));
    try {
        ExportToExcel(list, dir.file("no/such/folder/out.xlsx"));
        ADD_FAILURE() << "exported";
    } catch (const EResultsFileError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Cannot create file \"" + dir.file("no/such/folder/out.xlsx") + "\". No such file or directory");
    }
    EXPECT_FALSE(fs::exists(dir.file("no")));
}
