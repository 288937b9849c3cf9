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
    // Records link found on page; false when that record is there already. linkHash: the
    // link's plat::FoldedHash when the caller has it.
    bool Add(std::string_view link, std::string_view page, const uint64_t* linkHash = nullptr);
    void Clear();

private:
    // A link is kept as the URL before its "#" and the rest, each a number of texts_: pages and
    // the pages that bookmark links point into are the same few URLs.
    struct Record {
        uint32_t linkUrl, linkRest, page;
    };
    std::vector<Record> records_;
    plat::TInternTable texts_;
    plat::TFlatIndex index_;   // folded hash of the record's text -> record
    bool Reads(const Record& r, std::string_view text) const;
    // The page of the last record hashed by its parts, its hash and its number in texts_.
    std::string lastPage_;
    uint64_t lastPageHash_ = 0;
    uint32_t lastPageId_ = 0;
    bool pageValid_ = false;
};

}  // namespace prowl
