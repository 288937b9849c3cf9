#include "app/packedtexts.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace prowl {

namespace {

constexpr size_t kHeaderBytes = 8;
constexpr size_t kNarrowLimit = 0xFF;   // the longest text a one-byte length holds

size_t OffsetBytes(size_t n, bool wide) { return n * (wide ? 4 : 1); }

// Calls f with room for count views: on the stack for the few texts of a row.
template <class F>
void WithViews(size_t count, F&& f) {
    constexpr size_t kOnStack = 16;
    if (count <= kOnStack) {
        std::string_view views[kOnStack];
        f(views);
    } else {
        std::vector<std::string_view> views(count);
        f(views.data());
    }
}

}  // namespace

TPackedTexts::~TPackedTexts() { delete[] p_; }

TPackedTexts& TPackedTexts::operator=(TPackedTexts&& o) noexcept {
    if (this != &o) {
        delete[] p_;
        p_ = std::exchange(o.p_, nullptr);
    }
    return *this;
}

size_t TPackedTexts::Count() const { return p_ ? H().count : 0; }

size_t TPackedTexts::End(size_t i) const {
    const unsigned char* at = p_ + kHeaderBytes;
    if (H().wide) {
        uint32_t v;
        std::memcpy(&v, at + i * 4, 4);
        return v;
    }
    size_t end = 0;
    for (size_t k = 0; k <= i; ++k) end += at[k];
    return end;
}

const char* TPackedTexts::Chars() const {
    return reinterpret_cast<const char*>(p_ + kHeaderBytes + OffsetBytes(H().count, H().wide != 0));
}

std::string_view TPackedTexts::Get(size_t i) const {
    if (i >= Count()) return {};
    if (!H().wide) {
        const unsigned char* lengths = p_ + kHeaderBytes;
        size_t b = 0;
        for (size_t k = 0; k < i; ++k) b += lengths[k];
        return {Chars() + b, lengths[i]};
    }
    const size_t b = Begin(i);
    return {Chars() + b, End(i) - b};
}

void TPackedTexts::GetAll(std::string_view* out) const {
    const size_t n = Count();
    if (n == 0) return;
    const unsigned char* at = p_ + kHeaderBytes;
    const char* chars = Chars();
    const bool wide = H().wide != 0;
    size_t b = 0;
    for (size_t i = 0; i < n; ++i) {
        size_t e = b + at[i];
        if (wide) {
            uint32_t v;
            std::memcpy(&v, at + i * 4, 4);
            e = v;
        }
        out[i] = {chars + b, e - b};
        b = e;
    }
}

char* TPackedTexts::MutableText(size_t i) {
    if (i >= Count()) return nullptr;
    return const_cast<char*>(Chars()) + Begin(i);
}

void TPackedTexts::Store(const std::string_view* views, size_t n) {
    if (n > kMaxTexts) throw std::length_error("too many packed texts");
    if (n == 0) {
        delete[] p_;
        p_ = nullptr;
        return;
    }
    size_t total = 0;
    for (size_t i = 0; i < n; ++i) total += views[i].size();
    if (total > UINT32_MAX) throw std::length_error("packed texts too long");
    static_assert(sizeof(Header) == kHeaderBytes);
    bool wide = false;
    for (size_t i = 0; i < n; ++i) wide = wide || views[i].size() > kNarrowLimit;
    const size_t offBytes = OffsetBytes(n, wide);
    unsigned char* block = p_;
    if (p_ && H().count == n && (H().wide != 0) == wide && H().capacity >= total) {
        // Same layout, room enough: rewritten in place, through a copy since the views may
        // point into this block.
        static thread_local std::string scratch;
        scratch.clear();
        for (size_t i = 0; i < n; ++i) scratch.append(views[i]);
        std::memcpy(p_ + kHeaderBytes + offBytes, scratch.data(), total);
    } else {
        // Rounded up to the allocator's 16-byte steps: the slack is room for later growth.
        const size_t size = (kHeaderBytes + offBytes + total + 15) & ~size_t{15};
        block = new unsigned char[size];
        Header h{static_cast<uint32_t>(size - kHeaderBytes - offBytes), static_cast<uint8_t>(n),
                 static_cast<uint8_t>(wide)};
        std::memcpy(block, &h, sizeof h);
        unsigned char* chars = block + kHeaderBytes + offBytes;
        for (size_t i = 0; i < n; ++i) {
            if (!views[i].empty()) std::memcpy(chars, views[i].data(), views[i].size());
            chars += views[i].size();
        }
    }
    size_t end = 0;
    for (size_t i = 0; i < n; ++i) {
        end += views[i].size();
        if (wide) {
            const auto v = static_cast<uint32_t>(end);
            std::memcpy(block + kHeaderBytes + i * 4, &v, 4);
        } else {
            block[kHeaderBytes + i] = static_cast<unsigned char>(views[i].size());
        }
    }
    if (block != p_) {
        delete[] p_;
        p_ = block;
    }
}

void TPackedTexts::Assign(const std::string_view* texts, size_t n) { Store(texts, n); }

void TPackedTexts::Set(size_t i, std::string_view text) {
    const std::pair<size_t, std::string_view> one{i, text};
    SetMany(&one, 1);
}

void TPackedTexts::SetMany(const std::pair<size_t, std::string_view>* texts, size_t n) {
    size_t count = Count();
    bool sameLengths = true;
    for (size_t k = 0; k < n; ++k) {
        if (texts[k].first >= kMaxTexts) throw std::length_error("too many packed texts");
        if (texts[k].first >= count) sameLengths = false;
        else if (sameLengths && Get(texts[k].first).size() != texts[k].second.size()) sameLengths = false;
    }
    if (sameLengths) {
        // Nothing moves: each text is copied over the old one.
        for (size_t k = 0; k < n; ++k)
            if (!texts[k].second.empty())
                std::memmove(MutableText(texts[k].first), texts[k].second.data(), texts[k].second.size());
        return;
    }
    for (size_t k = 0; k < n; ++k) count = std::max(count, texts[k].first + 1);
    WithViews(count, [&](std::string_view* views) {
        for (size_t i = 0; i < Count(); ++i) views[i] = Get(i);
        for (size_t k = 0; k < n; ++k) views[texts[k].first] = texts[k].second;
        Store(views, count);
    });
}

void TPackedTexts::GrowTo(size_t n) {
    if (n <= Count()) return;
    if (n > kMaxTexts) throw std::length_error("too many packed texts");
    WithViews(n, [&](std::string_view* views) {
        for (size_t i = 0; i < Count(); ++i) views[i] = Get(i);
        Store(views, n);
    });
}

namespace {
constexpr char kReference = '\xFE';
constexpr char kEscape = '\xFF';
}  // namespace

std::string_view TTextCodes::Code(std::string_view text, std::string& scratch) {
    // Texts no longer than a reference stay as they are.
    if (text.size() > 3 && text.size() <= kMaxCodedLength) {
        Recent& seen = recent_[(text.size() * 31 + static_cast<unsigned char>(text.back())) & 15];
        int64_t id = -1;
        if (seen.text == text) {
            id = seen.id;
        } else {
            id = values_.Find(text);
            if (id < 0 && values_.Count() < kMaxCodes) id = values_.Intern(text);
            if (id >= 0) seen = {values_.Text(static_cast<uint32_t>(id)), static_cast<uint32_t>(id)};
        }
        if (id >= 0) {
            scratch.assign(1, kReference);
            scratch += static_cast<char>(id & 0xFF);
            scratch += static_cast<char>((id >> 8) & 0xFF);
            return scratch;
        }
    }
    if (!text.empty() && (text[0] == kReference || text[0] == kEscape)) {
        scratch.assign(1, kEscape);
        scratch.append(text);
        return scratch;
    }
    return text;
}

std::string_view TTextCodes::Decode(std::string_view stored) const {
    if (stored.empty()) return stored;
    if (stored[0] == kReference && stored.size() == 3) {
        const uint32_t id = static_cast<unsigned char>(stored[1]) | (static_cast<uint32_t>(static_cast<unsigned char>(stored[2])) << 8);
        return values_.Text(id);
    }
    if (stored[0] == kEscape) return stored.substr(1);
    return stored;
}

std::string_view TCountTexts::Text(uint32_t n) const {
    std::string_view* slot = nullptr;
    if (n < kIndexed) {
        if (small_.size() <= n) small_.resize(std::max<size_t>(n + 1, small_.size() * 2));
        slot = &small_[n];
    } else {
        slot = &large_[n];
    }
    if (slot->empty()) *slot = arena_.Store(std::to_string(n));
    return *slot;
}

void TCountTexts::Clear() {
    small_.clear();
    large_.clear();
    arena_.Clear();
}

void TTextCodes::Clear() {
    values_.Clear();
    for (Recent& r : recent_) r = {};
}

}  // namespace prowl
