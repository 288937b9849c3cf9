// Base64 of RFC 4648 (standard alphabet, "=" padding), as the old stored-password form uses it.
#pragma once
#include <string>
#include <string_view>

namespace plat {

// One line, no line breaks; "" for "".
std::string Base64Encode(std::string_view data);
// CR and LF anywhere are ignored. False (out cleared) for any other byte outside the alphabet,
// a length that is not a multiple of 4, or "=" anywhere but the last one or two places.
bool Base64Decode(std::string_view text, std::string& out);

// The coder component of the old code: Encode / Decode in one format (only Base64 exists).
class TipwNetCode {
public:
    enum TFormat { fmtBASE64 };
    TFormat Format = fmtBASE64;
    std::string Encode(std::string_view data) const { return Base64Encode(data); }
    // Throws std::runtime_error on text that is no valid Base64.
    std::string Decode(std::string_view text) const;
};

}  // namespace plat
