// A result list that stops its scan from inside once a number of results came in, for the
// tests of Stop in the run loop.
#pragma once
#include <chrono>
#include <string>

#include "app/resultlist.h"
#include "crawl/CrawlerMainf.h"

namespace testsupport {

class StoppingResults : public prowl::TResultList {
public:
    using prowl::TResultList::TResultList;
    prowl::TCrawlerMain* Controller = nullptr;
    int StopAfter = 0, Seen = 0;
    std::chrono::steady_clock::time_point StoppedAt;
    void UpdateLinkResult(const std::string& url, const std::string& referrer, const std::string& description,
                          const std::string& status, const std::string& contentType, const std::string& size,
                          const std::string& lastModified, bool onlyReferrer, const std::string& anchors) override {
        prowl::TResultList::UpdateLinkResult(url, referrer, description, status, contentType, size, lastModified,
                                             onlyReferrer, anchors);
        if (++Seen == StopAfter && Controller) {
            Controller->StopScan();
            StoppedAt = std::chrono::steady_clock::now();
        }
    }
};

}  // namespace testsupport
