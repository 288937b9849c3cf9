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

bool TBookmarkRecords::Add(std::string_view link, std::string_view page, const uint64_t* linkHash) {
    constexpr auto npos = std::string_view::npos;
    // A record whose link and page hold no separator reads one way only ("link<|>page" splits
    // another way only at a separator inside a part): its parts are hashed and compared apart,
    // and the page's hash is kept for the next links of that page. Any other record is hashed
    // and compared whole, as it reads; the two kinds never read alike.
    const bool samePage = pageValid_ && page == lastPage_;
    const bool plain = link.find(kSeparator) == npos && (samePage || page.find(kSeparator) == npos);
    uint64_t hash;
    int64_t found;
    if (plain) {
        if (!samePage) {
            lastPage_.assign(page);
            lastPageHash_ = plat::FoldedHash(page);
            lastPageId_ = texts_.Intern(page);
            pageValid_ = true;
        }
        hash = ((linkHash ? *linkHash : plat::FoldedHash(link)) ^ (lastPageHash_ * 0x9E3779B97F4A7C15ULL)) *
               0xC2B2AE3D27D4EB4FULL;
        found = index_.Find(hash, [&](uint32_t k) {
            const Record& r = records_[k];
            const std::string_view url = texts_.Text(r.linkUrl), rest = texts_.Text(r.linkRest);
            return link.size() == url.size() + rest.size() && plat::SameText(link.substr(0, url.size()), url) &&
                   plat::SameText(link.substr(url.size()), rest) && plat::SameText(texts_.Text(r.page), page);
        });
    } else {
        static thread_local std::string text;
        text.assign(link);
        text.append(kSeparator);
        text.append(page);
        hash = plat::FoldedHash(text);
        found = index_.Find(hash, [&](uint32_t k) { return Reads(records_[k], text); });
    }
    if (found >= 0) return false;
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
