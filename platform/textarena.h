// Compact stores for many short texts: an arena whose texts never move, and a flat hash index
// of 32-bit values, each 8 bytes a slot, for tables that would otherwise keep a node per text.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace plat {

// Texts copied into large blocks: a stored view stays valid until Clear.
class TTextArena {
public:
    std::string_view Store(std::string_view text);
    void Clear();

private:
    static constexpr size_t kBlock = 64 * 1024;
    std::vector<std::unique_ptr<char[]>> blocks_;
    size_t used_ = kBlock;   // bytes taken in the last block
};

// Hash -> values, at most half its slots in use. It keeps (and places by) the high 32 bits of
// each hash: a caller's predicate tells the values of equal keys from those of colliding ones.
class TFlatIndex {
public:
    // The first value with this hash for which same(value) holds, or -1.
    template <class Same>
    int64_t Find(uint64_t hash, Same&& same) const {
        if (slots_.empty()) return -1;
        const auto h = static_cast<uint32_t>(hash >> 32);
        const size_t mask = slots_.size() - 1;
        for (size_t i = h & mask;; i = (i + 1) & mask) {
            const Slot& s = slots_[i];
            if (s.value == 0) return -1;
            if (s.hash == h && same(s.value - 1)) return s.value - 1;
        }
    }
    // Adds a value (below 2^32 - 1) under hash; an equal key is not looked for.
    void Insert(uint64_t hash, uint32_t value);
    void Clear();

private:
    struct Slot {
        uint32_t hash = 0;
        uint32_t value = 0;   // value + 1; 0: a free slot
    };
    std::vector<Slot> slots_;   // a power of two long
    size_t used_ = 0;
    void Put(uint32_t h, uint32_t stored);
};

// Each distinct text once (letter case counts), by number in the order first seen.
class TInternTable {
public:
    uint32_t Intern(std::string_view text);
    // The number of text, -1 when it is not in the table.
    int64_t Find(std::string_view text) const;
    std::string_view Text(uint32_t id) const { return texts_[id]; }
    size_t Count() const { return texts_.size(); }
    void Clear();

private:
    std::vector<std::string_view> texts_;
    TTextArena arena_;
    TFlatIndex index_;
};

}  // namespace plat
