// The result list: one row per URL a scan found, filled through the four scan calls, with the
// status texts and counters of the main window. The window shows it; the results file, the
// reports, the folder tree and the exports read it. Used on the user-interface thread only.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "app/anchorstore.h"
#include "app/packedtexts.h"
#include "crawl/resultsink.h"
#include "platform/stringlist.h"
#include "platform/textarena.h"

namespace prowl {

class TFileTypes;

// Sub-item positions of a row.
enum ResultSubItem : int {
    siDescription = 0,   // file name until a non-empty description replaces it
    siStatus = 1,
    siProtocol = 2,
    siContentType = 3,
    siSize = 4,
    siLinksIn = 5,
    siLinksOut = 6,
    siLastModified = 7,
    siKind = 9,          // LinkKind
    siHost = 10,
    siAnchorFile = 11,   // bare name of the page's anchor-list file
    siExtension = 12,
    siFirstReferrer = 14,  // one referrer entry per referring page from here on
};

// Captions of the nine columns the lists show: the URL, then sub-items 0 to 7.
inline constexpr int kResultColumns = 9;
inline constexpr const char* kResultColumnCaptions[kResultColumns] = {
    "URL", "Description", "Status", "Protocol", "Content-Type", "Size", "Links In", "Links Out", "Last Modified"};

// Ends every referrer entry: the referring page's URL followed by this.
inline constexpr std::string_view kReferrerEnd = "<|>";
// The referring page of an entry: the text before its first "<|>" (the whole entry without one),
// trimmed.
std::string_view ReferrerUrl(std::string_view entry);
// URLs at least this long are looked up from the last row upwards.
inline constexpr size_t kLongUrlLength = 255;

struct ResultItem {
    std::string Caption;              // the URL as the scan gave it
    int ImageIndex = 16;              // FileCategory code
    std::vector<std::string> SubItems;

    // "" when the row has no such sub-item.
    const std::string& SubItem(int index) const;
};

// Texts the window shows while a scan runs.
struct TScanStatusTexts {
    std::string DoneStaticText = "Done : 0";
    std::string ErrorsStaticText = "Errors : 0";
    std::string RetryStaticText = "Level : N/A";   // the level text
    std::string StatusBar1[4];                     // 0 start URL, 1 state, 2 "<n> Links Found", 3 unused
};

// What the window listens to; each member may stay empty.
struct TResultListEvents {
    std::function<void(int row)> BeforeAppend;  // a row is about to be appended at this index
    std::function<void(int row)> AfterAppend;
    std::function<void(int row)> RowChanged;
    std::function<void()> BeforeReset;          // rows cleared or reordered
    std::function<void()> AfterReset;
    std::function<void()> StatusChanged;        // a status text or panel changed
    std::function<void(bool sorted)> SortingChanged;
};

class TResultList : public IResultSink {
public:
    // appFolder with its trailing "/"; the anchor-list files go below it in "~tmp/crwltmp/".
    // Without file types every row gets the code of its kind from the built-in lists.
    explicit TResultList(std::string appFolder, const TFileTypes* fileTypes = nullptr);
    ~TResultList() override;
    TResultList(const TResultList&) = delete;
    TResultList& operator=(const TResultList&) = delete;

    void SetFileTypes(const TFileTypes* fileTypes) { fileTypes_ = fileTypes; }

    // --- rows
    int Count() const { return static_cast<int>(rows_.size()); }
    // The row as its sub-items read, referrer entries as texts: a copy (a row keeps its
    // referrers compactly, as numbers of the list's table of entries). Throws std::out_of_range.
    ResultItem Items(int row) const;
    // The same into out, whose buffers are reused: for walks over many rows.
    void CopyItem(int row, ResultItem& out) const;
    // The texts as the row keeps them, valid until the row next changes.
    std::string_view Caption(int row) const;           // "" for a missing row
    // Bounds-safe: "" for a missing row or sub-item.
    std::string_view SubItem(int row, int index) const;
    int SubItemCount(int row) const;                   // 0 for a missing row
    // The caption and then every sub-item of a row (as SubItem gives them) into texts, in one
    // pass; empty for a missing row. The views are valid until the list changes.
    void RowTexts(int row, std::vector<std::string_view>& texts) const;
    // Row of a URL, -1 when none: shorter than 255 characters the first row from the top whose
    // caption equals it ignoring case, else the last such row from the bottom.
    int FindUrl(std::string_view url) const;
    // Appends a row as it is (results files, projects).
    void AddItem(ResultItem item);
    // Appends many rows at once: the views are told once, as for a reset (results files).
    void AddItems(std::vector<ResultItem> items);
    // Sets one sub-item, growing the row with empty ones when needed.
    void SetSubItem(int row, int index, std::string text);
    void Clear();
    // Reorders the rows (stable); the look-up index follows.
    void SortRows(const std::function<bool(const ResultItem&, const ResultItem&)>& less);
    // Puts the rows in the given order: new row i is the old row order[i] (a permutation of
    // 0..Count()-1; anything else is refused with std::invalid_argument).
    void ReorderRows(const std::vector<int>& order);
    // The rows, in list order, that hold url + "<|>" as one of their referrer entries (ignoring
    // letter case): the pages url links to. Answered from an index of the referrer entries.
    std::vector<int> RowsReferredBy(std::string_view url) const;

    // The list's own sort column (-1 until it is first sorted) and direction.
    int SortColumn() const { return sortColumn_; }
    void SetSortColumn(int column) { sortColumn_ = column; }
    bool SortDescending() const { return sortDescending_; }
    void SetSortDescending(bool descending) { sortDescending_ = descending; }
    // A copy of all rows, for work that must not walk the live list across a message pump.
    std::vector<ResultItem> Snapshot() const;

    // --- the scan calls
    void AddFoundLink(TCrawlerMain* controller, const std::string& url,
                      const std::string& linkKind, const std::string& referrer,
                      const std::string& host, const std::string& extension,
                      const std::string& fileName) override;
    bool AddFoundReferrer(const std::string& url, const std::string& referrer) override;
    void UpdateLinkResult(const std::string& url, const std::string& referrer,
                          const std::string& description, const std::string& status,
                          const std::string& contentType, const std::string& size,
                          const std::string& lastModified, bool onlyReferrer,
                          const std::string& anchors) override;
    bool PageHasBookmark(const std::string& pageUrl, const std::string& anchorName) override;
    void ShowScanStatus(int code, int number) override;
    TRowHandle FoundReferrerRow(TRowHandle row, const std::string& url, const std::string& referrer,
                                TRowHandle refRow) override;
    TRowHandle FoundLinkRow(TCrawlerMain* controller, const std::string& url, const std::string& linkKind,
                            const std::string& referrer, TRowHandle refRow, const std::string& host,
                            const std::string& extension, const std::string& fileName) override;
    TRowHandle UpdateLinkResultRow(TRowHandle row, const std::string& url, const std::string& referrer,
                                   TRowHandle refRow, const std::string& description, const std::string& status,
                                   const std::string& contentType, const std::string& size,
                                   const std::string& lastModified, bool onlyReferrer,
                                   const std::string& anchors) override;
    void BeginScanRows() override;
    void PrefetchRow(TRowHandle row, int step) const override;
    bool PageHasBookmarkRow(TRowHandle row, const std::string& pageUrl, const std::string& anchorName) override;

    void IncErrorCount();
    void IncDoneCount();
    // True: rows may be sorted by a header click; false: rows stay in order of arrival.
    void SetListSorting(bool sorted);
    bool ListSorted() const { return sorted_; }

    // --- status model and counters
    const TScanStatusTexts& Status() const { return status_; }
    void SetDoneText(std::string text);
    void SetErrorsText(std::string text);
    void SetLevelText(std::string text);
    void SetStatusPanel(int panel, std::string text);   // panels 0 to 3; others ignored
    int linksFoundCount = 0;
    int pagesDoneCount = 0;
    // The hidden log memo of the result page.
    plat::TStringList Memo1;

    // Folder of the anchor-list files, with its trailing "/".
    const std::string& AnchorFolder() const { return anchorFolder_; }
    // Anchor-list files are written on a thread of their own. Waits until every file handed
    // out so far is on the disk; a row whose file could not be written loses its file name.
    void FlushAnchorFiles();

    TResultListEvents Events;

private:
    struct Row;
    std::vector<std::unique_ptr<Row>> rows_;
    const TFileTypes* fileTypes_;
    std::string appFolder_;
    std::string anchorFolder_;
    TScanStatusTexts status_;
    bool sorted_ = false;
    int sortColumn_ = -1;
    bool sortDescending_ = false;
    int nextAnchorNumber_ = 0;     // where the search for a free anchor-file name starts
    // Names in the anchor folder when this scan's first file was handed out; they are skipped.
    std::unordered_set<std::string> takenAnchorNames_;
    bool anchorFolderListed_ = false;
    class AnchorWriter;
    std::unique_ptr<AnchorWriter> anchorWriter_;
    // The anchor files this list wrote since the last reset, and those the bookmark check read
    // from the disk: a page's bookmarks cost one look-up each, not a file read or a search.
    TAnchorStore anchors_;

    // Look-up index: per distinct ASCII-folded caption its hash and its first and last row.
    struct IndexSlot {
        uint64_t hash = 0;
        int first = -1;   // -1: a free slot
        int last = -1;
    };
    mutable std::vector<IndexSlot> slots_;   // a power of two long, at most half used
    mutable size_t slotsUsed_ = 0;
    mutable bool indexValid_ = false;   // built at the first look-up by URL, kept from then on
    // Row handles carry the generation of the rows: a reorder, a clear or an append that a
    // scan's URL table did not see starts a new one. scanGen_: the generation of a scan whose
    // table has seen every row (0: none), where a URL without a handle has no row.
    uint32_t rowGen_ = 1;
    uint32_t scanGen_ = 0;
    void RowsChanged() { ++rowGen_; }
    TRowHandle HandleOf(int row) const { return (static_cast<uint64_t>(rowGen_) << 32) | static_cast<uint32_t>(row); }
    // The row of a handle (the URL's row, -1 for none), looked up by URL when the handle is stale.
    int RowOf(TRowHandle handle, std::string_view url) const;
    // The slot of url's folded caption, or the free slot where it would go (null: no table).
    IndexSlot* FindSlot(std::string_view url, uint64_t hash) const;
    void IndexRow(int row) const;

    void IndexAppended(int row);
    void RebuildIndex() const;
    void RowsReordered();

    // The referrer entries of every row, each distinct text once; rows hold their numbers. A
    // text's fold is the number of the first text equal to it ignoring case: "already
    // recorded" compares folds. Cleared with the rows.
    struct TEntryTable {
        std::vector<std::string_view> texts;   // into arena
        std::vector<uint32_t> folds;
        plat::TTextArena arena;
        // Both keyed by the folded hash: texts equal in any letter case share it.
        plat::TFlatIndex exact;    // -> the number of the text equal to it
        plat::TFlatIndex folded;   // -> the number of the first text equal to it ignoring case
        uint32_t Intern(std::string_view text);
        // The fold of text when some entry equals it ignoring case, else -1.
        int64_t FoldOf(std::string_view text) const;
        void Clear();
        // The referring page whose entry was last added to a row, and the entry's number: the
        // links of one page all name it, so they skip hashing its entry again.
        std::string lastPage;
        uint32_t lastId = 0;
        bool lastValid = false;
    };
    TEntryTable entries_;
    TTextCodes codes_;   // the sub-item texts rows keep as references; cleared with the rows
    TCountTexts countTexts_;   // the texts of Links In and Links Out, which rows keep as numbers
    // The form of a sub-item's text in a row, and back.
    std::string_view Code(size_t sub, std::string_view text, std::string& scratch);
    std::string_view SubText(const Row& row, size_t sub) const;
    // The text a reader sees of sub-item sub whose stored form is stored.
    std::string_view SubText(const Row& row, size_t sub, std::string_view stored) const;
    // Rows per fold of a referrer entry, made at the first RowsReferredBy and kept up to date
    // from then on (a scan alone never asks, and pays nothing for it).
    mutable std::unordered_map<uint32_t, std::vector<Row*>> refIndex_;
    mutable bool refIndexValid_ = false;
    void IndexReferrers(Row& row) const;
    std::unique_ptr<Row> MakeRow(ResultItem item);
    void AppendRow(std::unique_ptr<Row> row);
    bool HasReferrer(const Row& row, int64_t fold) const;
    void AppendReferrer(Row& row, uint32_t id);
    void RaiseLinksOut(std::string_view referrer, const TRowHandle* refRow = nullptr);
    bool AddReferrerEntry(Row& row, std::string_view referrer);
    // The number of the entry referrer + "<|>", stored when new.
    uint32_t ReferrerEntry(std::string_view referrer);
    bool AddReferrerToRow(int row, std::string_view ref);
    void FoundLinkDone(bool changed, std::string_view ref, const TRowHandle* refRow = nullptr);
    // What FoundLinkRow hands to AddFoundLink: the referrer's handle, and back the row.
    struct {
        bool active = false;
        TRowHandle refRow = kUnknownRow;
        TRowHandle handle = kUnknownRow;
    } scanCall_;
    // row: the handle to resolve, or null for a look-up by URL; the row's handle, kUnknownRow for none.
    TRowHandle UpdateRowResult(const TRowHandle* row, const std::string& url, const std::string& referrer, const TRowHandle* refRow,
                         const std::string& description, const std::string& status, const std::string& contentType,
                         const std::string& size, const std::string& lastModified, bool onlyReferrer,
                         const std::string& anchors);
    // The row of the last referrer whose links-out count was raised: a page's links all name it.
    std::string lastReferrer_;
    mutable int lastReferrerRow_ = -1;
    std::string WriteAnchorFile(const std::string& anchors);
    bool ListAnchorFolder();
    static int RaiseCount(std::string& text, std::string_view label);
    void NotifyRow(int row);
    void NotifyStatus();
};

}  // namespace prowl
