// The anchor lists of a scan's pages by the name of their anchor-list file: each text kept once
// in an arena, and the anchor names of a file indexed at the first question about it.
#pragma once
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/textarena.h"

namespace prowl {

class TAnchorStore {
public:
    // The number of the file's entry, -1 when there is none.
    int64_t Find(std::string_view file) const;
    // Keeps text ("#name#name...") as the file's anchor list, in place of an earlier one.
    uint32_t Put(std::string_view file, std::string_view text);
    void Remove(std::string_view file);
    // Whether "#" + name + "#" occurs in the entry's text with a "#" appended: one look-up in a
    // long list for a plain name, else a search of the text.
    bool Holds(uint32_t entry, std::string_view name);
    void Clear();

private:
    // Lists up to this long are searched; longer ones get an index of their names.
    static constexpr size_t kSearchedLength = 256;
    struct File {
        std::string_view name, text;
        uint32_t firstName = 0, nameCount = 0;
        bool indexed = false;
        bool gone = false;
    };
    std::vector<File> files_;
    std::vector<std::string_view> names_;   // the anchor names of indexed files, file by file
    plat::TTextArena texts_;
    plat::TFlatIndex byFile_;    // hash of a file name -> entry
    plat::TFlatIndex byName_;    // hash of entry and anchor name -> place in names_
    int64_t FindName(uint32_t entry, std::string_view name) const;
    void IndexNames(uint32_t entry);
};

}  // namespace prowl
