#include "app/resultlist.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <unordered_set>
#include <utility>

#include "app/filetypes.h"
#include "app/packedtexts.h"
#include "crawl/parseutils.h"
#include "platform/apppaths.h"
#include "platform/strings.h"
#include "platform/thread.h"
#include "platform/workqueue.h"

namespace prowl {

namespace {

const std::string kEmpty;
// Referrer lists up to this length are searched through their hashes directly; longer ones
// through a set of the hashes first.
constexpr size_t kDirectReferrerSearch = 32;

using plat::FoldedHash;   // URL and referrer look-ups ignore letter case

const TFileTypes& BuiltinFileTypes() {
    static const TFileTypes types;
    return types;
}

// Lets the window handle pending events (and the Stop button) between scan calls.
void PumpMessages() { plat::Application::ProcessMessages(); }

std::string AnchorFileName(int n) { return n == 0 ? std::string("~0") : "~0" + plat::IntToStr(n); }

// Raises the count in text i of texts by one.
void RaiseNumber(TPackedTexts& texts, size_t i) {
    // A plain count of up to nine digits is raised in place.
    const std::string_view text = texts.Get(i);
    const size_t n = text.size();
    bool plain = n > 0 && n <= 9 && (text[0] != '0' || n == 1);
    for (size_t k = 0; plain && k < n; ++k) plain = text[k] >= '0' && text[k] <= '9';
    if (plain && text.find_first_not_of('9') != std::string_view::npos) {
        char* digits = texts.MutableText(i);
        size_t k = n;
        while (digits[k - 1] == '9') digits[--k] = '0';
        ++digits[k - 1];
        return;
    }
    // All nines gain a digit; anything else is read as a number first.
    texts.Set(i, plain ? "1" + std::string(n, '0') : plat::IntToStr(static_cast<int64_t>(plat::StrToIntDef(std::string(text), 0)) + 1));
}

// Links In and Links Out are kept as numbers while they read as plain counts; kTextCount: the
// row's text is the value (read from a file, or raised past kCountLimit as a text is).
constexpr uint32_t kTextCount = UINT32_MAX;
constexpr uint32_t kCountLimit = 999999999;

// The count text reads as when it is a plain one (digits, no leading zero, at most nine of
// them), else kTextCount.
uint32_t PlainCount(std::string_view text) {
    const size_t n = text.size();
    if (n == 0 || n > 9 || (text[0] == '0' && n > 1)) return kTextCount;
    uint32_t v = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return kTextCount;
        v = v * 10 + static_cast<uint32_t>(c - '0');
    }
    return v;
}

bool IsCountSubItem(size_t sub) { return sub == siLinksIn || sub == siLinksOut; }

}  // namespace

namespace {

// The referrer entries of a row as numbers of the entry table: most rows have one or two, kept
// in place; more go to the heap.
class TRefList {
public:
    TRefList() = default;
    ~TRefList() {
        if (cap_ > kInline) delete[] u_.heap;
    }
    TRefList(const TRefList&) = delete;
    TRefList& operator=(const TRefList&) = delete;

    size_t size() const { return size_; }
    const uint32_t* begin() const { return data(); }
    // Where the entries live when they are not kept in place (null otherwise).
    const void* HeapBlock() const { return cap_ > kInline ? u_.heap : nullptr; }
    const uint32_t* end() const { return data() + size_; }
    uint32_t operator[](size_t i) const { return data()[i]; }
    uint32_t& operator[](size_t i) { return data()[i]; }
    void push_back(uint32_t id) {
        if (size_ == cap_) Grow(size_t{cap_} * 2);
        data()[size_++] = id;
    }
    // Grows to n entries, the new ones id (never shrinks).
    void resize(size_t n, uint32_t id) {
        if (n > cap_) Grow(std::max<size_t>(n, size_t{cap_} * 2));
        for (size_t i = size_; i < n; ++i) data()[i] = id;
        size_ = static_cast<uint32_t>(std::max<size_t>(n, size_));
    }

private:
    static constexpr uint32_t kInline = 2;
    union {
        uint32_t local[kInline];
        uint32_t* heap;
    } u_{};
    uint32_t size_ = 0, cap_ = kInline;
    const uint32_t* data() const { return cap_ > kInline ? u_.heap : u_.local; }
    uint32_t* data() { return cap_ > kInline ? u_.heap : u_.local; }
    void Grow(size_t n) {
        if (n > UINT32_MAX) throw std::length_error("too many referrer entries");
        auto* grown = new uint32_t[n];
        std::copy(begin(), end(), grown);
        if (cap_ > kInline) delete[] u_.heap;
        u_.heap = grown;
        cap_ = static_cast<uint32_t>(n);
    }
};

// The folds of a row's many referrer entries: an open-addressing set of numbers, 4 bytes a slot.
class TFoldSet {
public:
    bool count(uint32_t fold) const {
        const size_t mask = slots_.size() - 1;
        for (size_t i = Place(fold, mask);; i = (i + 1) & mask) {
            if (slots_[i] == 0) return false;
            if (slots_[i] == fold + 1) return true;
        }
    }
    void insert(uint32_t fold) {
        if ((used_ + 1) * 2 > slots_.size()) {
            std::vector<uint32_t> old(std::max<size_t>(64, slots_.size() * 2), 0);
            old.swap(slots_);
            used_ = 0;
            for (const uint32_t v : old)
                if (v != 0) Put(v);
        }
        Put(fold + 1);
    }

private:
    std::vector<uint32_t> slots_;   // fold + 1; 0: a free slot
    size_t used_ = 0;
    static size_t Place(uint32_t fold, size_t mask) {
        return static_cast<size_t>(((fold + 1ULL) * 0x9E3779B97F4A7C15ULL) >> 32) & mask;
    }
    void Put(uint32_t stored) {
        const size_t mask = slots_.size() - 1;
        size_t i = Place(stored - 1, mask);
        while (slots_[i] != 0 && slots_[i] != stored) i = (i + 1) & mask;
        if (slots_[i] == 0) {
            slots_[i] = stored;
            ++used_;
        }
    }
};

}  // namespace

struct TResultList::Row {
    TPackedTexts texts;              // the caption, then the sub-items before the referrer entries
    TRefList refs;                   // the referrer entries, as numbers of the entry table
    // The folds of the entries of a row with many of them (a page linked from everywhere).
    std::unique_ptr<TFoldSet> foldSet;
    int image = 16;
    int pos = 0;                     // the row's place in the list, kept through appends and sorts
    // Links In and Links Out (kTextCount: kept in texts). A count's own text is then empty.
    uint32_t counts[2] = {kTextCount, kTextCount};

    std::string_view Caption() const { return texts.Get(0); }
    size_t SubCount() const { return texts.Count() - 1; }
    std::string_view Sub(size_t i) const { return texts.Get(i + 1); }
    void SetSub(size_t i, std::string_view text) { texts.Set(i + 1, text); }
    // Grows the sub-items before the referrer entries to n (at most that many).
    void GrowTo(size_t n) { texts.GrowTo(std::min<size_t>(n, siFirstReferrer) + 1); }
    uint32_t& Count(size_t sub) { return counts[sub - siLinksIn]; }
    uint32_t Count(size_t sub) const { return counts[sub - siLinksIn]; }
    // Sets Links In or Links Out from a text: as a number when it is a plain count.
    void SetCountText(size_t sub, std::string_view text) {
        GrowTo(sub + 1);
        Count(sub) = PlainCount(text);
        SetSub(sub, Count(sub) == kTextCount ? text : std::string_view());
    }
    // Raises Links In or Links Out by one.
    void RaiseCount(size_t sub) {
        uint32_t& c = Count(sub);
        if (c < kCountLimit) {
            ++c;
            return;
        }
        GrowTo(sub + 1);
        if (c != kTextCount) SetSub(sub, std::to_string(c));
        c = kTextCount;
        RaiseNumber(texts, sub + 1);
    }
};

const std::string& ResultItem::SubItem(int index) const {
    if (index < 0 || static_cast<size_t>(index) >= SubItems.size()) return kEmpty;
    return SubItems[static_cast<size_t>(index)];
}

uint32_t TResultList::TEntryTable::Intern(std::string_view text) {
    const uint64_t hash = FoldedHash(text);
    const int64_t known = exact.Find(hash, [&](uint32_t k) { return texts[k] == text; });
    if (known >= 0) return static_cast<uint32_t>(known);
    const auto id = static_cast<uint32_t>(texts.size());
    const int64_t fold = folded.Find(hash, [&](uint32_t k) { return plat::SameText(texts[k], text); });
    texts.push_back(arena.Store(text));
    exact.Insert(hash, id);
    if (fold < 0) folded.Insert(hash, id);
    folds.push_back(fold < 0 ? id : static_cast<uint32_t>(fold));
    return id;
}

int64_t TResultList::TEntryTable::FoldOf(std::string_view text) const {
    return folded.Find(FoldedHash(text), [&](uint32_t k) { return plat::SameText(texts[k], text); });
}

void TResultList::TEntryTable::Clear() {
    lastValid = false;
    lastPage.clear();
    exact.Clear();
    folded.Clear();
    folds.clear();
    folds.shrink_to_fit();
    texts.clear();
    texts.shrink_to_fit();
    arena.Clear();
}

TResultList::TResultList(std::string appFolder, const TFileTypes* fileTypes)
    : fileTypes_(fileTypes), appFolder_(std::move(appFolder)) {
    if (!appFolder_.empty() && appFolder_.back() != '/') appFolder_ += '/';
    anchorFolder_ = plat::AppPath(appFolder_, "~tmp\\crwltmp\\");
}

// The writer finishes the files still queued before its thread ends.
TResultList::~TResultList() = default;

// ---------------------------------------------------------------- rows

// Sub-items that repeat from row to row are kept as references to one copy.
static bool IsCodedSubItem(size_t i) {
    switch (i) {
        case siStatus: case siProtocol: case siContentType: case siLastModified: case siKind: case siHost:
        case siExtension:
            return true;
        default:
            return false;
    }
}

std::string_view TResultList::Code(size_t sub, std::string_view text, std::string& scratch) {
    return IsCodedSubItem(sub) ? codes_.Code(text, scratch) : text;
}

std::string_view TResultList::SubText(const Row& row, size_t sub) const { return SubText(row, sub, row.Sub(sub)); }

std::string_view TResultList::SubText(const Row& row, size_t sub, std::string_view stored) const {
    if (IsCountSubItem(sub) && row.Count(sub) != kTextCount) return countTexts_.Text(row.Count(sub));
    return IsCodedSubItem(sub) ? codes_.Decode(stored) : stored;
}

ResultItem TResultList::Items(int row) const {
    ResultItem item;
    CopyItem(row, item);
    return item;
}

void TResultList::CopyItem(int row, ResultItem& out) const {
    if (row < 0 || row >= Count()) throw std::out_of_range("result row " + plat::IntToStr(row));
    const Row& r = *rows_[static_cast<size_t>(row)];
    out.Caption.assign(r.Caption());
    out.ImageIndex = r.image;
    const size_t head = r.SubCount();
    out.SubItems.resize(head + r.refs.size());
    for (size_t i = 0; i < head; ++i) out.SubItems[i].assign(SubText(r, i));
    for (size_t k = 0; k < r.refs.size(); ++k) out.SubItems[head + k].assign(entries_.texts[r.refs[k]]);
}

std::string_view TResultList::Caption(int row) const {
    if (row < 0 || row >= Count()) return {};
    return rows_[static_cast<size_t>(row)]->Caption();
}

std::string_view TResultList::SubItem(int row, int index) const {
    if (row < 0 || row >= Count() || index < 0) return {};
    const Row& r = *rows_[static_cast<size_t>(row)];
    const auto i = static_cast<size_t>(index);
    if (i < r.SubCount()) return SubText(r, i);
    if (i >= siFirstReferrer && i - siFirstReferrer < r.refs.size()) return entries_.texts[r.refs[i - siFirstReferrer]];
    return {};
}

int TResultList::SubItemCount(int row) const {
    if (row < 0 || row >= Count()) return 0;
    const Row& r = *rows_[static_cast<size_t>(row)];
    return static_cast<int>(r.SubCount() + r.refs.size());
}

void TResultList::RowTexts(int row, std::vector<std::string_view>& texts) const {
    texts.clear();
    if (row < 0 || row >= Count()) return;
    // Rows are read in order (a results file): the rows a little ahead are fetched into the
    // cache meanwhile, first the row itself, then its texts and referrer numbers.
    const size_t near = static_cast<size_t>(row) + 4, far = static_cast<size_t>(row) + 8;
    if (far < rows_.size()) __builtin_prefetch(rows_[far].get());
    if (near < rows_.size()) {
        const Row& next = *rows_[near];
        next.texts.Prefetch();
        __builtin_prefetch(next.refs.begin());
    }
    const Row& r = *rows_[static_cast<size_t>(row)];
    const size_t head = std::max<size_t>(r.texts.Count(), 1);
    texts.resize(head + r.refs.size());
    r.texts.GetAll(texts.data());
    for (size_t i = 1; i < head; ++i) texts[i] = SubText(r, i - 1, texts[i]);
    for (size_t k = 0; k < r.refs.size(); ++k) texts[head + k] = entries_.texts[r.refs[k]];
}

// The index is an open-addressing table of {folded hash, first row, last row} per distinct
// folded caption: a look-up touches one slot and, on a hash match, the row's caption.
TResultList::IndexSlot* TResultList::FindSlot(std::string_view url, uint64_t hash) const {
    if (slots_.empty()) return nullptr;
    const size_t mask = slots_.size() - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
        IndexSlot& slot = slots_[i];
        if (slot.first < 0) return &slot;
        if (slot.hash == hash && plat::SameText(rows_[static_cast<size_t>(slot.first)]->Caption(), url))
            return &slot;
    }
}

void TResultList::IndexRow(int row) const {
    if ((slotsUsed_ + 1) * 2 > slots_.size()) {
        // Grown to twice its size: the slots move by their stored hashes, no caption is read.
        std::vector<IndexSlot> old(std::max<size_t>(64, slots_.size() * 2));
        old.swap(slots_);
        const size_t mask = slots_.size() - 1;
        for (const IndexSlot& s : old) {
            if (s.first < 0) continue;
            size_t i = s.hash & mask;
            while (slots_[i].first >= 0) i = (i + 1) & mask;
            slots_[i] = s;
        }
    }
    const std::string_view caption = rows_[static_cast<size_t>(row)]->Caption();
    const uint64_t hash = FoldedHash(caption);
    IndexSlot* slot = FindSlot(caption, hash);
    if (slot->first < 0) {
        *slot = {hash, row, row};
        ++slotsUsed_;
    } else {
        slot->first = std::min(slot->first, row);
        slot->last = std::max(slot->last, row);
    }
}

void TResultList::RebuildIndex() const {
    slots_.assign(std::max<size_t>(64, std::bit_ceil(rows_.size() * 2 + 1)), IndexSlot{});
    slotsUsed_ = 0;
    lastReferrerRow_ = -1;
    for (size_t i = 0; i < rows_.size(); ++i) IndexRow(static_cast<int>(i));
    indexValid_ = true;
}

void TResultList::IndexAppended(int row) {
    if (indexValid_) IndexRow(row);
}

int TResultList::FindUrl(std::string_view url) const {
    if (!indexValid_) RebuildIndex();
    const IndexSlot* slot = FindSlot(url, FoldedHash(url));
    if (!slot || slot->first < 0) return -1;
    return url.size() < kLongUrlLength ? slot->first : slot->last;
}

int TResultList::RowOf(TRowHandle handle, std::string_view url) const {
    if (handle != kUnknownRow && (handle >> 32) == rowGen_) {
        const auto row = static_cast<uint32_t>(handle);
        if (row < rows_.size()) return static_cast<int>(row);
    }
    if (handle == kUnknownRow && scanGen_ == rowGen_) return -1;
    return FindUrl(url);
}

void TResultList::BeginScanRows() { scanGen_ = rows_.empty() ? rowGen_ : 0; }

void TResultList::PrefetchRow(TRowHandle handle, int step) const {
    if (handle == kUnknownRow || (handle >> 32) != rowGen_) return;
    const auto row = static_cast<uint32_t>(handle);
    if (row >= rows_.size()) return;
    const Row* r = rows_[row].get();
    if (step == 0) {
        __builtin_prefetch(r);
        return;
    }
    __builtin_prefetch(r->texts.Block());
    if (const void* heap = r->refs.HeapBlock()) __builtin_prefetch(heap);
}

void TResultList::AppendRow(std::unique_ptr<Row> row) {
    const int at = Count();
    if (Events.BeforeAppend) Events.BeforeAppend(at);
    row->pos = at;
    rows_.push_back(std::move(row));
    IndexAppended(at);
    if (refIndexValid_) IndexReferrers(*rows_.back());
    if (Events.AfterAppend) Events.AfterAppend(at);
}

// A row from a whole item: its referrer entries go into the entry table.
std::unique_ptr<TResultList::Row> TResultList::MakeRow(ResultItem item) {
    auto row = std::make_unique<Row>();
    row->image = item.ImageIndex;
    const auto& subs = item.SubItems;
    const size_t head = std::min<size_t>(subs.size(), siFirstReferrer);
    std::string_view texts[siFirstReferrer + 1];
    std::string scratch[siFirstReferrer];
    texts[0] = item.Caption;
    for (size_t i = 0; i < head; ++i) {
        if (IsCountSubItem(i)) {
            row->Count(i) = PlainCount(subs[i]);
            if (row->Count(i) != kTextCount) continue;   // kept as a number, its text left empty
        }
        texts[i + 1] = Code(i, subs[i], scratch[i]);
    }
    row->texts.Assign(texts, head + 1);
    for (size_t i = head; i < subs.size(); ++i) AppendReferrer(*row, entries_.Intern(subs[i]));
    return row;
}

void TResultList::AddItem(ResultItem item) {
    RowsChanged();
    AppendRow(MakeRow(std::move(item)));
}

void TResultList::AddItems(std::vector<ResultItem> items) {
    if (items.empty()) return;
    RowsChanged();
    if (Events.BeforeReset) Events.BeforeReset();
    rows_.reserve(rows_.size() + items.size());
    for (ResultItem& item : items) {
        auto row = MakeRow(std::move(item));
        row->pos = Count();
        rows_.push_back(std::move(row));
        IndexAppended(Count() - 1);
        if (refIndexValid_) IndexReferrers(*rows_.back());
    }
    if (Events.AfterReset) Events.AfterReset();
}

void TResultList::SetSubItem(int row, int index, std::string text) {
    if (row < 0 || row >= Count() || index < 0) return;
    Row& r = *rows_[static_cast<size_t>(row)];
    const auto i = static_cast<size_t>(index);
    if (IsCountSubItem(i)) {
        r.SetCountText(i, text);
    } else if (i < siFirstReferrer) {
        r.GrowTo(i + 1);
        std::string scratch;
        r.SetSub(i, Code(i, text, scratch));
    } else {
        r.GrowTo(siFirstReferrer);
        if (r.refs.size() <= i - siFirstReferrer) r.refs.resize(i - siFirstReferrer + 1, entries_.Intern(""));
        r.refs[i - siFirstReferrer] = entries_.Intern(text);
        r.foldSet.reset();
        if (r.refs.size() > kDirectReferrerSearch) {
            r.foldSet = std::make_unique<TFoldSet>();
            for (const uint32_t id : r.refs) r.foldSet->insert(entries_.folds[id]);
        }
        refIndex_.clear();
        refIndexValid_ = false;
    }
    NotifyRow(row);
}

void TResultList::Clear() {
    // Files still being written belong to the rows that go now.
    FlushAnchorFiles();
    if (Events.BeforeReset) Events.BeforeReset();
    rows_.clear();
    codes_.Clear();
    entries_.Clear();
    refIndex_.clear();
    refIndexValid_ = false;
    slots_.clear();
    slots_.shrink_to_fit();
    slotsUsed_ = 0;
    indexValid_ = false;
    RowsChanged();
    lastReferrerRow_ = -1;
    anchors_.Clear();
    if (Events.AfterReset) Events.AfterReset();
}

void TResultList::SortRows(const std::function<bool(const ResultItem&, const ResultItem&)>& less) {
    // The comparison reads whole rows: each is made once, then the order is applied.
    std::vector<ResultItem> items(rows_.size());
    for (size_t i = 0; i < rows_.size(); ++i) CopyItem(static_cast<int>(i), items[i]);
    std::vector<int> order(rows_.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        return less(items[static_cast<size_t>(a)], items[static_cast<size_t>(b)]);
    });
    ReorderRows(order);
}

void TResultList::ReorderRows(const std::vector<int>& order) {
    if (order.size() != rows_.size()) throw std::invalid_argument("row order of the wrong length");
    std::vector<char> seen(rows_.size(), 0);
    for (const int from : order) {
        if (from < 0 || static_cast<size_t>(from) >= rows_.size() || seen[static_cast<size_t>(from)])
            throw std::invalid_argument("row order is no permutation");
        seen[static_cast<size_t>(from)] = 1;
    }
    std::vector<std::unique_ptr<Row>> sorted(rows_.size());
    for (size_t i = 0; i < order.size(); ++i) sorted[i] = std::move(rows_[static_cast<size_t>(order[i])]);
    if (Events.BeforeReset) Events.BeforeReset();
    rows_.swap(sorted);
    RowsReordered();
}

// After a sort: the rows learn their places and the URL index is built again at once, since
// which row a look-up finds first depends on the order.
void TResultList::RowsReordered() {
    for (size_t i = 0; i < rows_.size(); ++i) rows_[i]->pos = static_cast<int>(i);
    RowsChanged();
    RebuildIndex();
    if (Events.AfterReset) Events.AfterReset();
}

void TResultList::IndexReferrers(Row& row) const {
    for (const uint32_t id : row.refs) {
        std::vector<Row*>& rows = refIndex_[entries_.folds[id]];
        // Two entries of one row with the same fold list the row once.
        if (rows.empty() || rows.back() != &row) rows.push_back(&row);
    }
}

std::vector<int> TResultList::RowsReferredBy(std::string_view url) const {
    if (!refIndexValid_) {
        refIndex_.clear();
        for (const auto& r : rows_) IndexReferrers(*r);
        refIndexValid_ = true;
    }
    std::string entry(url);
    entry.append(kReferrerEnd);
    std::vector<int> out;
    const int64_t fold = entries_.FoldOf(entry);
    if (fold < 0) return out;
    const auto it = refIndex_.find(static_cast<uint32_t>(fold));
    if (it == refIndex_.end()) return out;
    for (const Row* r : it->second) out.push_back(r->pos);
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

std::vector<ResultItem> TResultList::Snapshot() const {
    std::vector<ResultItem> out(rows_.size());
    for (size_t i = 0; i < rows_.size(); ++i) CopyItem(static_cast<int>(i), out[i]);
    return out;
}

// ---------------------------------------------------------------- referrers

bool TResultList::HasReferrer(const Row& row, int64_t fold) const {
    if (fold < 0) return false;   // no row holds an entry of that text in any letter case
    const auto f = static_cast<uint32_t>(fold);
    if (row.foldSet) return row.foldSet->count(f) > 0;
    for (const uint32_t id : row.refs)
        if (entries_.folds[id] == f) return true;
    return false;
}

void TResultList::AppendReferrer(Row& row, uint32_t id) {
    row.GrowTo(siFirstReferrer);
    row.refs.push_back(id);
    const uint32_t fold = entries_.folds[id];
    if (row.foldSet) {
        row.foldSet->insert(fold);
    } else if (row.refs.size() > kDirectReferrerSearch) {
        row.foldSet = std::make_unique<TFoldSet>();
        for (const uint32_t each : row.refs) row.foldSet->insert(entries_.folds[each]);
    }
    if (refIndexValid_) {
        std::vector<Row*>& rows = refIndex_[fold];
        if (rows.empty() || rows.back() != &row) rows.push_back(&row);
    }
}

void TResultList::RaiseLinksOut(std::string_view referrer, const TRowHandle* refRow) {
    int r = -1;
    if (refRow) {
        r = RowOf(*refRow, referrer);
        if (r < 0) return;
    } else if (lastReferrerRow_ >= 0 && referrer == lastReferrer_) {
        r = lastReferrerRow_;
    } else {
        r = FindUrl(referrer);
        if (r < 0) return;
        // Only short URLs are remembered: their row is the first of its name, which later
        // appends do not change.
        if (referrer.size() < kLongUrlLength) {
            lastReferrer_.assign(referrer);
            lastReferrerRow_ = r;
        } else {
            lastReferrerRow_ = -1;
        }
    }
    Row& row = *rows_[static_cast<size_t>(r)];
    row.RaiseCount(siLinksOut);
    NotifyRow(r);
}

// ---------------------------------------------------------------- the scan calls

// Adds the referrer entry of a page to the row; false when the row lists it already.
bool TResultList::AddReferrerEntry(Row& row, std::string_view referrer) {
    if (entries_.lastValid && referrer == entries_.lastPage) {
        if (HasReferrer(row, entries_.folds[entries_.lastId])) return false;
    } else {
        // The entry is built in a reused buffer and stored only when the row lacks it.
        static thread_local std::string entry;
        entry.assign(referrer);
        entry.append(kReferrerEnd);
        if (HasReferrer(row, entries_.FoldOf(entry))) return false;
    }
    AppendReferrer(row, ReferrerEntry(referrer));
    return true;
}

uint32_t TResultList::ReferrerEntry(std::string_view referrer) {
    if (entries_.lastValid && referrer == entries_.lastPage) return entries_.lastId;
    static thread_local std::string entry;
    entry.assign(referrer);
    entry.append(kReferrerEnd);
    const uint32_t id = entries_.Intern(entry);
    entries_.lastPage.assign(referrer);
    entries_.lastId = id;
    entries_.lastValid = true;
    return id;
}

// One more referring page for a listed row; false when it was listed already.
bool TResultList::AddReferrerToRow(int row, std::string_view ref) {
    if (ref.empty()) return false;
    Row& r = *rows_[static_cast<size_t>(row)];
    if (!AddReferrerEntry(r, ref)) return false;
    r.RaiseCount(siLinksIn);
    NotifyRow(row);
    return true;
}

void TResultList::FoundLinkDone(bool changed, std::string_view ref, const TRowHandle* refRow) {
    if (changed && !ref.empty()) RaiseLinksOut(ref, refRow);
    if (linksFoundCount != Count()) {
        linksFoundCount = Count();
        char digits[16];
        const auto end = std::to_chars(digits, digits + sizeof digits, linksFoundCount).ptr;
        status_.StatusBar1[2].assign(digits, end).append(" Links Found");
        NotifyStatus();
    }
    PumpMessages();
}

bool TResultList::AddFoundReferrer(const std::string& url, const std::string& referrer) {
    const int row = FindUrl(url);
    if (row < 0) return false;
    const std::string_view ref = plat::TrimView(referrer);
    FoundLinkDone(AddReferrerToRow(row, ref), ref);
    return true;
}

TRowHandle TResultList::FoundReferrerRow(TRowHandle handle, const std::string& url, const std::string& referrer,
                                         TRowHandle refRow) {
    const int row = RowOf(handle, url);
    if (row < 0) return kUnknownRow;
    const std::string_view ref = plat::TrimView(referrer);
    const TRowHandle found = HandleOf(row);
    FoundLinkDone(AddReferrerToRow(row, ref), ref, &refRow);
    return found;
}

void TResultList::AddFoundLink(TCrawlerMain* /*controller*/, const std::string& url,
                               const std::string& linkKind, const std::string& referrer,
                               const std::string& host, const std::string& extension,
                               const std::string& fileName) {
    const std::string_view ref = plat::TrimView(referrer);
    bool changed = false;
    // A call of a scan with a URL table resolves through it; another appends a row it never saw.
    const auto call = std::exchange(scanCall_, {});
    const bool scanCall = call.active;
    const int row = scanCall ? RowOf(kUnknownRow, url) : FindUrl(url);
    if (row >= 0) scanCall_.handle = HandleOf(row);
    if (row >= 0) {
        changed = AddReferrerToRow(row, ref);
    } else {
        // Icon and protocol matter only for a new row.
        const bool isMail = plat::SameText(linkKind, "mail");
        const TFileTypes& types = fileTypes_ ? *fileTypes_ : BuiltinFileTypes();
        const int icon = types.GetFileTypeIcon(linkKind, isMail ? std::string() : extension);
        std::string protocol;
        const size_t schemeEnd = url.find("://");
        if (schemeEnd != std::string::npos) protocol = plat::LowerCase(url.substr(0, schemeEnd));
        else protocol = isMail ? "mailto" : linkKind;

        auto r = std::make_unique<Row>();
        r->image = icon;
        std::string_view texts[siFirstReferrer + 1] = {
            url, fileName, "Unread", protocol, {}, "0", {}, {}, "Unknown", {},
            linkKind, host, {}, extension, {}};
        static thread_local std::string scratch[siFirstReferrer];
        for (size_t i = 0; i < siFirstReferrer; ++i) texts[i + 1] = Code(i, texts[i + 1], scratch[i]);
        r->texts.Assign(texts, siFirstReferrer + 1);
        r->Count(siLinksIn) = ref.empty() ? 0 : 1;
        r->Count(siLinksOut) = 0;
        if (ref.empty()) {
            AppendReferrer(*r, entries_.Intern(" "));
        } else {
            AppendReferrer(*r, ReferrerEntry(ref));
        }
        if (!scanCall) scanGen_ = 0;
        scanCall_.handle = HandleOf(Count());
        AppendRow(std::move(r));
        changed = true;
    }
    // A page linking to itself before it had a row is its own referrer.
    TRowHandle refRow = call.refRow;
    if (scanCall && row < 0 && refRow == kUnknownRow && plat::SameText(url, ref)) refRow = scanCall_.handle;
    FoundLinkDone(changed, ref, scanCall ? &refRow : nullptr);
}

TRowHandle TResultList::FoundLinkRow(TCrawlerMain* controller, const std::string& url, const std::string& linkKind,
                                     const std::string& referrer, TRowHandle refRow, const std::string& host,
                                     const std::string& extension, const std::string& fileName) {
    // The handle is taken before the window's events run: they may reorder the rows.
    scanCall_ = {true, refRow, kUnknownRow};
    AddFoundLink(controller, url, linkKind, referrer, host, extension, fileName);
    return std::exchange(scanCall_, {}).handle;
}

void TResultList::UpdateLinkResult(const std::string& url, const std::string& referrer,
                                   const std::string& description, const std::string& status,
                                   const std::string& contentType, const std::string& size,
                                   const std::string& lastModified, bool onlyReferrer,
                                   const std::string& anchors) {
    const auto call = std::exchange(scanCall_, {});   // a scan call through the URL table
    // The description on one line: copied only when it holds line breaks.
    std::string_view desc = plat::TrimView(description);
    std::string oneLine;
    if (desc.find_first_of("\r\n") != std::string_view::npos) {
        oneLine.assign(desc);
        std::erase(oneLine, '\r');
        std::replace(oneLine.begin(), oneLine.end(), '\n', ' ');
        desc = oneLine;
    }

    if (!onlyReferrer && !status.empty()) {
        using plat::SameText;
        if (!SameText(status, "ok") && !SameText(status, "unread") && !SameText(status, "n/a") &&
            !SameText(status, "unknown"))
            IncErrorCount();
    }
    plat::PacingPause(1);

    const int row = call.active ? RowOf(call.handle, url) : FindUrl(url);
    if (row < 0) return;
    scanCall_.handle = HandleOf(row);

    std::string anchorFile;
    if (!onlyReferrer && !plat::TrimView(anchors).empty()) anchorFile = WriteAnchorFile(anchors);

    Row& r = *rows_[static_cast<size_t>(row)];
    bool changed = false;
    if (!referrer.empty()) changed = AddReferrerEntry(r, referrer);
    if (!onlyReferrer) {
        r.GrowTo(siFirstReferrer);
        // The row's texts are rebuilt once for all of them.
        std::pair<size_t, std::string_view> set[6] = {
            {siStatus + 1, plat::TrimView(status)}, {siContentType + 1, plat::TrimView(contentType)},
            {siSize + 1, plat::TrimView(size)}, {siLastModified + 1, plat::TrimView(lastModified)}};
        size_t n = 4;
        if (!desc.empty()) set[n++] = {siDescription + 1, desc};
        if (!anchorFile.empty()) set[n++] = {siAnchorFile + 1, anchorFile};
        static thread_local std::string scratch[6];
        for (size_t k = 0; k < n; ++k) set[k].second = Code(set[k].first - 1, set[k].second, scratch[k]);
        r.texts.SetMany(set, n);
        IncDoneCount();
    }
    NotifyRow(row);

    const std::string_view ref = plat::TrimView(referrer);
    if (changed && !ref.empty()) RaiseLinksOut(ref, call.active ? &call.refRow : nullptr);
    PumpMessages();
}

TRowHandle TResultList::UpdateLinkResultRow(TRowHandle row, const std::string& url, const std::string& referrer,
                                            TRowHandle refRow, const std::string& description,
                                            const std::string& status, const std::string& contentType,
                                            const std::string& size, const std::string& lastModified,
                                            bool onlyReferrer, const std::string& anchors) {
    scanCall_ = {true, refRow, row};
    UpdateLinkResult(url, referrer, description, status, contentType, size, lastModified, onlyReferrer, anchors);
    return std::exchange(scanCall_, {}).handle;
}

namespace {

// Creates path only if nothing (not even a link) is there yet and writes text into it.
// 1 written, 0 the name is taken, -2 its folder is missing, -1 another error (a part-written
// file is removed).
int WriteNewFile(const std::string& path, const std::string& text) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return errno == EEXIST ? 0 : errno == ENOENT ? -2 : -1;
    const char* p = text.data();
    size_t left = text.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ::close(fd);
            ::unlink(path.c_str());
            return -1;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    if (::close(fd) != 0) {
        ::unlink(path.c_str());
        return -1;
    }
    return 1;
}

}  // namespace

// Creates the anchor-list files of a scan on a thread of its own, so the user-interface thread
// does not wait for the file system once per page; the names of those that could not be
// written are kept for Drain.
class TResultList::AnchorWriter {
public:
    explicit AnchorWriter(std::string folder)
        : folder_(std::move(folder)), queue_([this](File& f) {
              if (!Write(f.first, f.second)) failed_.push_back(std::move(f.first));
          }) {}

    void Post(std::string name, std::string text) { queue_.Post({std::move(name), std::move(text)}); }

    // Waits until every posted file is done; returns the names that failed since the last call.
    std::vector<std::string> Drain() {
        queue_.Drain();
        return std::exchange(failed_, {});
    }

private:
    using File = std::pair<std::string, std::string>;   // name, text
    std::string folder_;
    std::vector<std::string> failed_;   // written by the queue's thread, read after Drain
    plat::TWorkQueue<File> queue_;      // last: its thread ends before the members above go

    bool Write(const std::string& name, const std::string& text) {
        const std::string path = folder_ + name;
        // A scratch file for this scan only: a plain write, no sync to disk per page.
        int got = WriteNewFile(path, text);
        if (got == -2) {
            // The folder went away during the scan: it is made again.
            std::error_code ec;
            std::filesystem::create_directories(folder_, ec);
            got = WriteNewFile(path, text);
        }
        return got == 1;
    }
};

// Reads the names already in the anchor folder, making the folder when it is missing; false
// when there is no folder to write to.
bool TResultList::ListAnchorFolder() {
    takenAnchorNames_.clear();
    std::error_code ec;
    std::filesystem::create_directories(anchorFolder_, ec);
    DIR* dir = ::opendir(anchorFolder_.c_str());
    if (!dir) return false;
    while (const dirent* e = ::readdir(dir)) takenAnchorNames_.insert(e->d_name);
    ::closedir(dir);
    anchorFolderListed_ = true;
    return true;
}

std::string TResultList::WriteAnchorFile(const std::string& anchors) {
    try {
        if (!anchorFolderListed_ && !ListAnchorFolder()) return "";
        // The names follow on from the last one handed out; those there before are skipped.
        constexpr int kMaxTries = 1000000;
        for (int tries = 0; tries < kMaxTries; ++tries) {
            std::string name = AnchorFileName(nextAnchorNumber_++);
            if (takenAnchorNames_.count(name)) continue;
            if (!anchorWriter_) anchorWriter_ = std::make_unique<AnchorWriter>(anchorFolder_);
            anchors_.Put(name, anchors);
            anchorWriter_->Post(name, anchors);
            return name;
        }
    } catch (...) {
    }
    return "";
}

void TResultList::FlushAnchorFiles() {
    if (!anchorWriter_) return;
    const std::vector<std::string> failed = anchorWriter_->Drain();
    if (failed.empty()) return;
    // Rare: another program took a name, or the disk refused the file.
    const std::unordered_set<std::string> names(failed.begin(), failed.end());
    for (const std::string& name : failed) anchors_.Remove(name);
    for (size_t i = 0; i < rows_.size(); ++i) {
        Row& r = *rows_[i];
        if (r.SubCount() > siAnchorFile && names.count(std::string(r.Sub(siAnchorFile)))) {
            r.SetSub(siAnchorFile, {});
            NotifyRow(static_cast<int>(i));
        }
    }
}

bool TResultList::PageHasBookmarkRow(TRowHandle row, const std::string& pageUrl, const std::string& anchorName) {
    scanCall_ = {true, kUnknownRow, row};
    return PageHasBookmark(pageUrl, anchorName);
}

bool TResultList::PageHasBookmark(const std::string& pageUrl, const std::string& anchorName) {
    const auto call = std::exchange(scanCall_, {});
    try {
        const int row = call.active ? RowOf(call.handle, pageUrl) : FindUrl(pageUrl);
        if (row < 0) return false;
        if (plat::TrimView(SubItem(row, siStatus)) != "OK") return false;
        const std::string file = plat::Trim(SubItem(row, siAnchorFile));
        // Only a bare name inside the anchor folder is read (rows can come from a results file).
        if (file.empty() || file == "." || file == ".." ||
            file.find_first_of("/\\") != std::string::npos)
            return false;
        int64_t entry = anchors_.Find(file);
        if (entry < 0) {
            std::string text;
            if (!LoadFileToString(anchorFolder_ + file, text)) return false;
            entry = anchors_.Put(file, text);
        }
        auto holds = [&](std::string_view name) { return anchors_.Holds(static_cast<uint32_t>(entry), name); };
        if (holds(anchorName)) return true;
        // A browser also finds the anchor of a percent-encoded name ("#a%7Cb" finds "a|b").
        const std::string decoded = PercentDecode(anchorName);
        return decoded != anchorName && holds(decoded);
    } catch (...) {
        return false;
    }
}

void TResultList::ShowScanStatus(int code, int number) {
    switch (code) {
        case ssReset:
            status_.DoneStaticText = "Done : 0";
            status_.RetryStaticText = "Level : N/A";
            status_.ErrorsStaticText = "Errors : 0";
            Memo1.Clear();
            // The scan that follows may empty the anchor folder: nothing is left being written.
            FlushAnchorFiles();
            nextAnchorNumber_ = 0;
            anchorFolderListed_ = false;
            anchors_.Clear();
            break;
        case ssPageDone:
            IncDoneCount();
            status_.DoneStaticText = "Done : " + plat::IntToStr(number);
            break;
        case ssOneMoreError:
            IncErrorCount();
            return;
        case ssSetErrors:
            status_.ErrorsStaticText = "Errors : " + plat::IntToStr(number);
            break;
        case ssLevelCrawl:
            status_.RetryStaticText = "Level : " + plat::IntToStr(number) + "C";
            break;
        case ssLevelCheck:
            status_.RetryStaticText = "Level : " + plat::IntToStr(number) + "V";
            break;
        case ssNoLevel:
            status_.RetryStaticText = "Level : N/A";
            break;
        default:
            return;
    }
    NotifyStatus();
}

// ---------------------------------------------------------------- counters and status

int TResultList::RaiseCount(std::string& text, std::string_view label) {
    const size_t colon = text.find(':');
    const std::string_view number = colon == std::string::npos ? std::string_view(text) : std::string_view(text).substr(colon + 1);
    const int n = plat::StrToIntDef(plat::TrimView(number), 0) + 1;
    // Rewritten in place: the text keeps its buffer from page to page.
    char digits[16];
    const auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
    text.assign(label).append(digits, end);
    return n;
}

void TResultList::IncErrorCount() {
    RaiseCount(status_.ErrorsStaticText, "Errors : ");
    NotifyStatus();
}

void TResultList::IncDoneCount() {
    pagesDoneCount = RaiseCount(status_.DoneStaticText, "Done : ");
    NotifyStatus();
}

void TResultList::SetListSorting(bool sorted) {
    sorted_ = sorted;
    if (Events.SortingChanged) Events.SortingChanged(sorted);
}

void TResultList::SetDoneText(std::string text) {
    status_.DoneStaticText = std::move(text);
    NotifyStatus();
}

void TResultList::SetErrorsText(std::string text) {
    status_.ErrorsStaticText = std::move(text);
    NotifyStatus();
}

void TResultList::SetLevelText(std::string text) {
    status_.RetryStaticText = std::move(text);
    NotifyStatus();
}

void TResultList::SetStatusPanel(int panel, std::string text) {
    if (panel < 0 || panel > 3) return;
    status_.StatusBar1[panel] = std::move(text);
    NotifyStatus();
}

void TResultList::NotifyRow(int row) {
    if (Events.RowChanged) Events.RowChanged(row);
}

void TResultList::NotifyStatus() {
    if (Events.StatusChanged) Events.StatusChanged();
}

std::string_view ReferrerUrl(std::string_view entry) {
    const size_t end = entry.find(kReferrerEnd);
    return plat::TrimView(end == std::string_view::npos ? entry : entry.substr(0, end));
}

}  // namespace prowl
