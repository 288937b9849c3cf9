// The scan's one table of URLs, on the user-interface thread: per distinct text (ASCII letter
// case ignored) whether it was reported, queued for checking, queued for crawl or crawled, and
// the handle of its row in the result sink. A text is hashed once per look-up; the queue
// database and the run loop answer from here instead of keeping indexes of their own. Cleared
// for every scan.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "crawl/resultsink.h"
#include "platform/strings.h"

namespace prowl {

class TUrlTable {
public:
    enum Flag : uint8_t {
        fReported = 1,      // its row is final: a later check only adds a referrer
        fCheckQueued = 2,   // in the seen-set of the check queue ("AllVal")
        fCrawlQueued = 4,   // in the crawl queue
        fCrawled = 8,       // its crawl was started (or a redirect reached it)
        fInCrawlList = 16,  // in the run's list of pages to crawl in this pass
    };
    // An entry and its text lie together in one block of the table's store: a look-up reads
    // one slot and one entry.
    struct Entry {
        uint64_t hash = 0;
        TRowHandle row = kUnknownRow;
        uint32_t length = 0;
        uint8_t flags = 0;
        bool Has(uint8_t f) const { return (flags & f) != 0; }
        // The text as first seen (its letter case kept).
        std::string_view Text() const { return {reinterpret_cast<const char*>(this + 1), length}; }
    };

    static uint64_t Hash(std::string_view text);
    // The URL a found link is listed under: its text before a category marker ("<|"),
    // trimmed. A fetch job hashes its links with this on its own thread (LinkHash).
    static std::string_view UrlOfLink(std::string_view link);
    // A found link's key: the hash of its URL, and whether the trimmed link is that URL
    // (no marker), so look-ups of the link's own text may use the hash as well.
    struct LinkKey {
        uint64_t hash = 0;
        bool bare = false;
    };
    static LinkKey KeyOfLink(std::string_view link) {
        const std::string_view url = UrlOfLink(link);
        return {Hash(url), url.size() == plat::TrimView(link).size()};
    }
    // Loads the slot where hash starts its probe, ahead of a look-up.
    void Prefetch(uint64_t hash) const {
        if (!slots_.empty()) __builtin_prefetch(&slots_[hash & (slots_.size() - 1)]);
    }
    // Loads the entry the slot of hash names (read from the slot), ahead of a look-up.
    void PrefetchEntry(uint64_t hash) const {
        if (const Entry* e = EntryOfHash(hash)) __builtin_prefetch(e);
    }
    // The row handle of the entry whose hash is hash, its text not compared: a hint for loads
    // ahead of a look-up, never an answer (kUnknownRow when none).
    TRowHandle RowHint(uint64_t hash) const {
        const Entry* e = EntryOfHash(hash);
        return e && e->hash == hash ? e->row : kUnknownRow;
    }
    // The entry of text (hash: Hash(text)), or null. Entries keep their addresses until Clear.
    Entry* Find(std::string_view text, uint64_t hash) const;
    Entry* Find(std::string_view text) const { return Find(text, Hash(text)); }
    // The entry of text, made when missing.
    Entry& Get(std::string_view text, uint64_t hash);
    Entry& Get(std::string_view text) { return Get(text, Hash(text)); }
    bool Has(std::string_view text, uint8_t flag) const {
        const Entry* e = Find(text);
        return e && e->Has(flag);
    }
    // Takes a flag off every entry (a queue emptied).
    void ClearFlag(uint8_t flag);
    void Clear();
    size_t Size() const { return entries_.size(); }
    // Changes at every Clear: an entry address kept from an older generation is gone.
    uint32_t Generation() const { return generation_; }

private:
    std::vector<std::unique_ptr<char[]>> blocks_;
    size_t blockUsed_ = 0, blockSize_ = 0;
    struct Slot {
        uint32_t entry = 0;   // entry number + 1; 0: a free slot
        uint32_t hashHigh = 0;
    };
    std::vector<Entry*> entries_;
    std::vector<Slot> slots_;   // a power of two long, at most half used
    uint32_t generation_ = 0;
    Entry* Store(std::string_view text, uint64_t hash);
    // The first entry on hash's probe whose slot matches its upper half (null: none).
    const Entry* EntryOfHash(uint64_t hash) const;
    // The first entry on hash's probe whose slot matches its upper half and match(entry) holds.
    template <class Match>
    Entry* Probe(uint64_t hash, Match&& match) const;
    void Grow();
};

}  // namespace prowl
