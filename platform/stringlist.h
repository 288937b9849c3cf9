// Ordered list of byte strings with an optional object pointer each, with the class library's
// rules: ASCII case-insensitive look-ups, name=value entries, Text and CommaText forms.
#pragma once
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/strings.h"

namespace plat {

enum class TDuplicates { dupIgnore, dupAccept, dupError };

class EStringListError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TStringList {
public:
    TStringList() = default;
    TStringList(const TStringList& o);
    TStringList& operator=(const TStringList& o);
    TStringList(TStringList&&) noexcept = default;
    TStringList& operator=(TStringList&&) noexcept = default;

    int Count() const { return static_cast<int>(items_.size()); }
    bool Empty() const { return items_.empty(); }
    const std::string& operator[](int i) const { return items_.at(static_cast<size_t>(i)).s; }
    const std::string& Strings(int i) const { return (*this)[i]; }
    void SetString(int i, std::string s);
    void* Objects(int i) const { return items_.at(static_cast<size_t>(i)).obj; }
    void SetObject(int i, void* obj) { items_.at(static_cast<size_t>(i)).obj = obj; }

    // Appends (or, when Sorted, inserts in order; with dupIgnore an entry already present
    // is not added again and its index is returned).
    int Add(std::string s);
    int AddObject(std::string s, void* obj);
    // Adds s unless an entry equal to it without regard to case is present; true when added.
    bool AddUnique(std::string s);
    void AddStrings(const TStringList& other);
    void Insert(int index, std::string s);
    void Delete(int index);
    void Clear();

    // ASCII case-insensitive; -1 when absent. Amortised O(1) through a hash index.
    int IndexOf(std::string_view s) const;
    int IndexOfName(std::string_view name) const;
    int IndexOfObject(const void* obj) const;

    // name=value entries: the name is the text before the first "=".
    std::string Names(int i) const;
    std::string ValueFromIndex(int i) const;
    std::string Values(std::string_view name) const;
    // Sets name=value; an empty value deletes the entry.
    void SetValue(std::string_view name, std::string_view value);

    // Text: each entry followed by CR LF. Setting splits at CR LF, lone CR and lone LF;
    // a trailing line break makes no empty entry.
    std::string Text() const;
    void SetText(std::string_view text);
    // Comma text: the string list's comma form (quoting of blanks, controls, commas, quotes).
    std::string CommaText() const;
    void SetCommaText(std::string_view text);

    bool Sorted() const { return sorted_; }
    void SetSorted(bool v);
    TDuplicates Duplicates() const { return dup_; }
    void SetDuplicates(TDuplicates d) { dup_ = d; }
    void Sort();
    // Binary search on a sorted list; index is the place where s is or would be.
    bool Find(std::string_view s, int& index) const;

    // Bytes as they are; LoadFromFile splits like SetText. SaveToFile writes Text atomically.
    void LoadFromFile(const std::string& path);
    void SaveToFile(const std::string& path) const;

    std::vector<std::string> ToVector() const;

private:
    struct Item {
        std::string s;
        void* obj = nullptr;
    };
    std::vector<Item> items_;
    bool sorted_ = false;
    TDuplicates dup_ = TDuplicates::dupIgnore;

    // Text (compared case-blind) -> lowest index, valid only while indexValid_: an
    // open-addressing table of {folded hash, item index} that reads the text from the item, so
    // a long list (the URLs of a scan) does not keep each of its strings a second time.
    struct IndexSlot {
        uint32_t hash = 0;   // the high half of the folded hash
        int item = -1;       // -1: an empty slot
    };
    mutable std::vector<IndexSlot> index_;
    mutable size_t indexUsed_ = 0;
    mutable bool indexValid_ = false;
    void Invalidate() { indexValid_ = false; index_.clear(); indexUsed_ = 0; }
    void BuildIndex() const;
    IndexSlot& FindSlot(std::string_view s, uint64_t hash) const;
    void IndexItem(int item) const;
    int InsertItem(int index, std::string s, void* obj);
};

// The comma form of a list of items, and back (used by results files and project values).
std::string CommaTextOf(const std::vector<std::string>& items);
// CommaTextOf appended to out: no text of its own per call. breaksToBlanks writes each CR and
// LF of an item as a blank (such an item is always quoted).
void AppendCommaText(std::string& out, const std::vector<std::string>& items, bool breaksToBlanks = false);
// One item of comma text, quoted when it must be, without its comma.
void AppendCommaItem(std::string& out, std::string_view item, bool breaksToBlanks = false);
// Reads comma text; a NUL ends it, as it ended the class library's strings, unless stopAtNul is
// false (results files, whose items may hold any byte).
std::vector<std::string> SplitCommaText(std::string_view text, bool stopAtNul = true);

}  // namespace plat
