/*
 * Sorts a result list by one column and looks up rows by the start of their URL. Every sort ends
 * in SortResultList, which takes column and direction from the list itself, so the callers set
 * those first. It builds one key per row, sorts row numbers by the keys and then reorders the
 * store once. Both find commands pass through SearchFor to one wrapping search, and share the
 * caller's lastFindText between calls.
 */
#include "app/sortfind.h"

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <vector>

#include "platform/strings.h"

namespace prowl {

namespace {

enum class KeyKind { Text, Number, Date };

KeyKind KindOf(int column) {
    if (column >= 5 && column <= 7) return KeyKind::Number;
    if (column == 8) return KeyKind::Date;
    return KeyKind::Text;
}

unsigned char UpperByte(char c) {
    // The unsigned cast keeps bytes above 127 positive, so they sort after ASCII. Only a to z are
    // changed, whatever the locale.
    const auto u = static_cast<unsigned char>(c);
    return (u >= 'a' && u <= 'z') ? static_cast<unsigned char>(u - 32) : u;
}

int64_t NumberKey(const std::string& text) { return plat::StrToInt64Def(text, 0); }

double DateKey(const std::string& text, const DateParser& parseDate) {
    // Without a parser every date counts as 0, and the stable sort then leaves the rows where they
    // are.
    if (!parseDate) return 0;
    try {
        const double d = parseDate(text);
        return d == d ? d : 0;   // a NaN would break the order
    } catch (...) {
        return 0;
    }
}

// Compares with < alone and avoids subtraction, which could overflow for 64-bit keys.
template <class T>
int Three(T a, T b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}

// Stable sort of the row numbers by one key per row, then the store is reordered.
template <class Key, class Cmp>
void SortByKeys(TResultList& list, const std::vector<Key>& keys, bool descending, Cmp cmp) {
    // For the keys 30, 10, 20 the ascending order becomes 1, 2, 0: each entry is the old number of
    // the row that belongs there.
    std::vector<int> order(keys.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        const int c = cmp(keys[static_cast<size_t>(a)], keys[static_cast<size_t>(b)]);
        // Descending swaps the test and does not reverse the finished order, so equal rows keep
        // their sequence in both directions.
        return descending ? c > 0 : c < 0;
    });
    list.ReorderRows(order);
}

}  // namespace

const std::string& ColumnText(const ResultItem& item, int column) {
    return column == 0 ? item.Caption : item.SubItem(column - 1);
}

void SortResultList(TResultList& list, const DateParser& parseDate) {
    // A list not sorted yet, or one with a column out of range, is sorted by URL.
    const int column = (list.SortColumn() >= 0 && list.SortColumn() < kListColumns) ? list.SortColumn() : 0;
    const int n = list.Count();
    const bool desc = list.SortDescending();
    // Each row's key is made once: a date is parsed n times, not n log n times.
    switch (KindOf(column)) {
        case KeyKind::Number: {
            std::vector<int64_t> keys(static_cast<size_t>(n));
            for (int i = 0; i < n; ++i) keys[static_cast<size_t>(i)] = NumberKey(ColumnText(list.Items(i), column));
            SortByKeys(list, keys, desc, Three<int64_t>);
            break;
        }
        case KeyKind::Date: {
            std::vector<double> keys(static_cast<size_t>(n));
            for (int i = 0; i < n; ++i)
                keys[static_cast<size_t>(i)] = DateKey(ColumnText(list.Items(i), column), parseDate);
            SortByKeys(list, keys, desc, Three<double>);
            break;
        }
        case KeyKind::Text: {
            // Upper-cased copies compare as plain unsigned bytes (memcmp), next to each other.
            std::vector<std::string> keys(static_cast<size_t>(n));
            for (int i = 0; i < n; ++i) {
                std::string& k = keys[static_cast<size_t>(i)];
                // The key is a copy, so the upper-casing never reaches the text shown in the row.
                k = ColumnText(list.Items(i), column);
                for (char& c : k) c = static_cast<char>(UpperByte(c));
            }
            SortByKeys(list, keys, desc, [](const std::string& a, const std::string& b) { return a.compare(b); });
            break;
        }
    }
    // Stores the column really used, which matters when the fallback to 0 was taken.
    list.SetSortColumn(column);
}

void SortListByColumn(TResultList& list, int& sortColumn, int column, const DateParser& parseDate) {
    if (column < 0 || column >= kListColumns) return;
    sortColumn = column;
    list.SetSortColumn(column);
    SortResultList(list, parseDate);
}

void SetListDirection(TResultList& list, bool descending, const DateParser& parseDate) {
    list.SetSortDescending(descending);
    SortResultList(list, parseDate);
}

bool SortByHeaderClick(TResultList& list, int& sortColumn, int column, const DateParser& parseDate) {
    if (!list.ListSorted() || column < 0 || column >= kListColumns) return false;
    // The direction flips only on a second click on the same column; a new column takes over the
    // current direction.
    if (list.SortColumn() == column) list.SetSortDescending(!list.SortDescending());
    list.SetSortColumn(column);
    SortResultList(list, parseDate);
    sortColumn = column;
    return true;
}

// ---------------------------------------------------------------- find

namespace {
bool StartsWithText(const std::string& caption, const std::string& text) {
    // The length test comes first, so a caption shorter than the text is never taken as a match.
    return caption.size() >= text.size() && plat::SameText(std::string_view(caption).substr(0, text.size()), text);
}
}  // namespace

TFindOutcome FindUrlStartingWith(const TResultList& list, int selected, const std::string& text) {
    TFindOutcome out;
    const int n = list.Count();
    if (selected < 0 || selected >= n) selected = -1;
    // With 5 rows and row 2 selected the search visits 3, 4, 0, 1, 2. The selected row comes last
    // in every case, also when it is the bottom one and the start is 0.
    const int start = (selected < 0 || selected == n - 1) ? 0 : selected + 1;
    for (int k = 0; k < n; ++k) {
        const int row = (start + k) % n;
        if (!StartsWithText(list.Items(row).Caption, text)) continue;
        if (row == selected) break;   // the search came round to the selection: nothing else
        out.row = row;
        return out;
    }
    // Chooses the message: a match on the selection alone is reported differently from no match at
    // all.
    const bool onlySelected = selected >= 0 && StartsWithText(list.Items(selected).Caption, text);
    out.error = (onlySelected ? "No other URL starting with: " : "No URL starting with: ") + text + " was found.";
    return out;
}

namespace {
TFindOutcome SearchFor(const TResultList& list, int selected, std::string& lastFindText) {
    lastFindText = plat::Trim(lastFindText);
    // The trimmed text is already stored here, so after blank input the next FindNext opens the
    // input box again.
    if (lastFindText.empty()) return {-1, "URL to Find was not entered."};
    return FindUrlStartingWith(list, selected, lastFindText);
}
}  // namespace

TFindOutcome FindURL(const TResultList& list, int selected, std::string& lastFindText, const AskText& ask) {
    std::string value = lastFindText;
    // On Cancel the empty outcome has neither row nor error, and lastFindText keeps its former
    // text.
    if (!ask || !ask(kFindCaption, kFindPrompt, value)) return {};
    lastFindText = value;
    return SearchFor(list, selected, lastFindText);
}

TFindOutcome FindNext(const TResultList& list, int selected, std::string& lastFindText, const AskText& ask) {
    if (plat::TrimView(lastFindText).empty()) return FindURL(list, selected, lastFindText, ask);
    return SearchFor(list, selected, lastFindText);
}

}  // namespace prowl
