#include "crawl/urltable.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/strings.h"

namespace prowl {

namespace {
constexpr size_t kBlockBytes = 256 * 1024;
constexpr size_t kAlign = alignof(TUrlTable::Entry);
}  // namespace

uint64_t TUrlTable::Hash(std::string_view text) { return plat::FoldedHash(text); }

std::string_view TUrlTable::UrlOfLink(std::string_view link) {
    return plat::TrimView(link.substr(0, std::min(link.find("<|"), link.size())));
}

template <class Match>
TUrlTable::Entry* TUrlTable::Probe(uint64_t hash, Match&& match) const {
    if (slots_.empty()) return nullptr;
    const size_t mask = slots_.size() - 1;
    const auto high = static_cast<uint32_t>(hash >> 32);
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
        const Slot& s = slots_[i];
        if (s.entry == 0) return nullptr;
        if (s.hashHigh != high) continue;
        Entry* e = entries_[s.entry - 1];
        if (match(*e)) return e;
    }
}

TUrlTable::Entry* TUrlTable::Find(std::string_view text, uint64_t hash) const {
    return Probe(hash, [&](const Entry& e) {
        return e.hash == hash && e.length == text.size() && plat::SameText(e.Text(), text);
    });
}

const TUrlTable::Entry* TUrlTable::EntryOfHash(uint64_t hash) const {
    return Probe(hash, [](const Entry&) { return true; });
}

void TUrlTable::Grow() {
    std::vector<Slot> old(std::max<size_t>(1024, slots_.size() * 2));
    old.swap(slots_);
    const size_t mask = slots_.size() - 1;
    for (const Slot& s : old) {
        if (s.entry == 0) continue;
        size_t i = entries_[s.entry - 1]->hash & mask;
        while (slots_[i].entry != 0) i = (i + 1) & mask;
        slots_[i] = s;
    }
}

// The entry with its text behind it, in the current block or a new one.
TUrlTable::Entry* TUrlTable::Store(std::string_view text, uint64_t hash) {
    const size_t bytes = (sizeof(Entry) + text.size() + kAlign - 1) / kAlign * kAlign;
    if (blocks_.empty() || blockUsed_ + bytes > blockSize_) {
        blockSize_ = std::max(kBlockBytes, bytes);
        blocks_.push_back(std::make_unique<char[]>(blockSize_));
        blockUsed_ = 0;
    }
    char* at = blocks_.back().get() + blockUsed_;
    blockUsed_ += bytes;
    Entry* e = new (at) Entry();
    e->hash = hash;
    e->length = static_cast<uint32_t>(text.size());
    if (!text.empty()) std::memcpy(at + sizeof(Entry), text.data(), text.size());
    return e;
}

TUrlTable::Entry& TUrlTable::Get(std::string_view text, uint64_t hash) {
    if (Entry* e = Find(text, hash)) return *e;
    if ((entries_.size() + 1) * 2 > slots_.size()) Grow();
    Entry* e = Store(text, hash);
    entries_.push_back(e);
    const size_t mask = slots_.size() - 1;
    size_t i = hash & mask;
    while (slots_[i].entry != 0) i = (i + 1) & mask;
    slots_[i] = {static_cast<uint32_t>(entries_.size()), static_cast<uint32_t>(hash >> 32)};
    return *e;
}

void TUrlTable::ClearFlag(uint8_t flag) {
    for (Entry* e : entries_) e->flags &= static_cast<uint8_t>(~flag);
}

void TUrlTable::Clear() {
    ++generation_;
    blocks_.clear();
    blocks_.shrink_to_fit();
    blockUsed_ = blockSize_ = 0;
    entries_.clear();
    entries_.shrink_to_fit();
    slots_.clear();
    slots_.shrink_to_fit();
}

}  // namespace prowl
