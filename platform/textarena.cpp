#include "platform/textarena.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <stdexcept>

namespace plat {

std::string_view TTextArena::Store(std::string_view text) {
    if (text.empty()) return {};
    if (text.size() > kBlock / 4) {
        // A long text gets a block of its own, kept before the one being filled.
        auto own = std::make_unique<char[]>(text.size());
        std::memcpy(own.get(), text.data(), text.size());
        const std::string_view stored(own.get(), text.size());
        blocks_.insert(blocks_.empty() ? blocks_.end() : blocks_.end() - 1, std::move(own));
        return stored;
    }
    if (kBlock - used_ < text.size()) {
        blocks_.push_back(std::make_unique<char[]>(kBlock));
        used_ = 0;
    }
    char* at = blocks_.back().get() + used_;
    std::memcpy(at, text.data(), text.size());
    used_ += text.size();
    return {at, text.size()};
}

void TTextArena::Clear() {
    blocks_.clear();
    used_ = kBlock;
}

void TFlatIndex::Put(uint32_t h, uint32_t stored) {
    const size_t mask = slots_.size() - 1;
    size_t i = h & mask;
    while (slots_[i].value != 0) i = (i + 1) & mask;
    slots_[i] = {h, stored};
}

void TFlatIndex::Insert(uint64_t hash, uint32_t value) {
    if (value == UINT32_MAX) throw std::length_error("flat index value too large");
    if ((used_ + 1) * 2 > slots_.size()) {
        std::vector<Slot> old(std::max<size_t>(16, slots_.size() * 2));
        old.swap(slots_);
        for (const Slot& s : old)
            if (s.value != 0) Put(s.hash, s.value);
    }
    Put(static_cast<uint32_t>(hash >> 32), value + 1);
    ++used_;
}

void TFlatIndex::Clear() {
    slots_.clear();
    used_ = 0;
}

int64_t TInternTable::Find(std::string_view text) const {
    return index_.Find(std::hash<std::string_view>()(text), [&](uint32_t k) { return texts_[k] == text; });
}

uint32_t TInternTable::Intern(std::string_view text) {
    const uint64_t hash = std::hash<std::string_view>()(text);
    const int64_t known = index_.Find(hash, [&](uint32_t k) { return texts_[k] == text; });
    if (known >= 0) return static_cast<uint32_t>(known);
    texts_.push_back(arena_.Store(text));
    index_.Insert(hash, static_cast<uint32_t>(texts_.size() - 1));
    return static_cast<uint32_t>(texts_.size() - 1);
}

void TInternTable::Clear() {
    texts_.clear();
    texts_.shrink_to_fit();
    arena_.Clear();
    index_.Clear();
}

}  // namespace plat
