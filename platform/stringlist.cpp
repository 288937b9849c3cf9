#include "platform/stringlist.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/files.h"
#include "platform/strings.h"

namespace plat {

// The hash is left out: the copy builds its own at its first large look-up. Objects are copied as
// pointers, so both lists refer to the same ones.
TStringList::TStringList(const TStringList& o) : items_(o.items_), sorted_(o.sorted_), dup_(o.dup_) {}

TStringList& TStringList::operator=(const TStringList& o) {
    if (this != &o) {
        items_ = o.items_;
        sorted_ = o.sorted_;
        dup_ = o.dup_;
        Invalidate();
    }
    return *this;
}

// The slot of the entry equal to s (case-blind), or the empty slot where it would go.
TStringList::IndexSlot& TStringList::FindSlot(std::string_view s, uint64_t hash) const {
    const size_t mask = index_.size() - 1;
    // Slots keep and are placed by the high half of the hash.
    const auto h = static_cast<uint32_t>(hash >> 32);
    for (size_t i = h & mask;; i = (i + 1) & mask) {
        IndexSlot& slot = index_[i];
        if (slot.item < 0) return slot;
        if (slot.hash == h && SameText(items_[static_cast<size_t>(slot.item)].s, s)) return slot;
    }
}

// Indexes the item unless an equal text is indexed already (that one has the lower index).
void TStringList::IndexItem(int item) const {
    if ((indexUsed_ + 1) * 2 > index_.size()) {
        // Grown to twice its size: the slots move by their stored hashes, no text is read.
        std::vector<IndexSlot> old(std::max<size_t>(64, index_.size() * 2));
        old.swap(index_);
        const size_t mask = index_.size() - 1;
        for (const IndexSlot& slot : old) {
            if (slot.item < 0) continue;
            size_t i = slot.hash & mask;
            while (index_[i].item >= 0) i = (i + 1) & mask;
            index_[i] = slot;
        }
    }
    const std::string& s = items_[static_cast<size_t>(item)].s;
    const uint64_t hash = FoldedHash(s);
    IndexSlot& slot = FindSlot(s, hash);
    if (slot.item >= 0) return;
    slot = {static_cast<uint32_t>(hash >> 32), item};
    ++indexUsed_;
}

void TStringList::BuildIndex() const {
    indexUsed_ = 0;
    index_.assign(std::max<size_t>(64, std::bit_ceil(items_.size() * 2 + 1)), IndexSlot{});
    for (size_t i = 0; i < items_.size(); ++i) IndexItem(static_cast<int>(i));
    indexValid_ = true;
}

int TStringList::InsertItem(int index, std::string s, void* obj) {
    if (index < 0 || index > Count()) throw EStringListError("List index out of bounds (" + IntToStr(index) + ")");
    if (index == Count()) {
        items_.push_back(Item{std::move(s), obj});
        if (indexValid_) IndexItem(index);
    } else {
        items_.insert(items_.begin() + index, Item{std::move(s), obj});
        Invalidate();
    }
    return index;
}

int TStringList::Add(std::string s) { return AddObject(std::move(s), nullptr); }

int TStringList::AddObject(std::string s, void* obj) {
    if (!sorted_) return InsertItem(Count(), std::move(s), obj);
    int idx;
    // Find sets idx in both outcomes. With dupAccept an equal text goes in front of those already
    // present; with dupIgnore the entry found keeps its own object and obj is not stored.
    if (Find(s, idx)) {
        if (dup_ == TDuplicates::dupIgnore) return idx;
        if (dup_ == TDuplicates::dupError) throw EStringListError("String list does not allow duplicates");
    }
    return InsertItem(idx, std::move(s), obj);
}

bool TStringList::AddUnique(std::string s) {
    // Needed even for unsorted lists, where AddObject makes no duplicate check.
    if (IndexOf(s) >= 0) return false;
    Add(std::move(s));
    return true;
}

void TStringList::AddStrings(const TStringList& other) {
    for (const auto& it : other.items_) AddObject(it.s, it.obj);
}

void TStringList::Insert(int index, std::string s) {
    // A place chosen by the caller could break the order that the binary search in Find relies on.
    if (sorted_) throw EStringListError("Operation not allowed on sorted list");
    InsertItem(index, std::move(s), nullptr);
}

void TStringList::Delete(int index) {
    if (index < 0 || index >= Count()) throw EStringListError("List index out of bounds (" + IntToStr(index) + ")");
    items_.erase(items_.begin() + index);
    Invalidate();
}

// The sorted and duplicate settings survive, so SetText and SetCommaText refill the list under the
// same rules.
void TStringList::Clear() {
    items_.clear();
    Invalidate();
}

void TStringList::SetString(int i, std::string s) {
    items_.at(static_cast<size_t>(i)).s = std::move(s);
    Invalidate();
}

int TStringList::IndexOf(std::string_view s) const {
    if (items_.size() < 16) {
        for (size_t i = 0; i < items_.size(); ++i)
            if (SameText(items_[i].s, s)) return static_cast<int>(i);
        return -1;
    }
    if (!indexValid_) BuildIndex();
    return FindSlot(s, FoldedHash(s)).item;
}

// Scans the list, since the hash is keyed by whole entries and not by names. Entries without "="
// are passed over, and the first match wins.
int TStringList::IndexOfName(std::string_view name) const {
    for (size_t i = 0; i < items_.size(); ++i) {
        const std::string& e = items_[i].s;
        size_t p = e.find('=');
        if (p != std::string::npos && SameText(std::string_view(e).substr(0, p), name)) return static_cast<int>(i);
    }
    return -1;
}

int TStringList::IndexOfObject(const void* obj) const {
    for (size_t i = 0; i < items_.size(); ++i)
        if (items_[i].obj == obj) return static_cast<int>(i);
    return -1;
}

std::string TStringList::Names(int i) const {
    const std::string& e = (*this)[i];
    size_t p = e.find('=');
    return p == std::string::npos ? std::string() : e.substr(0, p);
}

// Only the first "=" divides: "a=b=c" has the value "b=c". An entry without "=" gives "".
std::string TStringList::ValueFromIndex(int i) const {
    const std::string& e = (*this)[i];
    size_t p = e.find('=');
    return p == std::string::npos ? std::string() : e.substr(p + 1);
}

std::string TStringList::Values(std::string_view name) const {
    int i = IndexOfName(name);
    return i < 0 ? std::string() : ValueFromIndex(i);
}

void TStringList::SetValue(std::string_view name, std::string_view value) {
    int i = IndexOfName(name);
    if (value.empty()) {
        if (i >= 0) Delete(i);
        return;
    }
    std::string entry = std::string(name) + "=" + std::string(value);
    // Replaces the whole entry where it stands, so the name takes the spelling passed in now.
    if (i >= 0) SetString(i, std::move(entry));
    else Add(std::move(entry));
}

std::string TStringList::Text() const {
    size_t n = 0;
    for (const auto& it : items_) n += it.s.size() + 2;
    std::string r;
    r.reserve(n);
    for (const auto& it : items_) {
        r += it.s;
        r += "\r\n";
    }
    return r;
}

// "a\r\n\nb" gives "a", "" and "b": CR LF counts as one break, and the lone LF after it closes an
// empty entry.
void TStringList::SetText(std::string_view text) {
    Clear();
    size_t i = 0, start = 0;
    while (i < text.size()) {
        char c = text[i];
        if (c == '\r' || c == '\n') {
            Add(std::string(text.substr(start, i - start)));
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            ++i;
            start = i;
        } else {
            ++i;
        }
    }
    if (start < text.size()) Add(std::string(text.substr(start)));
}

namespace {

// Bytes that make an item of comma text quoted: controls and blanks (but NUL), '"' and ','.
struct TQuoteTable {
    bool needs[256] = {};
    constexpr TQuoteTable() {
        for (int c = 1; c <= 32; ++c) needs[c] = true;
        needs[static_cast<unsigned char>('"')] = needs[static_cast<unsigned char>(',')] = true;
    }
};
constexpr TQuoteTable kQuote;

// Whether one of the n bytes at p (at most 16) needs quotes, by the table.
bool AnyNeedsQuotes(const char* p, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (kQuote.needs[static_cast<unsigned char>(p[i])]) return true;
    return false;
}

// Whether the item needs quotes; a block of bytes is tested at once, and only a block that may
// hold such a byte is looked at byte by byte (results rows are megabytes of plain URLs). The
// last block of an item ends at its end, overlapping the block before.
bool NeedsQuotes(std::string_view s) {
    const char* p = s.data();
    const size_t n = s.size();
#if defined(__SSE2__)
    if (n >= 16) {
        const __m128i k32 = _mm_set1_epi8(32), kQ = _mm_set1_epi8('"'), kC = _mm_set1_epi8(',');
        auto flagged = [&](const char* q) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
            const __m128i below33 = _mm_cmpeq_epi8(_mm_min_epu8(v, k32), v);
            const __m128i hit = _mm_or_si128(below33, _mm_or_si128(_mm_cmpeq_epi8(v, kQ), _mm_cmpeq_epi8(v, kC)));
            return _mm_movemask_epi8(hit) != 0 && AnyNeedsQuotes(q, 16);
        };
        const char* last = p + n - 16;
        for (; p < last; p += 16)
            if (flagged(p)) return true;
        return flagged(last);
    }
#endif
    if (n >= 8) {
        constexpr uint64_t kOnes = 0x0101010101010101ULL, kHigh = 0x8080808080808080ULL;
        auto flagged = [&](const char* q) {
            uint64_t w;
            std::memcpy(&w, q, 8);
            const uint64_t below33 = (w - 0x21 * kOnes) & ~w & kHigh;
            const uint64_t qt = w ^ ('"' * kOnes), c = w ^ (',' * kOnes);
            const uint64_t quoteOrComma = ((qt - kOnes) & ~qt & kHigh) | ((c - kOnes) & ~c & kHigh);
            return (below33 | quoteOrComma) != 0 && AnyNeedsQuotes(q, 8);
        };
        const char* last = p + n - 8;
        for (; p < last; p += 8)
            if (flagged(p)) return true;
        return flagged(last);
    }
    return AnyNeedsQuotes(p, n);
}

}  // namespace

void AppendCommaText(std::string& out, const std::vector<std::string>& items, bool breaksToBlanks) {
    if (items.size() == 1 && items[0].empty()) {
        out += "\"\"";
        return;
    }
    for (size_t k = 0; k < items.size(); ++k) {
        if (k) out += ',';
        AppendCommaItem(out, items[k], breaksToBlanks);
    }
}

void AppendCommaItem(std::string& out, std::string_view s, bool breaksToBlanks) {
    if (!NeedsQuotes(s)) {
        out += s;
        return;
    }
    // The runs between the bytes that change are copied whole.
    out += '"';
    size_t run = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (c == '"' || (breaksToBlanks && (c == '\r' || c == '\n'))) {
            out.append(s.data() + run, i - run);
            out += c == '"' ? "\"\"" : " ";
            run = i + 1;
        }
    }
    out.append(s.data() + run, s.size() - run);
    out += '"';
}

std::string CommaTextOf(const std::vector<std::string>& items) {
    std::string r;
    AppendCommaText(r, items);
    return r;
}

std::vector<std::string> SplitCommaText(std::string_view text, bool stopAtNul) {
    // A NUL ends the text, as it did for the class library's null-terminated strings.
    const size_t nul = stopAtNul ? text.find('\0') : std::string_view::npos;
    if (nul != std::string_view::npos) text = text.substr(0, nul);
    auto ctl = [&](size_t i) {
        unsigned char u = static_cast<unsigned char>(text[i]);
        return u >= 1 && u <= 32;
    };
    std::vector<std::string> out;
    size_t i = 0;
    while (i < text.size() && ctl(i)) ++i;
    while (i < text.size()) {
        std::string item;
        if (text[i] == '"') {
            ++i;
            while (i < text.size()) {
                if (text[i] == '"') {
                    if (i + 1 < text.size() && text[i + 1] == '"') {
                        item += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                item += text[i++];
            }
        } else {
            size_t s = i;
            while (i < text.size() && !ctl(i) && text[i] != ',') ++i;
            item.assign(text.substr(s, i - s));
        }
        out.push_back(std::move(item));
        while (i < text.size() && ctl(i)) ++i;
        if (i < text.size() && text[i] == ',') {
            ++i;
            while (i < text.size() && ctl(i)) ++i;
        }
    }
    return out;
}

std::string TStringList::CommaText() const {
    std::vector<std::string> v;
    v.reserve(items_.size());
    for (const auto& it : items_) v.push_back(it.s);
    return CommaTextOf(v);
}

void TStringList::SetCommaText(std::string_view text) {
    Clear();
    for (auto& s : SplitCommaText(text)) Add(std::move(s));
}

// Sorts only on the change from unsorted to sorted. Switching off leaves the entries in their
// present order.
void TStringList::SetSorted(bool v) {
    if (v && !sorted_) {
        sorted_ = true;
        Sort();
    } else {
        sorted_ = v;
    }
}

// Stable, so texts that differ only in case keep their relative order. Callable on an unsorted
// list for a one-time sort, which leaves sorted_ as it was.
void TStringList::Sort() {
    std::stable_sort(items_.begin(), items_.end(),
                     [](const Item& a, const Item& b) { return CompareText(a.s, b.s) < 0; });
    Invalidate();
}

// Needs entries in CompareText order. For "b" in "a", "c" the search ends with lo = 1, the place
// to insert it, and returns false.
bool TStringList::Find(std::string_view s, int& index) const {
    int lo = 0, hi = Count() - 1;
    bool found = false;
    while (lo <= hi) {
        int mid = (lo + hi) / 2;
        int c = CompareText(items_[static_cast<size_t>(mid)].s, s);
        if (c < 0) {
            lo = mid + 1;
        } else {
            hi = mid - 1;
            if (c == 0) {
                found = true;
                // Raising lo above hi ends the search at this match. With dupAccept it goes on to
                // the left to reach the first equal entry: "b" in "b", "b", "c" gives 0, otherwise
                // 1.
                if (dup_ != TDuplicates::dupAccept) lo = mid;
            }
        }
    }
    index = lo;
    return found;
}

// The file is read before SetText clears the list, so a read that throws leaves the old entries in
// place.
void TStringList::LoadFromFile(const std::string& path) { SetText(ReadFileBytes(path)); }

void TStringList::SaveToFile(const std::string& path) const { WriteFileAtomic(path, Text()); }

std::vector<std::string> TStringList::ToVector() const {
    std::vector<std::string> v;
    v.reserve(items_.size());
    for (const auto& it : items_) v.push_back(it.s);
    return v;
}

}  // namespace plat
