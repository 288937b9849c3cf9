#include "crawl/bookmarkrecords.h"

#include <stdexcept>

#include "platform/strings.h"

namespace prowl {

namespace {
constexpr std::string_view kSeparator = "<|>";
}

std::string TBookmarkRecords::operator[](int i) const {
    if (i < 0 || i >= Count()) throw std::out_of_range("bookmark record " + plat::IntToStr(i));
    const Record& r = records_[static_cast<size_t>(i)];
    std::string out(r.link);
    out.append(kSeparator);
    out.append(pages_[r.page]);
    return out;
}

// Whether the record reads as text, ignoring case.
bool TBookmarkRecords::Reads(const Record& r, std::string_view text) const {
    const std::string_view page = pages_[r.page];
    const size_t n = r.link.size();
    return text.size() == n + kSeparator.size() + page.size() && plat::SameText(text.substr(0, n), r.link) &&
           text.substr(n, kSeparator.size()) == kSeparator && plat::SameText(text.substr(n + kSeparator.size()), page);
}

bool TBookmarkRecords::Add(std::string_view link, std::string_view page) {
    // Records are compared as the whole text they read, as "link<|>page".
    static thread_local std::string text;
    text.assign(link);
    text.append(kSeparator);
    text.append(page);
    const uint64_t hash = plat::FoldedHash(text);
    if (index_.Find(hash, [&](uint32_t k) { return Reads(records_[k], text); }) >= 0) return false;
    if (pages_.empty() || pages_.back() != page) pages_.push_back(texts_.Store(page));
    records_.push_back({texts_.Store(link), static_cast<uint32_t>(pages_.size() - 1)});
    index_.Insert(hash, static_cast<uint32_t>(records_.size() - 1));
    return true;
}

void TBookmarkRecords::Clear() {
    records_.clear();
    records_.shrink_to_fit();
    pages_.clear();
    pages_.shrink_to_fit();
    texts_.Clear();
    index_.Clear();
}

}  // namespace prowl
