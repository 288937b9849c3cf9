#include "app/anchorstore.h"

#include "platform/strings.h"

namespace prowl {

namespace {

uint64_t NameHash(uint32_t entry, std::string_view name) {
    return plat::FoldedHash(name) ^ ((entry + 1ULL) * 0x9E3779B97F4A7C15ULL);
}

}  // namespace

int64_t TAnchorStore::Find(std::string_view file) const {
    return byFile_.Find(plat::FoldedHash(file), [&](uint32_t k) {
        const File& f = files_[k];
        return !f.gone && f.name == file;
    });
}

uint32_t TAnchorStore::Put(std::string_view file, std::string_view text) {
    Remove(file);
    const auto entry = static_cast<uint32_t>(files_.size());
    files_.push_back({texts_.Store(file), texts_.Store(text)});
    byFile_.Insert(plat::FoldedHash(file), entry);
    return entry;
}

void TAnchorStore::Remove(std::string_view file) {
    // The entry stays in the tables, marked: look-ups pass over it.
    if (const int64_t old = Find(file); old >= 0) files_[static_cast<size_t>(old)].gone = true;
}

int64_t TAnchorStore::FindName(uint32_t entry, std::string_view name) const {
    const File& f = files_[entry];
    return byName_.Find(NameHash(entry, name), [&](uint32_t k) {
        return k >= f.firstName && k < f.firstName + f.nameCount && names_[k] == name;
    });
}

void TAnchorStore::IndexNames(uint32_t entry) {
    File& f = files_[entry];
    f.indexed = true;
    f.firstName = static_cast<uint32_t>(names_.size());
    // A name is the text between two neighbouring "#", the last one ending with the text.
    const std::string_view text = f.text;
    for (size_t at = text.find('#'); at != std::string_view::npos;) {
        const size_t next = text.find('#', at + 1);
        const std::string_view name = text.substr(at + 1, next == std::string_view::npos ? std::string_view::npos : next - at - 1);
        if (FindName(entry, name) < 0) {
            names_.push_back(name);
            ++f.nameCount;
            byName_.Insert(NameHash(entry, name), static_cast<uint32_t>(names_.size() - 1));
        }
        at = next;
    }
}

bool TAnchorStore::Holds(uint32_t entry, std::string_view name) {
    if (entry >= files_.size()) return false;
    const std::string_view text = files_[entry].text;
    // A short list is searched (no index to keep), as is any list for a name that spans several
    // names: "#name#" in the text, or "#name" at its end.
    if (text.size() <= kSearchedLength || name.find('#') != std::string_view::npos) {
        static thread_local std::string needle;
        needle.assign(1, '#');
        needle.append(name);
        needle += '#';
        if (text.find(needle) != std::string_view::npos) return true;
        needle.pop_back();
        return text.size() >= needle.size() && text.substr(text.size() - needle.size()) == needle;
    }
    if (!files_[entry].indexed) IndexNames(entry);
    return FindName(entry, name) >= 0;
}

void TAnchorStore::Clear() {
    files_.clear();
    files_.shrink_to_fit();
    names_.clear();
    names_.shrink_to_fit();
    texts_.Clear();
    byFile_.Clear();
    byName_.Clear();
}

}  // namespace prowl
