// A list of a scan's settings that every job reads (excluded prefixes, extensions of excluded
// files and of web pages): made once per scan and shared read-only by the jobs, so a robots.txt
// of many thousands of lines is neither copied per job nor searched line by line per link.
#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/stringlist.h"

namespace prowl {

class TScanList {
public:
    TScanList() = default;
    // A new shared list with the entries of list (and its look-ups built).
    TScanList(const plat::TStringList& list);   // NOLINT: assigned from the controller's lists
    TScanList& operator=(const plat::TStringList& list);

    int Count() const;
    bool Empty() const { return Count() == 0; }
    const std::string& operator[](int i) const;
    std::vector<std::string> ToVector() const;
    // ASCII case-blind; -1 when absent.
    int IndexOf(std::string_view s) const;
    // True when a non-empty entry begins text (ASCII case-blind): the excluded-prefix test.
    bool HasPrefixOf(std::string_view text) const;

    // Changes make a fresh list; holders of the old one keep theirs (set-up and tests only).
    void Add(std::string s);
    void Clear();

private:
    struct Data;
    std::shared_ptr<const Data> d_;
};

}  // namespace prowl
