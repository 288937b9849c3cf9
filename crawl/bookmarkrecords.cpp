#include "crawl/bookmarkrecords.h"

#include <algorithm>
#include <stdexcept>

#include "platform/strings.h"

namespace prowl {

namespace {
constexpr std::string_view kSeparator = "<|>";
}

std::string TBookmarkRecords::operator[](int i) const {
    if (i < 0 || i >= Count()) throw std::out_of_range("bookmark record " + plat::IntToStr(i));
    const Record& r = records_[static_cast<size_t>(i)];
    std::string out(texts_.Text(r.linkUrl));
    out.append(texts_.Text(r.linkRest));
    out.append(kSeparator);
    out.append(texts_.Text(r.page));
    return out;
}

// Whether the record reads as text, ignoring case.
bool TBookmarkRecords::Reads(const Record& r, std::string_view text) const {
    const std::string_view url = texts_.Text(r.linkUrl), rest = texts_.Text(r.linkRest), page = texts_.Text(r.page);
    const size_t n = url.size() + rest.size();
    return text.size() == n + kSeparator.size() + page.size() && plat::SameText(text.substr(0, url.size()), url) &&
           plat::SameText(text.substr(url.size(), rest.size()), rest) && text.substr(n, kSeparator.size()) == kSeparator &&
           plat::SameText(text.substr(n + kSeparator.size()), page);
}

bool TBookmarkRecords::Add(std::string_view link, std::string_view page) {
    // Records are compared as the whole text they read, as "link<|>page".
    static thread_local std::string text;
    text.assign(link);
    text.append(kSeparator);
    text.append(page);
    const uint64_t hash = plat::FoldedHash(text);
    if (index_.Find(hash, [&](uint32_t k) { return Reads(records_[k], text); }) >= 0) return false;
    const size_t hashAt = std::min(link.find('#'), link.size());
    records_.push_back({texts_.Intern(link.substr(0, hashAt)), texts_.Intern(link.substr(hashAt)), texts_.Intern(page)});
    index_.Insert(hash, static_cast<uint32_t>(records_.size() - 1));
    return true;
}

void TBookmarkRecords::Clear() {
    records_.clear();
    records_.shrink_to_fit();
    texts_.Clear();
    index_.Clear();
}

}  // namespace prowl
