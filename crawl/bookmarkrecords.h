// The bookmark links a scan found, one record per link and page that links to it, in the order
// found: what the bookmark pass checks after the last level. A record reads "link<|>page"; two
// records that read alike ignoring ASCII letter case are one.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/textarena.h"

namespace prowl {

class TBookmarkRecords {
public:
    int Count() const { return static_cast<int>(records_.size()); }
    // Record i as "link<|>page". Throws std::out_of_range.
    std::string operator[](int i) const;
    // Records link found on page; false when that record is there already.
    bool Add(std::string_view link, std::string_view page);
    void Clear();

private:
    struct Record {
        std::string_view link;
        uint32_t page;   // index in pages_
    };
    std::vector<Record> records_;
    std::vector<std::string_view> pages_;   // each page once in a row: its links come together
    plat::TTextArena texts_;
    plat::TFlatIndex index_;   // folded hash of the record's text -> record
    bool Reads(const Record& r, std::string_view text) const;
};

}  // namespace prowl
