#include "crawl/queuedb.h"

#include <sqlite3.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/apppaths.h"
#include "platform/files.h"
#include "platform/strings.h"
#include "platform/thread.h"

namespace prowl {

namespace {

// Links are stored as bytes (a NUL or any other byte comes back as it went in). The tables
// that compare links without regard to letter case keep a second column with the ASCII-folded
// link, which carries their unique key or index.
constexpr const char* kSchema =
    "CREATE TABLE \"Valqueue\" (pageuri BLOB NOT NULL);"
    "CREATE TABLE \"crawlqueue\" (pageuri BLOB NOT NULL, pagekey BLOB NOT NULL UNIQUE);"
    "CREATE TABLE \"AllVal\" (pageuri BLOB NOT NULL, pagekey BLOB NOT NULL UNIQUE);"
    "CREATE TABLE \"mxf\" (mxfile BLOB NOT NULL, mxkey BLOB NOT NULL);"
    "CREATE INDEX \"mxf_mxkey\" ON \"mxf\" (mxkey);"
    "CREATE TABLE \"linksrc\" (pageuri BLOB);";

// Stmt is the index into this array and into stmts_, so the order here has to follow that enum. In
// the inserts ?1 is the link as given and ?2 its folded key; the EXISTS query takes the key as ?1.
constexpr const char* kStatements[] = {
    "INSERT INTO \"AllVal\" (pageuri, pagekey) VALUES (?1, ?2)",
    "INSERT INTO \"Valqueue\" (pageuri) VALUES (?1)",
    "SELECT pageuri FROM \"Valqueue\" ORDER BY rowid",
    "DELETE FROM \"Valqueue\"",
    "DELETE FROM \"AllVal\"",
    "INSERT INTO \"crawlqueue\" (pageuri, pagekey) VALUES (?1, ?2)",
    "SELECT pageuri FROM \"crawlqueue\" ORDER BY rowid",
    "DELETE FROM \"crawlqueue\"",
    "INSERT INTO \"mxf\" (mxfile, mxkey) VALUES (?1, ?2)",
    "SELECT EXISTS (SELECT 1 FROM \"mxf\" WHERE mxkey = ?1)",
    "DELETE FROM \"mxf\"",
    "DELETE FROM \"linksrc\"",
};

// A file that opens but does not hold the queue tables.
class ENotAQueueDb : public EQueueDbError {
public:
    using EQueueDbError::EQueueDbError;
};

// Removes a file; a missing one is fine. False on any other failure.
bool RemoveIfThere(const std::string& path) {
    return ::unlink(path.c_str()) == 0 || errno == ENOENT;
}

int BindBytes(sqlite3_stmt* st, int index, const std::string& value) {
    // A zero-length blob must not be bound from a null pointer (it would read as NULL).
    static const char empty = 0;
    // SQLITE_TRANSIENT makes SQLite copy the bytes, since ExecBind passes a temporary lower-case
    // string that is gone before the step.
    return sqlite3_bind_blob64(st, index, value.empty() ? &empty : value.data(), value.size(),
                               SQLITE_TRANSIENT);
}

}  // namespace

TQueueDatabase::TQueueDatabase(std::string appFolder) : appFolder_(std::move(appFolder)) {
    syssFolder_ = plat::AppPath(appFolder_, "syss\\");
    workFile_ = plat::AppPath(appFolder_, "syss\\sysmb.mdb");
    templateFile_ = plat::AppPath(appFolder_, "syss\\bsysmbn.mdb");
}

TQueueDatabase::~TQueueDatabase() { Terminate(); }

void TQueueDatabase::Flush() noexcept {
    if (resetter_.joinable()) resetter_.join();
    if (!writer_) return;
    writer_->Drain();
    if (writeFailed_) {
        DropKeys();
        writeFailed_ = false;
    }
    for (const std::string& msg : std::exchange(writeMessages_, {})) {
        try {
            if (OnLogMsg) OnLogMsg(msg);
        } catch (...) {
        }
    }
}

// Hands a write to the writing thread, which is started on first use; false when there is no
// thread (the caller then writes itself).
bool TQueueDatabase::Post(WriteKind kind, const std::string& link) {
    try {
        if (!writer_) writer_ = std::make_unique<plat::TWorkQueue<TWrite>>([this](TWrite& w) { RunWrite(w); });
        writer_->Post({kind, link});
        return true;
    } catch (...) {
        return false;
    }
}

// On the writing thread. A refused insert means the key copy missed a row of the table; any
// failure makes the copy go at the next Flush.
void TQueueDatabase::RunWrite(TWrite& w) {
    try {
        switch (w.kind) {
            case wBegin:
                BeginNow();
                return;
            case wCommit:
                CommitNow();
                return;
            case wValidate:
                // The insert into AllVal decides: if its key is there already, the link does not
                // enter Valqueue a second time.
                if (!ExecBind(sInsAllVal, w.link)) writeFailed_ = true;
                else ExecBind(sInsValQueue, w.link);
                return;
            case wCrawl:
                if (!ExecBind(sInsCrawlQueue, w.link)) writeFailed_ = true;
                return;
            case wMark:
                if (!ExecBind(sInsMxf, w.link)) {
                    writeFailed_ = true;
                    writeMessages_.push_back(Error(kStatements[sInsMxf]));
                }
                return;
        }
    } catch (const std::exception& e) {
        writeFailed_ = true;
        if (w.kind == wMark) writeMessages_.push_back(e.what());
    } catch (...) {
        writeFailed_ = true;
    }
}

std::string TQueueDatabase::Error(const std::string& what) const {
    return what + ": " + (db_ ? sqlite3_errmsg(db_) : "not connected");
}

void TQueueDatabase::Terminate() noexcept {
    Flush();
    DropKeys();
    CloseDb();
}

void TQueueDatabase::CloseDb() noexcept {
    for (auto*& st : stmts_) {
        // Statements go before the connection, because sqlite3_close_v2 keeps a connection alive
        // while one of its statements exists. Null slots are normal: Connect also calls this after
        // preparing only some of them.
        if (st) sqlite3_finalize(st);
        st = nullptr;
    }
    if (db_) sqlite3_close_v2(db_);
    db_ = nullptr;
}

// The transaction marks go the way of the inserts: behind those queued, or at once.
void TQueueDatabase::BeginBatch() noexcept {
    if (keysValid_ && Post(wBegin)) return;
    Flush();
    try {
        BeginNow();
    } catch (...) {
    }
}

void TQueueDatabase::EndBatch() noexcept {
    if (keysValid_ && Post(wCommit)) return;
    Flush();
    CommitNow();
}

void TQueueDatabase::BeginNow() {
    if (!db_) Connect();
    // Autocommit is on only outside a transaction. The test keeps a second BeginBatch from issuing
    // a nested BEGIN, which SQLite refuses; one EndBatch then commits everything.
    if (db_ && sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "BEGIN", nullptr, nullptr, nullptr);
}

void TQueueDatabase::CommitNow() noexcept {
    if (db_ && !sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
}

// The empty queue tables as a database image, built in memory.
std::string TQueueDatabase::SchemaImage() {
    sqlite3* mem = nullptr;
    if (sqlite3_open(":memory:", &mem) != SQLITE_OK) {
        sqlite3_close(mem);
        throw EQueueDbError("cannot build the queue database schema");
    }
    std::string bytes;
    char* err = nullptr;
    if (sqlite3_exec(mem, kSchema, nullptr, nullptr, &err) == SQLITE_OK) {
        sqlite3_int64 size = 0;
        unsigned char* image = sqlite3_serialize(mem, "main", &size, 0);
        if (image) bytes.assign(reinterpret_cast<const char*>(image), static_cast<size_t>(size));
        sqlite3_free(image);
    }
    std::string cause = err ? err : "";
    sqlite3_free(err);
    sqlite3_close(mem);
    if (bytes.empty()) throw EQueueDbError("cannot build the queue database schema " + cause);
    return bytes;
}

std::string TQueueDatabase::EnsureTemplate(bool* made) {
    if (made) *made = false;
    if (plat::FileExists(templateFile_)) return plat::ReadFileBytes(templateFile_);
    std::error_code ec;
    std::filesystem::create_directories(syssFolder_, ec);
    // Written in one piece, so a half-made template never exists. Without a sync to disk: one
    // that a power cut spoils is made again by the next reset (it is not a queue database).
    std::string bytes = SchemaImage();
    plat::WriteFileReplace(templateFile_, bytes);
    if (made) *made = true;
    return bytes;
}

void TQueueDatabase::Connect() {
    if (db_) return;
    // A missing working file is copied from the template, never over an existing one.
    if (!plat::FileExists(workFile_)) {
        try {
            const std::string fresh = workFile_ + ".new";
            plat::WriteFileReplace(fresh, EnsureTemplate());
            if (::link(fresh.c_str(), workFile_.c_str()) != 0 && errno != EEXIST)
                ::rename(fresh.c_str(), workFile_.c_str());
            RemoveIfThere(fresh);
        } catch (...) {
        }
    }
    if (sqlite3_open_v2(workFile_.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        std::string msg = Error("cannot open " + workFile_);
        CloseDb();
        throw EQueueDbError(msg);
    }
    // The file holds one scan's work and is replaced at the next: speed over durability.
    char* err = nullptr;
    if (sqlite3_exec(db_, "PRAGMA synchronous=OFF; PRAGMA journal_mode=MEMORY;", nullptr, nullptr,
                     &err) != SQLITE_OK) {
        std::string msg = "cannot open " + workFile_ + ": " + (err ? err : "");
        const bool notADb = sqlite3_errcode(db_) == SQLITE_NOTADB;
        sqlite3_free(err);
        CloseDb();
        if (notADb) throw ENotAQueueDb(msg);
        throw EQueueDbError(msg);
    }
    // Preparing every statement checks that the file holds the queue tables.
    for (int i = 0; i < sStmtCount; ++i) {
        if (sqlite3_prepare_v3(db_, kStatements[i], -1, SQLITE_PREPARE_PERSISTENT, &stmts_[i],
                               nullptr) != SQLITE_OK) {
            std::string msg = Error(workFile_ + " is not a queue database");
            CloseDb();
            throw ENotAQueueDb(msg);
        }
    }
}

sqlite3_stmt* TQueueDatabase::Prepare(Stmt which) {
    Connect();
    sqlite3_stmt* st = stmts_[which];
    sqlite3_reset(st);
    sqlite3_clear_bindings(st);
    return st;
}

void TQueueDatabase::Exec(Stmt which) {
    sqlite3_stmt* st = Prepare(which);
    int rc = sqlite3_step(st);
    sqlite3_reset(st);
    if (rc != SQLITE_DONE) throw EQueueDbError(Error(kStatements[which]));
}

// True when the row went in, false when a constraint refused it; other failures throw, so callers
// can tell a duplicate from a broken database.
bool TQueueDatabase::ExecBind(Stmt which, const std::string& value) {
    sqlite3_stmt* st = Prepare(which);
    int rc = BindBytes(st, 1, value);
    // Statements with two parameters also get the folded link as key. "/Dir/A.htm" is stored with
    // the key "/dir/a.htm", so a later "/dir/a.HTM" breaks the UNIQUE rule of crawlqueue or AllVal
    // and is refused. mxf has no such rule and takes repeats.
    if (rc == SQLITE_OK && sqlite3_bind_parameter_count(st) >= 2) rc = BindBytes(st, 2, plat::LowerCase(value));
    if (rc == SQLITE_OK) rc = sqlite3_step(st);
    sqlite3_reset(st);
    sqlite3_clear_bindings(st);
    // A refused duplicate is an everyday answer of the seen-sets, not worth an exception.
    if (rc == SQLITE_CONSTRAINT) return false;
    if (rc != SQLITE_DONE) throw EQueueDbError(Error(kStatements[which]));
    return true;
}

int TQueueDatabase::Load(Stmt which, plat::TStringList& list) {
    Flush();
    int rows = 0;
    try {
        list.Clear();
        sqlite3_stmt* st = Prepare(which);
        for (;;) {
            plat::PacingPause(1);
            int rc = sqlite3_step(st);
            if (rc == SQLITE_DONE) break;
            if (rc != SQLITE_ROW) {
                sqlite3_reset(st);
                throw EQueueDbError(Error(kStatements[which]));
            }
            const char* p = static_cast<const char*>(sqlite3_column_blob(st, 0));
            int n = sqlite3_column_bytes(st, 0);
            list.Add(plat::Trim(std::string_view(p ? p : "", p ? static_cast<size_t>(n) : 0)));
            ++rows;
        }
        sqlite3_reset(st);
    } catch (...) {
        // The result is -1, but rows added before the failure stay in the list.
        rows = -1;
    }
    plat::PacingPause(1);
    return rows;
}

bool TQueueDatabase::Clear(Stmt which) {
    // An insert still in the queue would otherwise land after the DELETE and survive it.
    Flush();
    bool done = false;
    try {
        Exec(which);
        done = true;
    } catch (...) {
    }
    plat::PacingPause(1);
    return done;
}

void TQueueDatabase::ClearValQueue() { Clear(sDelValQueue); }
void TQueueDatabase::ClearAllVal() {
    if (Clear(sDelAllVal)) Urls.ClearFlag(TUrlTable::fCheckQueued);
    else DropKeys();
}
void TQueueDatabase::ClearCrawlQueue() {
    if (Clear(sDelCrawlQueue)) Urls.ClearFlag(TUrlTable::fCrawlQueued);
    else DropKeys();
}
int TQueueDatabase::LoadValQueue(plat::TStringList& list) { return Load(sSelValQueue, list); }
int TQueueDatabase::LoadCrawlQueue(plat::TStringList& list) { return Load(sSelCrawlQueue, list); }

int TQueueDatabase::QueueForValidation(const std::string& link, TUrlTable::Entry* entry) {
    int result = -1;
    if (link.size() < kQueueMaxLinkLength) {
        try {
            // The seen-set refuses a link queued before; only a new one enters the queue.
            TUrlTable::Entry* e = keysValid_ ? (entry ? entry : &Urls.Get(link)) : nullptr;
            const bool seen = e && e->Has(TUrlTable::fCheckQueued);
            if (!seen && e && Post(wValidate, link)) {
                // The table answers; the rows are written behind.
                e->flags |= TUrlTable::fCheckQueued;
                result = 2;
            } else if (!seen) {
                Flush();
                if (ExecBind(sInsAllVal, link)) {
                    result = 1;
                    if (keysValid_) Urls.Get(link).flags |= TUrlTable::fCheckQueued;
                    if (ExecBind(sInsValQueue, link)) result = 2;
                } else if (keysValid_) {
                    DropKeys();   // the copy missed a row of the table
                }
            }
        } catch (...) {
            DropKeys();
        }
    }
    plat::PacingPause(1);
    return result;
}

int TQueueDatabase::QueueForCrawl(const std::string& link, TUrlTable::Entry* entry) {
    int result = -1;
    if (link.size() < kQueueMaxLinkLength) {
        try {
            TUrlTable::Entry* e = keysValid_ ? (entry ? entry : &Urls.Get(link)) : nullptr;
            const bool queued = e && e->Has(TUrlTable::fCrawlQueued);
            if (!queued && e && Post(wCrawl, link)) {
                e->flags |= TUrlTable::fCrawlQueued;
                result = 1;
            } else if (!queued) {
                Flush();
                if (ExecBind(sInsCrawlQueue, link)) {
                    result = 1;
                    if (keysValid_) Urls.Get(link).flags |= TUrlTable::fCrawlQueued;
                } else if (keysValid_) {
                    DropKeys();
                }
            }
        } catch (...) {
            DropKeys();
        }
    }
    plat::PacingPause(1);
    return result;
}

bool TQueueDatabase::MarkCrawled(const std::string& link) {
    try {
        if (keysValid_ && Post(wMark, link)) {
            Urls.Get(link).flags |= TUrlTable::fCrawled;
            return true;
        }
        Flush();
        if (ExecBind(sInsMxf, link)) {
            if (keysValid_) Urls.Get(link).flags |= TUrlTable::fCrawled;
            return true;
        }
        DropKeys();
        if (OnLogMsg) OnLogMsg(Error(kStatements[sInsMxf]));
    } catch (const std::exception& e) {
        DropKeys();
        try {
            if (OnLogMsg) OnLogMsg(e.what());
        } catch (...) {
        }
    }
    return false;
}

bool TQueueDatabase::IsCrawled(const std::string& link) {
    return IsCrawled(link, keysValid_ && !link.empty() ? Urls.Find(link) : nullptr);
}

bool TQueueDatabase::IsCrawled(const std::string& link, const TUrlTable::Entry* entry) {
    if (link.empty()) return false;
    if (keysValid_) return entry && entry->Has(TUrlTable::fCrawled);
    Flush();
    try {
        sqlite3_stmt* st = Prepare(sCountMxf);
        bool found = false;
        if (BindBytes(st, 1, plat::LowerCase(link)) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
            found = sqlite3_column_int(st, 0) > 0;
        sqlite3_reset(st);
        sqlite3_clear_bindings(st);
        return found;
    } catch (...) {
        return false;
    }
}

void TQueueDatabase::EmptyAllTables() {
    Exec(sDelMxf);
    Exec(sDelLinkSrc);
    Exec(sDelCrawlQueue);
    Exec(sDelValQueue);
    Exec(sDelAllVal);
}

bool TQueueDatabase::TablesEmpty() {
    sqlite3_stmt* st = nullptr;
    bool empty = false;
    // Tests just the three tables mirrored in keys_. When the query itself fails the answer is
    // false, so the copy stays unused.
    if (sqlite3_prepare_v2(db_, "SELECT NOT EXISTS (SELECT 1 FROM \"AllVal\") AND NOT EXISTS (SELECT 1 FROM "
                                "\"crawlqueue\") AND NOT EXISTS (SELECT 1 FROM \"mxf\")",
                           -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW)
        empty = sqlite3_column_int(st, 0) != 0;
    sqlite3_finalize(st);
    return empty;
}

void TQueueDatabase::ResetQueueDb() {
    Terminate();
    Urls.Clear();   // the table belongs to one scan
    RenewWorkingFile();
    keysValid_ = TablesEmpty();
}

void TQueueDatabase::ResetQueueDbBehind() noexcept {
    Flush();
    DropKeys();
    try {
        Urls.Clear();
        resetter_ = std::thread([this] {
            CloseDb();
            try {
                RenewWorkingFile();
            } catch (...) {
                // Nothing waits for the tables now; the next operation reports what it finds.
            }
        });
    } catch (...) {
        try {
            ResetQueueDb();
        } catch (...) {
        }
    }
}

void TQueueDatabase::RenewWorkingFile() {
    std::string cause;
    bool replaced = false, made = false;
    // Gives the working file the template's bytes, journal files of an earlier run removed
    // (they would be replayed into the fresh copy).
    auto copyTemplate = [&](const std::string& bytes) {
        for (const char* suffix : {"-journal", "-wal", "-shm"})
            if (!RemoveIfThere(workFile_ + suffix))
                throw EQueueDbError("cannot remove " + workFile_ + suffix + ": " + std::strerror(errno));
        plat::WriteFileReplace(workFile_, bytes);
    };
    try {
        copyTemplate(EnsureTemplate(&made));
        replaced = true;
    } catch (const std::exception& e) {
        cause = e.what();
    }
    try {
        try {
            Connect();
        } catch (const ENotAQueueDb&) {
            // A template read from the disk that holds no queue tables (one cut short by a
            // crash, say) is made again from the schema, once.
            if (!replaced || made) throw;
            RemoveIfThere(templateFile_);
            copyTemplate(EnsureTemplate());
            Connect();
        }
        if (!replaced) EmptyAllTables();
    } catch (const std::exception& e) {
        CloseDb();
        std::string msg = "Error Resetting Queue Database: " + workFile_ + "\r\n";
        if (!cause.empty()) msg += cause + "\r\n";
        throw EQueueDbError(msg + e.what());
    }
}

}  // namespace prowl
