// Results files (".qbrklsr"): one line per row of the result list, the URL, "<||>" and the comma
// text of the row's sub-items, so a saved scan can be opened again; the copy of the scan log
// that travels with one (".qbrklsl"); and the two exports, CSV and an Excel workbook (.xlsx).
// The scan tool writes its rows through the same line format.
#pragma once
#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "app/reporttemplate.h"   // kNoResultsToOutput, shared with the reports
#include "platform/prompts.h"

namespace prowl {

struct ResultItem;
class TResultList;
class TFileTypes;

inline constexpr std::string_view kResultsSeparator = "<||>";
inline constexpr const char* kResultsFileExt = ".qbrklsr";
inline constexpr const char* kResultsLogExt = ".qbrklsl";
// A line longer than this is not read (its row is skipped and the skip reported), so a damaged
// file cannot make a reader hold more than this of one line.
inline constexpr size_t kMaxResultsLine = size_t{64} << 20;

inline constexpr const char* kNoResultsToSave = "There are no results to save.";
inline constexpr const char* kNotAResultsFile = "The file is not a valid results file.";
inline constexpr const char* kErrorSavingScanLog = "Error saving scan log.";

// Errors of the results file operations that carry the user's text (what()).
class EResultsFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// --- the line format

// Appends one row's line, ended by CR LF. A CR or LF inside the URL or an item is written as a
// blank (it would split the row); a URL holding "<||>" has its "<" and ">" percent-encoded, so
// the first "<||>" of a line always ends the URL.
void AppendResultsLine(std::string& out, const ResultItem& item);
// The same for a row of the list, read in place.
void AppendResultsLine(std::string& out, const TResultList& results, int row);
// Every row's line, in list order.
std::string ResultsFileText(const TResultList& results);
// The same lines written to fileName row by row, through a temp file renamed over it (synced to
// the disk first when sync is set): a large list's file is never held in memory whole. Throws
// plat::EFileError; the old file then stays whole.
void WriteResultsFile(const TResultList& results, const std::string& fileName, bool sync);
// One line (without its line end) back into a row: the text before the first "<||>" is the
// caption, the rest the sub-items; the icon from types (built-in lists when null). False, with
// row untouched, when the line has no "<||>".
bool ParseResultsLine(std::string_view line, ResultItem& row, const TFileTypes* types);

// What a read had to leave out. A file is read as far as it goes: lines without "<||>" and
// over-long lines are skipped, and a file that ends inside a line keeps what that line holds.
struct TResultsLoadReport {
    int rows = 0;
    int linesWithoutSeparator = 0;
    int linesTooLong = 0;
    bool endsInsideLine = false;   // no line break at the end: the last row may be cut short

    bool Complete() const { return linesWithoutSeparator == 0 && linesTooLong == 0 && !endsInsideLine; }
    // The warning for the user ("" when complete).
    std::string Text(const std::string& fileName) const;
};

// Reads the rows of a results file. Throws plat::EFileError when it cannot be opened or read,
// EResultsFileError(kNotAResultsFile) when its first line has no "<||>". An empty file gives
// no rows. Lines longer than maxLine are skipped.
std::vector<ResultItem> ReadResultsFile(const std::string& path, const TFileTypes* types,
                                        TResultsLoadReport& report, size_t maxLine = kMaxResultsLine);

// --- the window's operations

// The results file and the scan log that View Log opens ("" for the program folder's scan.log).
struct TResultsFileNames {
    std::string currentResultsFile;
    std::string currentLogFile;
    void Clear() {
        currentResultsFile.clear();
        currentLogFile.clear();
    }
};

// fileName with its extension replaced by ".qbrklsl" (appended when it has none).
std::string LogCopyName(const std::string& fileName);
// The name the Save command saves to: the chosen name trimmed, with ".qbrklsr" appended unless
// it already ends so (in any letter case).
std::string ResultsFileNameFor(const std::string& chosen);

// Writes the rows (through a temp file and a rename) and then the log copy beside them: the
// source log is names.currentLogFile, or appFolder + "scan.log". The copy is made only with
// logging on; an old copy of that name is removed either way, unless it is the source log
// itself. A copy that fails is silent (View Log then names the missing log).
// Throws EResultsFileError(kNoResultsToSave) for an empty list, plat::EFileError when the file
// cannot be written (the old file stays as it was).
void SaveResultsFile(const TResultList& results, const std::string& fileName, const std::string& appFolder,
                     bool logging, TResultsFileNames& names);
// Replaces the rows of results with those of the file: the list is emptied with its log memo and
// counters, the names cleared; with onlyIfExists a missing file leaves the list empty. On
// success names hold the file and its log copy. Throws as ReadResultsFile (the list stays
// empty and the names cleared).
TResultsLoadReport LoadResultsFile(TResultList& results, const std::string& fileName, bool onlyIfExists,
                                   const TFileTypes* types, TResultsFileNames& names);

// The file dialogs of the Save and Open commands and the two exports, as first shown.
plat::TFileDialog ResultsSaveDialog();
plat::TFileDialog ResultsOpenDialog();
plat::TFileDialog CsvSaveDialog();
plat::TFileDialog ExcelSaveDialog();

// --- exports

// The CSV export: the nine column captions, then per row the URL and sub-items 0 to 7 (a
// missing one left out with its comma), lines ended by CR LF; a value holding a comma, a double
// quote, CR or LF is quoted, its quotes doubled.
std::string CsvText(const TResultList& results);
// Writes CsvText through a temp file and a rename. Throws plat::EFileError.
void ExportToCsv(const TResultList& results, const std::string& fileName);
// A workbook of one sheet: row i holds row i of the list, columns A to I the URL and sub-items
// 0 to 7, every cell a text (shown as UTF-8 when the bytes are valid UTF-8, else as Latin-1).
// Written to a temp file in the same folder and renamed. Throws EResultsFileError with the cause.
void ExportToExcel(const TResultList& results, const std::string& fileName);

}  // namespace prowl
