#include "updater/StringLib.h"

#include <exception>

namespace rivmend {

namespace {
constexpr size_t kMaxRounds = size_t(1) << 24;
}

std::string ReplaceAll(std::string_view text, std::string_view search, std::string_view replacement) {
    try {
        std::string work(text);
        if (search.empty() || search == replacement) return work;
        if (replacement.find(search) != std::string_view::npos) {
            std::string out;
            size_t from = 0;
            for (size_t at; (at = work.find(search, from)) != std::string::npos; from = at + search.size())
                out.append(work, from, at - from).append(replacement);
            return out.append(work, from, std::string::npos);
        }
        // Nothing before the last replacement's start matched, so the search restarts where a
        // joined occurrence can begin at the earliest. A replacement as long as the search text
        // might rewrite in circles; a generous bound turns that into the error result.
        size_t from = 0, rounds = 0;
        for (size_t at; (at = work.find(search, from)) != std::string::npos;) {
            if (++rounds > kMaxRounds) return std::string();
            work.replace(at, search.size(), replacement);
            from = at >= search.size() - 1 ? at - (search.size() - 1) : 0;
        }
        return work;
    } catch (const std::exception&) {
        return std::string();
    }
}

}  // namespace rivmend
