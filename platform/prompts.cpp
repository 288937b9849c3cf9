#include "platform/prompts.h"

namespace plat {

std::vector<std::pair<std::string, std::string>> SplitDialogFilter(const std::string& filter) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= filter.size()) {
        size_t bar = filter.find('|', start);
        if (bar == std::string::npos) bar = filter.size();
        parts.push_back(filter.substr(start, bar - start));
        start = bar + 1;
    }
    std::vector<std::pair<std::string, std::string>> out;
    // "A|*.a|B" has three parts, so the loop ends at i = 2 with one pair.
    for (size_t i = 0; i + 1 < parts.size(); i += 2) out.emplace_back(parts[i], parts[i + 1]);
    return out;
}

std::string DialogFilterEntry(const std::string& caption, const std::string& patterns) {
    auto blanks = [](std::string t) {
        for (char& c : t)
            if (c == ';') c = ' ';
        return t;
    };
    const std::string list = blanks(patterns);
    const std::string own = " (" + list + ")";
    const std::string shown = blanks(caption);
    if (shown.size() >= own.size() && shown.compare(shown.size() - own.size(), own.size(), own) == 0)
        return caption.substr(0, caption.size() - own.size()) + own;
    return caption + own;
}

std::string WithDefaultExt(const std::string& fileName, const std::string& defaultExt) {
    if (defaultExt.empty() || fileName.empty() || fileName.back() == '/') return fileName;
    size_t slash = fileName.rfind('/');
    size_t dot = fileName.rfind('.');
    // A dot in a folder name does not count: "/a.b/c" still gets the extension.
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) return fileName;
    return fileName + "." + defaultExt;
}

}  // namespace plat
