// The update tool's text helpers.
#pragma once
#include <string>
#include <string_view>

namespace rivmend {

// Replaces the first occurrence of search again and again, each time searching from the start,
// so pieces that a removal joins are replaced too ("aabb", "ab", "" gives ""). When the
// replacement holds the search text this would never end: then one left-to-right pass is made.
// An empty search text, or one equal to the replacement, leaves the text unchanged.
std::string ReplaceAll(std::string_view text, std::string_view search, std::string_view replacement);

}  // namespace rivmend
