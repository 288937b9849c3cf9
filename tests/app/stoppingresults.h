// A result list that stops its scan from inside once a number of results came in, for the
// tests of Stop in the run loop, and a controller's run without pauses.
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

// A controller's whole run without the scan tool, with no pause between jobs.
inline void RunWithoutPause(prowl::TCrawlerMain& ctl, const std::string& url, int levels, int jobs) {
    ctl.MaxJobs = jobs;
    ctl.SetStartUrl(url);
    ctl.SetLevels(levels);
    ctl.Performance = [] { return 0; };
    ctl.InitScan();
    ctl.RunScan();
}

}  // namespace testsupport
