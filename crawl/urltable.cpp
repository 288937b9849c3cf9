#include "crawl/urltable.h"

#include "platform/strings.h"

namespace prowl {

uint64_t TUrlTable::Hash(std::string_view text) { return plat::FoldedHash(text); }

TUrlTable::Entry* TUrlTable::Find(std::string_view text, uint64_t hash) const {
    if (slots_.empty()) return nullptr;
    const size_t mask = slots_.size() - 1;
    const auto high = static_cast<uint32_t>(hash >> 32);
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
        const Slot& s = slots_[i];
        if (s.entry == 0) return nullptr;
        if (s.hashHigh != high) continue;
        const Entry& e = entries_[s.entry - 1];
        if (e.hash == hash && plat::SameText(e.text, text)) return const_cast<Entry*>(&e);
    }
}

void TUrlTable::Grow() {
    std::vector<Slot> old(std::max<size_t>(1024, slots_.size() * 2));
    old.swap(slots_);
    const size_t mask = slots_.size() - 1;
    for (const Slot& s : old) {
        if (s.entry == 0) continue;
        size_t i = entries_[s.entry - 1].hash & mask;
        while (slots_[i].entry != 0) i = (i + 1) & mask;
        slots_[i] = s;
    }
}

TUrlTable::Entry& TUrlTable::Get(std::string_view text, uint64_t hash) {
    if (Entry* e = Find(text, hash)) return *e;
    if ((entries_.size() + 1) * 2 > slots_.size()) Grow();
    Entry& e = entries_.emplace_back();
    e.text.assign(text);
    e.hash = hash;
    const size_t mask = slots_.size() - 1;
    size_t i = hash & mask;
    while (slots_[i].entry != 0) i = (i + 1) & mask;
    slots_[i] = {static_cast<uint32_t>(entries_.size()), static_cast<uint32_t>(hash >> 32)};
    return e;
}

void TUrlTable::ClearFlag(uint8_t flag) {
    for (Entry& e : entries_) e.flags &= static_cast<uint8_t>(~flag);
}

void TUrlTable::Clear() {
    ++generation_;
    entries_.clear();
    entries_.shrink_to_fit();
    slots_.clear();
    slots_.shrink_to_fit();
}

}  // namespace prowl
