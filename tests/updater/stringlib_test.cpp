#include "updater/StringLib.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

using rivmend::ReplaceAll;

namespace {

struct Case {
    const char* text;
    const char* search;
    const char* replacement;
    const char* expected;
};

TEST(ReplaceAllTest, Table) {
    const Case cases[] = {
        {"2.0.1", ".", "", "201"},        // the tool's use: dots out of a version
        {"1..2", ".", "", "12"},
        {"201", ".", "", "201"},
        {"", ".", "", ""},
        {"aabb", "ab", "", ""},           // a removal joins a new occurrence, removed too
        {"xaabbz", "ab", "", "xz"},
        {"aaa", "aa", "b", "ba"},
        {"abab", "ab", "ba", "bbaa"},     // each round starts again at the beginning
        {"abc", "", "x", "abc"},          // empty search text: unchanged
        {"abc", "b", "b", "abc"},         // search equals replacement: unchanged
        {"a.b.", ".", "..", "a..b.."},    // replacement holds the search text: one pass
        {"xax", "x", "xx", "xxaxx"},
        {"1.2", "1.2", "", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReplaceAll(c.text, c.search, c.replacement), c.expected)
            << c.text << " / " << c.search << " / " << c.replacement;
}

// The literal rule: replace the first occurrence, search again from the start.
std::string Reference(std::string text, const std::string& search, const std::string& replacement) {
    if (search.empty() || search == replacement) return text;
    for (size_t at; (at = text.find(search)) != std::string::npos;) text.replace(at, search.size(), replacement);
    return text;
}

TEST(ReplaceAllTest, AgreesWithTheRestartFromTheBeginningRule) {
    std::mt19937 rng(31);
    auto word = [&](size_t maxLen) {
        std::string s(rng() % (maxLen + 1), 'a');
        for (char& c : s) c = "ab."[rng() % 3];
        return s;
    };
    for (int i = 0; i < 20000; ++i) {
        std::string text = word(14), search = word(3), replacement = word(3);
        if (replacement.size() >= search.size()) replacement.resize(search.empty() ? 0 : search.size() - 1);
        if (search.empty()) continue;
        ASSERT_EQ(ReplaceAll(text, search, replacement), Reference(text, search, replacement))
            << text << " / " << search << " / " << replacement;
    }
}

}  // namespace
