#include "crawl/scanlist.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "platform/strings.h"

namespace prowl {

struct TScanList::Data {
    plat::TStringList list;
    std::unordered_map<std::string, int, plat::TFoldedHasher, plat::TFoldedEqual> first;   // entry -> lowest index
    std::unordered_set<std::string, plat::TFoldedHasher, plat::TFoldedEqual> prefixes;     // non-empty entries
    std::vector<size_t> lengths;   // the distinct lengths of prefixes, shortest first

    explicit Data(plat::TStringList l) : list(std::move(l)) {
        for (int i = 0; i < list.Count(); ++i) {
            const std::string& s = list[i];
            first.emplace(s, i);
            if (!s.empty() && prefixes.insert(s).second) lengths.push_back(s.size());
        }
        std::sort(lengths.begin(), lengths.end());
        lengths.erase(std::unique(lengths.begin(), lengths.end()), lengths.end());
    }
};

TScanList::TScanList(const plat::TStringList& list) : d_(std::make_shared<const Data>(list)) {}

TScanList& TScanList::operator=(const plat::TStringList& list) {
    d_ = std::make_shared<const Data>(list);
    return *this;
}

int TScanList::Count() const { return d_ ? d_->list.Count() : 0; }

const std::string& TScanList::operator[](int i) const {
    if (!d_) throw plat::EStringListError("List index out of bounds (" + plat::IntToStr(i) + ")");
    return d_->list[i];
}

std::vector<std::string> TScanList::ToVector() const { return d_ ? d_->list.ToVector() : std::vector<std::string>(); }

int TScanList::IndexOf(std::string_view s) const {
    if (!d_) return -1;
    auto it = d_->first.find(s);
    return it == d_->first.end() ? -1 : it->second;
}

bool TScanList::HasPrefixOf(std::string_view text) const {
    if (!d_) return false;
    // One look-up per distinct entry length that fits, not one compare per entry.
    for (size_t n : d_->lengths) {
        if (n > text.size()) break;
        if (d_->prefixes.find(text.substr(0, n)) != d_->prefixes.end()) return true;
    }
    return false;
}

void TScanList::Add(std::string s) {
    plat::TStringList l = d_ ? d_->list : plat::TStringList();
    l.Add(std::move(s));
    d_ = std::make_shared<const Data>(std::move(l));
}

void TScanList::Clear() { d_.reset(); }

}  // namespace prowl
