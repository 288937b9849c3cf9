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

uint64_t TBookmarkRecords::HashOf(std::string_view link, std::string_view page, const uint64_t* linkHash) {
    // A record whose link and page hold no separator has one reading only ("link<|>page" cannot
    // be split another way without a separator inside a part), so its parts are hashed apart and
    // the page's hash is kept for the next links of that page. Any other record is hashed whole,
    // as it reads.
    if (link.find(kSeparator) != std::string_view::npos || page.find(kSeparator) != std::string_view::npos) {
        static thread_local std::string text;
        text.assign(link);
        text.append(kSeparator);
        text.append(page);
        return plat::FoldedHash(text);
    }
    if (!pageValid_ || page != lastPage_) {
        lastPage_.assign(page);
        lastPageHash_ = plat::FoldedHash(page);
        lastPageId_ = texts_.Intern(page);
        pageValid_ = true;
    }
    return ((linkHash ? *linkHash : plat::FoldedHash(link)) ^ (lastPageHash_ * 0x9E3779B97F4A7C15ULL)) * 0xC2B2AE3D27D4EB4FULL;
}

bool TBookmarkRecords::Add(std::string_view link, std::string_view page, const uint64_t* linkHash) {
    const uint64_t hash = HashOf(link, page, linkHash);
    const auto reads = [&](uint32_t k) {
        const Record& r = records_[k];
        const std::string_view url = texts_.Text(r.linkUrl), rest = texts_.Text(r.linkRest);
        return link.size() == url.size() + rest.size() && plat::SameText(link.substr(0, url.size()), url) &&
               plat::SameText(link.substr(url.size()), rest) && plat::SameText(texts_.Text(r.page), page);
    };
    const bool plain = pageValid_ && page == lastPage_ && link.find(kSeparator) == std::string_view::npos;
    if (plain) {
        // Records hashed by their parts compare part by part: they split only one way.
        if (index_.Find(hash, reads) >= 0) return false;
    } else {
        static thread_local std::string text;
        text.assign(link);
        text.append(kSeparator);
        text.append(page);
        if (index_.Find(hash, [&](uint32_t k) { return Reads(records_[k], text); }) >= 0) return false;
    }
    const size_t hashAt = std::min(link.find('#'), link.size());
    const uint32_t pageId = plain ? lastPageId_ : texts_.Intern(page);
    records_.push_back({texts_.Intern(link.substr(0, hashAt)), texts_.Intern(link.substr(hashAt)), pageId});
    index_.Insert(hash, static_cast<uint32_t>(records_.size() - 1));
    return true;
}

void TBookmarkRecords::Clear() {
    records_.clear();
    records_.shrink_to_fit();
    texts_.Clear();
    index_.Clear();
    pageValid_ = false;
    lastPage_.clear();
}

}  // namespace prowl
