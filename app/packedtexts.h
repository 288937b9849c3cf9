// A short run of texts (a result row's caption and sub-items) kept in one heap block: their
// lengths, then their bytes back to back. An empty text costs its length byte only; a run with a
// text over 255 bytes keeps 32-bit end offsets instead.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/textarena.h"

namespace prowl {

class TPackedTexts {
public:
    static constexpr size_t kMaxTexts = 255;

    TPackedTexts() = default;
    ~TPackedTexts();
    TPackedTexts(const TPackedTexts&) = delete;
    TPackedTexts& operator=(const TPackedTexts&) = delete;
    TPackedTexts(TPackedTexts&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    TPackedTexts& operator=(TPackedTexts&& o) noexcept;

    size_t Count() const;
    // "" past the end. Valid until the next change.
    std::string_view Get(size_t i) const;
    // Every text in order into out (Count() of them), in one pass. Valid until the next change.
    void GetAll(std::string_view* out) const;
    // Asks the processor to fetch the first bytes of the block ahead of a read.
    void Prefetch() const {
        if (p_) {
            __builtin_prefetch(p_);
            __builtin_prefetch(p_ + 64);
        }
    }
    // Replaces all texts (n at most kMaxTexts); the views may point into this block.
    void Assign(const std::string_view* texts, size_t n);
    // Sets text i, growing the run with empty texts when needed (i below kMaxTexts).
    void Set(size_t i, std::string_view text);
    // Sets several texts at once: one rebuild at most. Indexes below kMaxTexts, any order.
    void SetMany(const std::pair<size_t, std::string_view>* texts, size_t n);
    // Grows the run with empty texts to n (never shrinks it).
    void GrowTo(size_t n);
    // The bytes of text i for an edit that keeps its length; null past the end.
    char* MutableText(size_t i);
    // The block the texts are kept in (null: none), for loads ahead of use.
    const void* Block() const { return p_; }

private:
    struct Header {
        uint32_t capacity;   // bytes of text the block holds
        uint8_t count;
        uint8_t wide;        // 32-bit end offsets, not one-byte lengths
    };
    unsigned char* p_ = nullptr;

    const Header& H() const { return *reinterpret_cast<const Header*>(p_); }
    size_t End(size_t i) const;
    size_t Begin(size_t i) const { return i == 0 ? 0 : End(i - 1); }
    const char* Chars() const;
    // Writes the texts of views (count n) into this block, in place when they fit.
    void Store(const std::string_view* views, size_t n);
};

// Texts that many rows repeat (hosts, protocols, content types, dates) kept once: a row stores
// a three-byte reference in place of each. A stored text that could read as a reference is
// escaped with one byte.
class TTextCodes {
public:
    // The form to store text in; it may live in scratch, until scratch's next use.
    std::string_view Code(std::string_view text, std::string& scratch);
    std::string_view Decode(std::string_view stored) const;
    void Clear();

private:
    static constexpr size_t kMaxCodes = 0xFFFF;
    static constexpr size_t kMaxCodedLength = 64;
    plat::TInternTable values_;
    // The last few texts coded, for the look-ups that repeat from row to row.
    struct Recent {
        std::string_view text;
        uint32_t id = 0;
    };
    Recent recent_[16];
};

// The decimal texts of counts, each made when first read and kept: a view stays valid until
// Clear. Rows keep their counts as numbers and show them through this.
class TCountTexts {
public:
    std::string_view Text(uint32_t n) const;
    void Clear();

private:
    static constexpr uint32_t kIndexed = 1u << 16;   // counts below this have a slot each
    mutable std::vector<std::string_view> small_;   // by count; empty: not made yet
    mutable std::unordered_map<uint32_t, std::string_view> large_;
    mutable plat::TTextArena arena_;
};

}  // namespace prowl
