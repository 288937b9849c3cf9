/*
 * Converts bytes to Base64 text and back. Encoding takes three bytes at a time and pads the rest;
 * decoding strips line breaks, checks length and padding, then collects six bits per character and
 * writes a byte whenever eight are ready. The coder class turns a failed decode into an exception.
 */
#include "platform/base64.h"

#include <stdexcept>

namespace plat {

namespace {
const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int Sextet(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}
}  // namespace

std::string Base64Encode(std::string_view data) {
    std::string r;
    r.reserve((data.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 3 <= data.size(); i += 3) {
        unsigned v = (unsigned char)data[i] << 16 | (unsigned char)data[i + 1] << 8 | (unsigned char)data[i + 2];
        r += kAlphabet[v >> 18 & 63];
        r += kAlphabet[v >> 12 & 63];
        r += kAlphabet[v >> 6 & 63];
        r += kAlphabet[v & 63];
    }
    size_t rest = data.size() - i;
    if (rest) {
        // One leftover byte gives two characters and two pads, two bytes give three and one: "A"
        // becomes "QQ==" and "AB" becomes "QUI=".
        unsigned v = (unsigned char)data[i] << 16;
        if (rest == 2) v |= (unsigned char)data[i + 1] << 8;
        r += kAlphabet[v >> 18 & 63];
        r += kAlphabet[v >> 12 & 63];
        r += rest == 2 ? kAlphabet[v >> 6 & 63] : '=';
        r += '=';
    }
    return r;
}

bool Base64Decode(std::string_view text, std::string& out) {
    out.clear();
    std::string clean;
    clean.reserve(text.size());
    for (char c : text)
        if (c != '\r' && c != '\n') clean += c;
    if (clean.size() % 4 != 0) return false;
    // At most two pads are set aside. Another "=" stays in the text, where Sextet rejects it.
    size_t pad = 0;
    while (pad < 2 && pad < clean.size() && clean[clean.size() - 1 - pad] == '=') ++pad;
    std::string r;
    r.reserve(clean.size() / 4 * 3);
    unsigned acc = 0;
    int bits = 0;
    for (size_t i = 0; i < clean.size() - pad; ++i) {
        int s = Sextet(clean[i]);
        if (s < 0) return false;
        // The mask only drops bits of bytes already written. For "QUI=" the values 16 and 20 make
        // 12 bits, giving "A" with 4 left; 8 then makes 10 bits, giving "B" with 2 unused.
        acc = (acc << 6 | unsigned(s)) & 0xFFFFFF;
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            r += char(acc >> bits & 0xFF);
        }
    }
    out = std::move(r);
    return true;
}

std::string TipwNetCode::Decode(std::string_view text) const {
    std::string r;
    if (!Base64Decode(text, r)) throw std::runtime_error("Invalid Base64 text.");
    return r;
}

}  // namespace plat
