// The queue database answers repeats of a link (the everyday case of a scan) without changing
// what it answers: after each clear or reset the same link counts as new again.
#include <gtest/gtest.h>

#include <string>

#include "crawl/queuedb.h"
#include "platform/thread.h"
#include "tests/support/tempdir.h"

namespace {

TEST(QueueDbRepeats, RepeatsAreRefusedUntilTheirTableIsCleared) {
    plat::SetPacing(false);
    testsupport::TempDir dir;
    prowl::TQueueDatabase q(dir.path() + "/");
    q.ResetQueueDb();
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        EXPECT_EQ(q.QueueForValidation("http://h/a.htm"), 2);
        EXPECT_EQ(q.QueueForValidation("HTTP://H/A.HTM"), -1);
        EXPECT_EQ(q.QueueForValidation("http://h/a.htm<|img|>"), 2);   // keyed by the marked text
        EXPECT_EQ(q.QueueForCrawl("http://h/p.htm"), 1);
        EXPECT_EQ(q.QueueForCrawl("http://H/p.htm"), -1);
        EXPECT_FALSE(q.IsCrawled("http://h/c.htm"));
        EXPECT_TRUE(q.MarkCrawled("http://h/c.htm"));
        EXPECT_TRUE(q.IsCrawled("http://H/C.htm"));
        plat::TStringList list;
        EXPECT_EQ(q.LoadCrawlQueue(list), 1);
        // Clearing the queues keeps the seen-set and the crawled pages.
        q.ClearValQueue();
        q.ClearCrawlQueue();
        EXPECT_EQ(q.QueueForValidation("http://h/a.htm"), -1);
        EXPECT_EQ(q.QueueForCrawl("http://h/p.htm"), 1);
        EXPECT_TRUE(q.IsCrawled("http://h/c.htm"));
        q.ClearAllVal();
        EXPECT_EQ(q.QueueForValidation("http://h/a.htm"), 2);
        q.ResetQueueDb();
        EXPECT_FALSE(q.IsCrawled("http://h/c.htm"));
        EXPECT_EQ(q.LoadValQueue(list), 0);
    }
    // Across a closed and reopened connection the answers stay the same.
    EXPECT_EQ(q.QueueForValidation("http://h/x.htm"), 2);
    EXPECT_TRUE(q.MarkCrawled("http://h/y.htm"));
    q.Terminate();
    EXPECT_EQ(q.QueueForValidation("http://h/x.htm"), -1);
    EXPECT_TRUE(q.IsCrawled("http://h/y.htm"));
    plat::SetPacing(true);
}

}  // namespace
