#include "platform/displaytext.h"

namespace plat {

size_t Utf8SequenceAt(std::string_view s, size_t i) {
    const auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = b(i);
    if (c < 0x80) return 1;
    size_t n;
    unsigned char lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
        n = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        if (c == 0xE0) lo = 0xA0;
        if (c == 0xED) hi = 0x9F;  // no surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        if (c == 0xF0) lo = 0x90;
        if (c == 0xF4) hi = 0x8F;
    } else {
        return 0;
    }
    if (i + n > s.size()) return 0;
    if (b(i + 1) < lo || b(i + 1) > hi) return 0;
    for (size_t k = 2; k < n; ++k)
        if (b(i + k) < 0x80 || b(i + k) > 0xBF) return 0;
    return n;
}

bool IsValidUtf8(std::string_view bytes) {
    for (size_t i = 0; i < bytes.size();) {
        size_t n = Utf8SequenceAt(bytes, i);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

std::string DisplayUtf8(std::string_view bytes) {
    if (IsValidUtf8(bytes)) return std::string(bytes);
    std::string out;
    out.reserve(bytes.size() * 2);
    for (unsigned char c : bytes) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::string EncodeShown(std::string_view shown, bool asUtf8) {
    if (asUtf8) return std::string(shown);
    std::string out;
    out.reserve(shown.size());
    for (size_t i = 0; i < shown.size();) {
        const auto c = static_cast<unsigned char>(shown[i]);
        const size_t n = Utf8SequenceAt(shown, i);
        if ((c == 0xC2 || c == 0xC3) && n == 2) {
            out += static_cast<char>(((c & 0x03) << 6) | (static_cast<unsigned char>(shown[i + 1]) & 0x3F));
            i += 2;
        } else {
            const size_t take = n == 0 ? 1 : n;
            out.append(shown.substr(i, take));
            i += take;
        }
    }
    return out;
}

std::string StoredBytes(std::string_view shown, std::string_view original) {
    if (DisplayUtf8(original) == shown) return std::string(original);
    return EncodeShown(shown, IsValidUtf8(original));
}

}  // namespace plat
