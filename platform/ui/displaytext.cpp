/*
 * Converts stored bytes to QString and back; StoredBytes picks the bytes returned for shown text.
 */
#include "platform/ui/displaytext.h"

#include "platform/displaytext.h"

#include <QByteArray>

namespace plat {

// Latin-1 maps every byte, so a lone 0xE9 shows as é, not a replacement character.
QString DisplayText(std::string_view bytes) {
    const auto n = static_cast<qsizetype>(bytes.size());
    return IsValidUtf8(bytes) ? QString::fromUtf8(bytes.data(), n) : QString::fromLatin1(bytes.data(), n);
}

// The explicit size keeps embedded zero bytes.
std::string TextBytes(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    return std::string(utf8.constData(), static_cast<size_t>(utf8.size()));
}

std::string TextBytes(const QString& text, const std::string& original) {
    return StoredBytes(TextBytes(text), original);
}

}  // namespace plat
