// Sorting the result lists by one of their nine columns and finding a URL by the start of its
// text. The rules work on the result store itself (not on a view of it), so the reports, the
// folder tree and Find see the order the user chose.
#pragma once
#include <functional>
#include <string>

#include "app/resultlist.h"

namespace prowl {

// The nine columns: 0 URL, 1 Description, 2 Status, 3 Protocol, 4 Content-Type, 5 Size,
// 6 Links In, 7 Links Out, 8 Last Modified.
inline constexpr int kListColumns = 9;

// Turns a Last-Modified text into a date value (0 for no date): Tdb::ParseHttpDate.
using DateParser = std::function<double(const std::string&)>;

// The text a row shows in a column: the caption for 0, else sub-item column - 1.
const std::string& ColumnText(const ResultItem& item, int column);

// Sorts the list by its own column (URL when it has none yet) and direction: upper-cased ASCII
// byte by byte for columns 0 to 4, 64-bit integers (a text that is not one counts as 0) for 5
// to 7, dates for 8. Stable, so rows that compare equal keep their order.
void SortResultList(TResultList& list, const DateParser& parseDate);

// "by <column>": sortColumn and the list's column become column; the list is sorted.
void SortListByColumn(TResultList& list, int& sortColumn, int column, const DateParser& parseDate);
// "Ascending" / "Descending": the list's direction is set and it is sorted again; sortColumn
// stays.
void SetListDirection(TResultList& list, bool descending, const DateParser& parseDate);
// A click on a column header: the column the list is sorted by reverses its direction first.
// False (nothing sorted) while the list's sorting is off, as during a scan.
bool SortByHeaderClick(TResultList& list, int& sortColumn, int column, const DateParser& parseDate);

// ---------------------------------------------------------------- Find URL / Find Next

inline constexpr const char* kFindCaption = "Find URL";
inline constexpr const char* kFindPrompt = "Enter the URL to Find";

// What a find command ends with: a row to select, or the text of an error box, or neither
// (the input box was cancelled).
struct TFindOutcome {
    int row = -1;
    std::string error;
};

// The input box: true on OK with value holding the text, false on Cancel.
using AskText = std::function<bool(const std::string& caption, const std::string& prompt, std::string& value)>;

// The first row after the selected one (wrapping round to the top) whose URL begins with text,
// ignoring letter case; selected is -1 when no row is selected. text is trimmed and not empty.
TFindOutcome FindUrlStartingWith(const TResultList& list, int selected, const std::string& text);
// Find URL: asks for the text (pre-filled with lastFindText), keeps it trimmed in lastFindText
// and searches.
TFindOutcome FindURL(const TResultList& list, int selected, std::string& lastFindText, const AskText& ask);
// Find Next: searches again for lastFindText; without one it is Find URL.
TFindOutcome FindNext(const TResultList& list, int selected, std::string& lastFindText, const AskText& ask);

}  // namespace prowl
