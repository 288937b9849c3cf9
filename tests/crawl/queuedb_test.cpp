/*
 * Runs TQueueDatabase on real files in a temporary folder and checks its answers as well as what
 * SQLite finds in those files. A reset makes the working file from a template, which is itself
 * made from the schema when missing or unusable. Marks and links can be answered from a copy in
 * memory while the write follows behind, so tests call Flush before they look into the file
 * through RawDb, and Terminate before they replace files under the store. A reset that fails
 * throws EQueueDbError, while the other operations report failure by -1 or false. Rules common to
 * both queues are tested by looping over kQueues.
 */
#include "crawl/queuedb.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/files.h"
#include "platform/strings.h"
#include "platform/thread.h"
#include "tests/support/tempdir.h"

using prowl::EQueueDbError;
using prowl::TQueueDatabase;
using plat::TStringList;

namespace {

// Opens a queue file directly, to look at what the store wrote.
class RawDb {
public:
    // Opening without the create flag means that looking at a missing file does not bring it into
    // being. SQLite usually hands out a handle even when opening fails, and it has to be closed
    // too; db_ then becomes null so that ok() can tell. Closing a null handle in the destructor
    // does nothing.
    explicit RawDb(const std::string& path) {
        if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
            sqlite3_close(db_);
            db_ = nullptr;
        }
    }
    ~RawDb() { sqlite3_close(db_); }
    // True means only that the file could be opened. SQLite reads the content later, so a file
    // that is no database shows up at the first statement, not here.
    bool ok() const { return db_ != nullptr; }
    // The first column of every row as text (bytes).
    std::vector<std::string> Column(const std::string& sql) {
        std::vector<std::string> out;
        sqlite3_stmt* st = nullptr;
        // A failed query returns one "<error>" entry instead of an empty list, so a check for "no
        // rows" cannot pass just because the table is missing.
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) return {"<error>"};
        while (sqlite3_step(st) == SQLITE_ROW) {
            // Read as a blob with its byte count, since links may contain NUL bytes. SQLite
            // returns a null pointer for an empty value, and a string cannot be built from that,
            // hence the "".
            const char* p = static_cast<const char*>(sqlite3_column_blob(st, 0));
            out.emplace_back(p ? p : "", static_cast<size_t>(sqlite3_column_bytes(st, 0)));
        }
        // The statement must be finalized before the connection is closed; sqlite3_close refuses
        // while one is still open.
        sqlite3_finalize(st);
        return out;
    }
    bool Exec(const std::string& sql) { return sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK; }

private:
    sqlite3* db_ = nullptr;
};

// Gives each test its own folder and switches pacing off, so that statements do not stop to
// process events. The setting is not part of the fixture object, so TearDown has to switch it back
// on for whatever runs next. App() adds the slash because the store is given its folder with one
// at the end.
class QueueDbTest : public ::testing::Test {
protected:
    void SetUp() override { plat::SetPacing(false); }
    void TearDown() override { plat::SetPacing(true); }
    std::string App() const { return dir.path() + "/"; }
    testsupport::TempDir dir;
};

using Loader = std::function<int(TQueueDatabase&, TStringList&)>;
using Queuer = std::function<int(TQueueDatabase&, const std::string&)>;
// Lets one test body run against either queue. The two report success with different numbers, 2
// for validation and 1 for crawl, so the expected value is stored with the calls; a refusal is -1
// for both.
struct QueueCase {
    const char* name;
    Queuer queue;
    Loader load;
    int added;   // the result of a successful insert
};
const QueueCase kQueues[] = {
    {"validation", [](TQueueDatabase& q, const std::string& l) { return q.QueueForValidation(l); },
     [](TQueueDatabase& q, TStringList& l) { return q.LoadValQueue(l); }, 2},
    {"crawl", [](TQueueDatabase& q, const std::string& l) { return q.QueueForCrawl(l); },
     [](TQueueDatabase& q, TStringList& l) { return q.LoadCrawlQueue(l); }, 1},
};

std::vector<std::string> Items(const TStringList& l) { return l.ToVector(); }

TEST_F(QueueDbTest, QueuesLoadInInsertionOrderTrimmedIntoAnEmptiedList) {
    for (const auto& c : kQueues) {
        SCOPED_TRACE(c.name);
        TQueueDatabase q(App());
        q.ResetQueueDb();
        // The third link has a blank in front and a tab behind; it is accepted and comes back
        // trimmed. The first two are not in alphabetical order, so the load has to follow
        // insertion and not sorting.
        for (const char* link : {"http://h/b.htm", "http://h/a.htm", " http://h/c.htm\t"})
            EXPECT_EQ(c.added, c.queue(q, link));
        TStringList list;
        list.Add("left over");
        EXPECT_EQ(3, c.load(q, list));
        EXPECT_EQ((std::vector<std::string>{"http://h/b.htm", "http://h/a.htm", "http://h/c.htm"}), Items(list));
        // Loading does not take the rows away; clearing does.
        EXPECT_EQ(3, c.load(q, list));
    }
    // There is no reset here, so the empty result has to come from the two clears, on a store that
    // the last pass has just worked with.
    TQueueDatabase q(App());
    q.ClearValQueue();
    q.ClearCrawlQueue();
    TStringList list;
    EXPECT_EQ(0, q.LoadValQueue(list));
    EXPECT_EQ(0, q.LoadCrawlQueue(list));
    EXPECT_EQ(0, list.Count());
}

TEST_F(QueueDbTest, LinksOf256CharactersOrMoreAreRefused) {
    for (const auto& c : kQueues) {
        SCOPED_TRACE(c.name);
        TQueueDatabase q(App());
        q.ResetQueueDb();
        const std::string base = "http://h/";
        // The base is 9 characters long, so 246 more make 255, the longest link accepted, and 247
        // more make 256, the shortest one refused.
        const std::string l255 = base + std::string(255 - base.size(), 'a');
        const std::string l256 = base + std::string(256 - base.size(), 'b');
        const std::string l300 = base + std::string(300 - base.size(), 'c');
        EXPECT_EQ(c.added, c.queue(q, l255));
        EXPECT_EQ(-1, c.queue(q, l256));
        EXPECT_EQ(-1, c.queue(q, l300));
        TStringList list;
        ASSERT_EQ(1, c.load(q, list));
        EXPECT_EQ(l255, list[0]);
        // A refused link does not enter the seen-set either.
        RawDb raw(q.WorkingFile());
        // Only the validation queue keeps a seen-set. After one accepted and two refused links
        // AllVal holds one row for it, and none when the links went to the crawl queue.
        EXPECT_EQ(c.added == 2 ? 1u : 0u, raw.Column("SELECT pageuri FROM AllVal").size());
    }
}

// The seen-set AllVal and the queue Valqueue are separate tables: a link is refused because it was
// seen, whether or not it is still queued. The marker is part of the key, so the same address with
// "<|img|>" behind it counts as another link.
TEST_F(QueueDbTest, SeenSetRefusesALinkQueuedBeforeIgnoringCaseButKeyedByItsMarker) {
    TQueueDatabase q(App());
    q.ResetQueueDb();
    EXPECT_EQ(2, q.QueueForValidation("http://h/a.gif"));
    EXPECT_EQ(-1, q.QueueForValidation("http://h/a.gif"));
    EXPECT_EQ(-1, q.QueueForValidation("HTTP://H/A.GIF"));
    EXPECT_EQ(2, q.QueueForValidation("http://h/a.gif<|img|>"));
    // Emptying the queue keeps the seen-set: the link is still refused.
    q.ClearValQueue();
    EXPECT_EQ(-1, q.QueueForValidation("http://h/a.gif"));
    TStringList list;
    EXPECT_EQ(0, q.LoadValQueue(list));
    // Emptying the seen-set lets it in again.
    q.ClearAllVal();
    EXPECT_EQ(2, q.QueueForValidation("http://h/a.gif"));

    // The crawl queue refuses repeats by its own rows, also ignoring case, and a refused link adds
    // no row.
    EXPECT_EQ(1, q.QueueForCrawl("http://h/p.htm"));
    EXPECT_EQ(-1, q.QueueForCrawl("http://h/P.htm"));
    EXPECT_EQ(1, q.LoadCrawlQueue(list));
}

TEST_F(QueueDbTest, LinksWithQuotesAndNulBytesAreStoredExactly) {
    // Quotes and a whole SQL statement inside the link have to arrive as plain data. Pasted into a
    // statement as text, they would end the string early.
    const std::string quoted = "http://h/it's \"x\"'); DELETE FROM \"AllVal\"; --";
    const std::string nulA = std::string("http://h/a\0b.htm", 16);
    const std::string nulB = std::string("http://h/a\0c.htm", 16);
    for (const auto& c : kQueues) {
        SCOPED_TRACE(c.name);
        TQueueDatabase q(App());
        q.ResetQueueDb();
        EXPECT_EQ(c.added, c.queue(q, quoted));
        EXPECT_EQ(c.added, c.queue(q, nulA));
        // A link that differs only after the NUL byte is another link.
        EXPECT_EQ(c.added, c.queue(q, nulB));
        EXPECT_EQ(-1, c.queue(q, nulA));
        TStringList list;
        ASSERT_EQ(3, c.load(q, list));
        EXPECT_EQ((std::vector<std::string>{quoted, nulA, nulB}), Items(list));
    }
    TQueueDatabase q(App());
    EXPECT_TRUE(q.MarkCrawled(nulA));
    EXPECT_TRUE(q.IsCrawled(nulA));
    EXPECT_FALSE(q.IsCrawled(nulB));
    // Asks for just those 10 characters before the NUL; a comparison that stops at the NUL would
    // wrongly find nulA.
    EXPECT_FALSE(q.IsCrawled(std::string("http://h/a", 10)));
    EXPECT_TRUE(q.MarkCrawled(quoted));
    EXPECT_TRUE(q.IsCrawled(quoted));
}

TEST_F(QueueDbTest, CrawledPagesCompareWithoutCaseThroughAnIndex) {
    TQueueDatabase q(App());
    q.ResetQueueDb();
    EXPECT_FALSE(q.IsCrawled(""));
    EXPECT_FALSE(q.IsCrawled("http://h/a.htm"));
    EXPECT_TRUE(q.MarkCrawled("http://h/A.htm"));
    // mxf has no key: a second mark is added too.
    EXPECT_TRUE(q.MarkCrawled("http://h/a.htm"));
    EXPECT_TRUE(q.IsCrawled("http://h/a.htm"));
    EXPECT_TRUE(q.IsCrawled("HTTP://H/A.HTM"));
    // One character more and one character less than the marked page: the look-up compares whole
    // links, not beginnings.
    EXPECT_FALSE(q.IsCrawled("http://h/a.htm2"));
    EXPECT_FALSE(q.IsCrawled("http://h/a.ht"));
    // A mark without a length limit.
    const std::string longUrl = "http://h/" + std::string(400, 'x');
    EXPECT_TRUE(q.MarkCrawled(longUrl));
    EXPECT_TRUE(q.IsCrawled(longUrl));

    // The look-up of a page goes through an index of the working file, not a table scan.
    q.Flush();
    std::vector<std::string> details;
    sqlite3* db = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_open_v2(q.WorkingFile().c_str(), &db, SQLITE_OPEN_READONLY, nullptr));
    sqlite3_stmt* st = nullptr;
    // EXPLAIN QUERY PLAN describes the look-up without running it. Its fourth column, number 3
    // counted from zero, holds the text that names the index in use.
    ASSERT_EQ(SQLITE_OK, sqlite3_prepare_v2(db, "EXPLAIN QUERY PLAN SELECT 1 FROM \"mxf\" WHERE mxkey = ?1", -1, &st, nullptr));
    while (sqlite3_step(st) == SQLITE_ROW) details.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 3)));
    sqlite3_finalize(st);
    sqlite3_close(db);
    ASSERT_FALSE(details.empty());
    EXPECT_NE(std::string::npos, details[0].find("INDEX")) << details[0];
}

TEST_F(QueueDbTest, ResetEmptiesEveryTableAndRemovesJournalFiles) {
    TQueueDatabase q(App());
    q.ResetQueueDb();
    q.QueueForValidation("http://h/v.htm");
    q.QueueForCrawl("http://h/c.htm");
    q.MarkCrawled("http://h/m.htm");
    q.Flush();
    {
        // The row for linksrc is inserted directly, so that the reset has something to empty in
        // every table. The block closes this connection before the store is terminated and its
        // files are touched.
        RawDb raw(q.WorkingFile());
        ASSERT_TRUE(raw.Exec("INSERT INTO linksrc (pageuri) VALUES ('x')"));
    }
    q.Terminate();
    // Journal files of an earlier run that would otherwise be replayed into the fresh copy.
    for (const char* suffix : {"-journal", "-wal", "-shm"}) dir.write(std::string("syss/sysmb.mdb") + suffix, "stale");

    // Once the reset has replaced the working file, a leftover journal would belong to a database
    // that is gone, so all three kinds have to disappear together with the old content.
    q.ResetQueueDb();
    for (const char* suffix : {"-journal", "-wal", "-shm"})
        EXPECT_FALSE(std::filesystem::exists(q.WorkingFile() + suffix)) << suffix;
    TStringList list;
    EXPECT_EQ(0, q.LoadValQueue(list));
    EXPECT_EQ(0, q.LoadCrawlQueue(list));
    EXPECT_FALSE(q.IsCrawled("http://h/m.htm"));
    EXPECT_EQ(2, q.QueueForValidation("http://h/v.htm"));
    q.Flush();
    RawDb raw(q.WorkingFile());
    // An empty result also proves that the table exists, since a failed query would return
    // "<error>".
    EXPECT_TRUE(raw.Column("SELECT pageuri FROM linksrc").empty());
    EXPECT_TRUE(raw.Column("SELECT mxfile FROM mxf").empty());
}

// A reset normally copies the template over the working file. When that is impossible but the
// working file is sound, it has to empty the tables in place, including linksrc, and the caller
// should notice no difference.
TEST_F(QueueDbTest, ResetWithoutAUsableTemplateEmptiesTheTablesOfTheWorkingFile) {
    TQueueDatabase q(App());
    q.ResetQueueDb();
    q.QueueForValidation("http://h/v.htm");
    q.QueueForCrawl("http://h/c.htm");
    q.MarkCrawled("http://h/m.htm");
    q.Flush();
    {
        RawDb raw(q.WorkingFile());
        ASSERT_TRUE(raw.Exec("INSERT INTO linksrc (pageuri) VALUES ('x')"));
    }
    // The template's place is taken by a folder: it can neither be read nor made.
    std::filesystem::remove(q.TemplateFile());
    std::filesystem::create_directories(q.TemplateFile());

    q.ResetQueueDb();
    TStringList list;
    EXPECT_EQ(0, q.LoadValQueue(list));
    EXPECT_EQ(0, q.LoadCrawlQueue(list));
    EXPECT_FALSE(q.IsCrawled("http://h/m.htm"));
    EXPECT_EQ(2, q.QueueForValidation("http://h/v.htm"));
    q.Flush();
    RawDb raw(q.WorkingFile());
    EXPECT_TRUE(raw.Column("SELECT pageuri FROM linksrc").empty());
}

TEST_F(QueueDbTest, AMissingTemplateIsMadeFromTheSchema) {
    // By a reset, and by the first statement on a folder without any queue file.
    const std::vector<std::function<void(TQueueDatabase&)>> starts = {
        [](TQueueDatabase& q) { q.ResetQueueDb(); },
        [](TQueueDatabase& q) { EXPECT_EQ(2, q.QueueForValidation("http://h/")); },
    };
    for (size_t i = 0; i < starts.size(); ++i) {
        SCOPED_TRACE(i);
        // Each way to start gets a fresh folder; in a shared one the second would find the
        // template that the first had made.
        testsupport::TempDir app;
        TQueueDatabase q(app.path() + "/");
        EXPECT_EQ(app.file("syss/bsysmbn.mdb"), q.TemplateFile());
        EXPECT_EQ(app.file("syss/sysmb.mdb"), q.WorkingFile());
        starts[i](q);
        ASSERT_TRUE(std::filesystem::is_regular_file(q.TemplateFile()));
        ASSERT_TRUE(std::filesystem::is_regular_file(q.WorkingFile()));
        RawDb tmpl(q.TemplateFile());
        ASSERT_TRUE(tmpl.ok());
        // The names are compared as a set, because the order in which SQLite lists its tables does
        // not matter.
        auto names = tmpl.Column("SELECT name FROM sqlite_master WHERE type = 'table'");
        EXPECT_EQ((std::set<std::string>{"AllVal", "Valqueue", "crawlqueue", "linksrc", "mxf"}),
                  std::set<std::string>(names.begin(), names.end()));
        // The template stays empty: the work went into the working copy.
        EXPECT_TRUE(tmpl.Column("SELECT pageuri FROM AllVal").empty());
    }
}

TEST_F(QueueDbTest, ATemplateWithoutTheQueueTablesIsMadeAgainFromTheSchema) {
    const std::string tmplName = "syss/bsysmbn.mdb";
    // Three ways to spoil a template. SQLite takes a file of zero bytes for a valid, empty
    // database, and the third spoil is a sound database too, so being able to open the template is
    // not enough: the store has to look for its own tables.
    const std::vector<std::pair<const char*, std::function<void(testsupport::TempDir&)>>> spoils = {
        {"empty (cut short)", [&](testsupport::TempDir& d) { d.write(tmplName, ""); }},
        {"not a database", [&](testsupport::TempDir& d) { d.write(tmplName, std::string(4096, 'x')); }},
        {"a database of other tables",
         [&](testsupport::TempDir& d) {
             const std::string f = d.file(tmplName);
             // Without this removal sqlite3_open would open the good template, and "other" would
             // just be added beside the five queue tables.
             std::filesystem::remove(f);
             sqlite3* db = nullptr;
             sqlite3_open(f.c_str(), &db);
             sqlite3_exec(db, "CREATE TABLE other (x)", nullptr, nullptr, nullptr);
             sqlite3_close(db);
         }},
    };
    for (const auto& [name, spoil] : spoils) {
        SCOPED_TRACE(name);
        testsupport::TempDir app;
        TQueueDatabase q(app.path() + "/");
        q.ResetQueueDb();
        // Lets go of the files before they are spoiled, so that the store works from what it finds
        // on disk at the next reset.
        q.Terminate();
        spoil(app);
        EXPECT_NO_THROW(q.ResetQueueDb());
        EXPECT_EQ(2, q.QueueForValidation("http://h/v.htm"));
        q.Flush();
        RawDb tmpl(q.TemplateFile());
        auto names = tmpl.Column("SELECT name FROM sqlite_master WHERE type = 'table'");
        // "other" is missing from the expected set, so the template has to be replaced and not
        // merely completed.
        EXPECT_EQ((std::set<std::string>{"AllVal", "Valqueue", "crawlqueue", "linksrc", "mxf"}),
                  std::set<std::string>(names.begin(), names.end()));
    }
}

TEST_F(QueueDbTest, AResetLeftToRunBehindIsDoneBeforeTheNextOperation) {
    TQueueDatabase q(App());
    q.ResetQueueDb();
    // Fills both queues and the crawled pages with 200 entries each, so that the reset has real
    // content to throw away and pending writes to cope with.
    for (int i = 0; i < 200; ++i) {
        q.QueueForValidation("http://h/v" + std::to_string(i) + ".htm");
        q.QueueForCrawl("http://h/c" + std::to_string(i) + ".htm");
        q.MarkCrawled("http://h/m" + std::to_string(i) + ".htm");
    }
    q.ResetQueueDbBehind();
    // The reset only starts in the call before; Flush waits until it is done, and only then may
    // the file be compared.
    q.Flush();
    // The working file is the template again, byte for byte.
    EXPECT_EQ(plat::ReadFileBytes(q.WorkingFile()), plat::ReadFileBytes(q.TemplateFile()));
    q.ResetQueueDbBehind();
    // No Flush this time: the load itself has to wait for the running reset, otherwise it could
    // still return old rows.
    TStringList list;
    EXPECT_EQ(0, q.LoadValQueue(list));
    EXPECT_EQ(0, q.LoadCrawlQueue(list));
    EXPECT_FALSE(q.IsCrawled("http://h/m0.htm"));
    EXPECT_EQ(2, q.QueueForValidation("http://h/v0.htm"));
    EXPECT_EQ(-1, q.QueueForValidation("HTTP://H/V0.HTM"));
    q.ResetQueueDbBehind();   // and the destructor waits for this one

    // A store that cannot be renewed: nothing is thrown now, the operations fail quietly and
    // the next reset reports it.
    testsupport::TempDir bad;
    TQueueDatabase b(bad.path() + "/");
    b.ResetQueueDb();
    // The store is closed, its working file overwritten with bytes that are no database, and the
    // template's place taken by a folder. That leaves the next reset neither a template to copy
    // nor tables to empty.
    b.Terminate();
    bad.write("syss/sysmb.mdb", std::string(4096, 'x'));
    std::filesystem::remove(bad.file("syss/bsysmbn.mdb"));
    std::filesystem::create_directories(bad.file("syss/bsysmbn.mdb"));
    b.ResetQueueDbBehind();
    EXPECT_EQ(-1, b.QueueForValidation("http://h/"));
    // The failure of the reset left to run behind was not thrown at its caller, so a direct reset
    // is where it comes out as an exception.
    EXPECT_THROW(b.ResetQueueDb(), EQueueDbError);
}

TEST_F(QueueDbTest, AnExistingTemplateIsCopiedNotRebuilt) {
    TQueueDatabase q(App());
    q.ResetQueueDb();
    {
        RawDb tmpl(q.TemplateFile());
        // This row serves as a tracer: a copied template carries it into the working file, one
        // rebuilt from the schema would not. The casts are needed because SQLite never treats a
        // text value as equal to a blob, so the look-up would miss a key stored as text.
        ASSERT_TRUE(tmpl.Exec("INSERT INTO mxf (mxfile, mxkey) VALUES (CAST('http://h/t' AS BLOB), CAST('http://h/t' AS BLOB))"));
    }
    q.ResetQueueDb();
    EXPECT_TRUE(q.IsCrawled("http://h/t"));
}

// Each statement goes through the pacing hook, which lets the window's pending events run once
// its interval has passed: a queued call runs inside the statement, without a sleep.
TEST_F(QueueDbTest, QueueStatementsAndLoadedRowsPauseThroughThePacingHook) {
    TQueueDatabase q(App());
    q.ResetQueueDb();
    // Queued calls are run on the UI thread, so the test declares its own thread to be that one.
    // Pacing is switched on only after the reset, which keeps the setup out of the measurement.
    plat::Application::SetUiThread();
    plat::SetPacing(true);
    const std::vector<std::pair<const char*, std::function<void()>>> statements = {
        {"queue", [&] { q.QueueForValidation("http://h/v.htm"); }},
        {"crawl queue", [&] { q.QueueForCrawl("http://h/c.htm"); }},
        {"load", [&] {
             TStringList list;
             q.LoadValQueue(list);
         }},
        {"clear", [&] { q.ClearValQueue(); }},
    };
    for (const auto& [name, statement] : statements) {
        SCOPED_TRACE(name);
        // Waits a little longer than the pacing interval; a statement that came sooner could pass
        // the hook without running any events.
        std::this_thread::sleep_for(std::chrono::milliseconds(plat::kPacingIntervalMs + 5));
        bool ran = false;
        plat::Application::QueueCall([&] { ran = true; });
        const auto start = std::chrono::steady_clock::now();
        statement();
        EXPECT_TRUE(ran);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
        // Empties the queue in case the statement did not. The queued call refers to ran, which
        // ends with this round, so it must not be left over for a later one.
        plat::Application::RunQueuedCalls();
    }
}

TEST_F(QueueDbTest, WritesMadeBehindAreInTheFileAfterAFlushAndAFailedOneIsLoggedAndDropsTheCopy) {
    TQueueDatabase q(App());
    std::vector<std::string> logged;
    // Writes made behind have no caller to report to, so the log is where their failure shows up.
    q.OnLogMsg = [&](const std::string& m) { logged.push_back(m); };
    q.ResetQueueDb();
    // Inside the batch each operation still gives its usual answer at once; the file is examined
    // only after EndBatch and Flush.
    q.BeginBatch();
    EXPECT_EQ(2, q.QueueForValidation("http://h/v.htm"));
    EXPECT_EQ(1, q.QueueForCrawl("http://h/c.htm"));
    EXPECT_TRUE(q.MarkCrawled("http://h/m.htm"));
    q.EndBatch();
    q.Flush();
    {
        RawDb raw(q.WorkingFile());
        EXPECT_EQ(raw.Column("SELECT pageuri FROM Valqueue"), (std::vector<std::string>{"http://h/v.htm"}));
        EXPECT_EQ(raw.Column("SELECT pageuri FROM crawlqueue"), (std::vector<std::string>{"http://h/c.htm"}));
        EXPECT_EQ(raw.Column("SELECT mxfile FROM mxf"), (std::vector<std::string>{"http://h/m.htm"}));
    }
    EXPECT_TRUE(logged.empty());

    // Another connection holds the file: the mark written behind fails.
    RawDb other(q.WorkingFile());
    // An exclusive transaction keeps every other connection from writing, so the store's next
    // write fails although its own file is in order.
    ASSERT_TRUE(other.Exec("BEGIN EXCLUSIVE"));
    EXPECT_TRUE(q.MarkCrawled("http://h/lost.htm"));   // answered from the copy
    q.Flush();
    ASSERT_EQ(1u, logged.size());
    EXPECT_FALSE(logged[0].empty());
    // Releases the file again, because the questions below are answered from the tables and need
    // to read and write them.
    ASSERT_TRUE(other.Exec("COMMIT"));
    // The copy is gone: answers come from the tables, which tell the truth.
    EXPECT_FALSE(q.IsCrawled("http://h/lost.htm"));
    // What had been written before the failure must survive it: the page is still crawled and the
    // link still seen, now by way of the tables. Only the mark that never reached the file is
    // lost.
    EXPECT_TRUE(q.IsCrawled("http://h/m.htm"));
    EXPECT_EQ(-1, q.QueueForValidation("HTTP://H/V.HTM"));
    EXPECT_EQ(2, q.QueueForValidation("http://h/w.htm"));
    TStringList list;
    EXPECT_EQ(2, q.LoadValQueue(list));
    EXPECT_EQ(Items(list), (std::vector<std::string>{"http://h/v.htm", "http://h/w.htm"}));
}

// Each case makes the store impossible to create in another way and then goes through the whole
// interface. Only the reset may throw; the rest has to answer with its failure value, so that a
// scan does not break off in the middle of an operation.
TEST_F(QueueDbTest, AStoreThatCannotBeMadeFailsTheResetWithItsPathAndEveryOperationFailsQuietly) {
    struct Case {
        const char* name;
        std::function<void(testsupport::TempDir&)> spoil;
        bool needsNonRoot;
    };
    const std::vector<Case> cases = {
        {"syss is a file", [](testsupport::TempDir& d) { d.write("syss", "not a folder"); }, false},
        {"working file is not a database and the template cannot be made",
         [](testsupport::TempDir& d) {
             d.write("syss/sysmb.mdb", std::string(4096, 'x'));
             std::filesystem::create_directories(d.file("syss/bsysmbn.mdb"));
         },
         false},
        {"syss is read-only",
         [](testsupport::TempDir& d) {
             std::filesystem::create_directories(d.file("syss"));
             ::chmod(d.file("syss").c_str(), 0555);
         },
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsNonRoot && ::geteuid() == 0) continue;  // root writes into read-only folders
        testsupport::TempDir app;
        c.spoil(app);
        TQueueDatabase q(app.path() + "/");
        std::vector<std::string> logged;
        q.OnLogMsg = [&](const std::string& m) { logged.push_back(m); };
        try {
            q.ResetQueueDb();
            ADD_FAILURE() << "reset succeeded";
        } catch (const EQueueDbError& e) {
            const std::string msg = e.what();
            // Position 0 means that the message starts with this text, which names the working
            // file. The next line asks for something behind the line break, which is the cause.
            EXPECT_EQ(0, msg.find("Error Resetting Queue Database: " + app.file("syss/sysmb.mdb") + "\r\n")) << msg;
            EXPECT_GT(msg.size(), msg.find("\r\n") + 2) << "no cause given";
        }
        EXPECT_EQ(-1, q.QueueForValidation("http://h/"));
        EXPECT_EQ(-1, q.QueueForCrawl("http://h/"));
        TStringList list;
        // Even a failed load empties the list, so a caller that ignores the -1 does not go on with
        // old entries.
        list.Add("x");
        EXPECT_EQ(-1, q.LoadValQueue(list));
        EXPECT_EQ(0, list.Count());
        EXPECT_EQ(-1, q.LoadCrawlQueue(list));
        EXPECT_FALSE(q.IsCrawled("http://h/"));
        EXPECT_FALSE(q.MarkCrawled("http://h/"));
        // The reset and six failed operations together leave one message: the cause is logged once
        // and not repeated for every call.
        ASSERT_EQ(1u, logged.size());
        EXPECT_FALSE(logged[0].empty());
        // The clears return nothing, so all they have to do here is not throw. Afterwards the
        // folder gets its write permission back, without which its entries could not be removed.
        q.ClearValQueue();
        q.ClearCrawlQueue();
        q.ClearAllVal();
        ::chmod(app.file("syss").c_str(), 0755);
    }
}

}  // namespace
