// The scan's work queues between levels, kept in a small SQLite file below the program folder:
// the links waiting for the next check pass ("Valqueue"), the pages waiting for the next crawl
// pass ("crawlqueue"), every link ever queued for checking ("AllVal", the seen-set) and the
// pages whose crawl was started ("mxf"). The working file "syss/sysmb.mdb" is a copy of the
// empty template "syss/bsysmbn.mdb", which is made from the schema when it is missing.
// Values go into statements only as bound parameters. UI thread only; one connection. While the
// scan's URL table holds the tables' keys (from a reset that left them empty), inserts are
// written on a thread of their own in the order made (their answers come from the URL table);
// every other operation first waits for them, as it waits for a reset left to run behind.
#pragma once
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "crawl/urltable.h"
#include "platform/stringlist.h"
#include "platform/strings.h"
#include "platform/workqueue.h"

struct sqlite3;
struct sqlite3_stmt;

namespace prowl {

// A queue database that cannot be made, opened or emptied; what() says which file and why.
class EQueueDbError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Links of this many characters or more are kept out of the two queues and the seen-set.
constexpr size_t kQueueMaxLinkLength = 256;

class TQueueDatabase {
public:
    // appFolder: the program folder with its trailing "/".
    explicit TQueueDatabase(std::string appFolder);
    ~TQueueDatabase();
    TQueueDatabase(const TQueueDatabase&) = delete;
    TQueueDatabase& operator=(const TQueueDatabase&) = delete;

    const std::string& WorkingFile() const { return workFile_; }
    const std::string& TemplateFile() const { return templateFile_; }

    // Receives the message of a failed MarkCrawled (the scan log).
    std::function<void(const std::string&)> OnLogMsg;

    // The queue operations; none throws. Every one but MarkCrawled and IsCrawled ends with the
    // pacing hook (the window's events, by time, no sleep), also after an error.
    void ClearValQueue();
    // 2: added to the seen-set and the queue; 1: only to the seen-set; -1: not added (seen
    // before, 256 characters or more, or a database error).
    // entry: Urls' entry of link when the caller holds it (saves a look-up).
    int QueueForValidation(const std::string& link, TUrlTable::Entry* entry = nullptr);
    void ClearAllVal();
    // Empty list first, then each row trimmed, in insertion order (the pacing hook before each
    // row). The number of rows, or -1 on an error (the list may then be partly filled).
    int LoadValQueue(plat::TStringList& list);
    int LoadCrawlQueue(plat::TStringList& list);
    // 1 when added, -1 otherwise (an equal entry, ignoring ASCII case, is refused).
    int QueueForCrawl(const std::string& link, TUrlTable::Entry* entry = nullptr);
    void ClearCrawlQueue();
    // True when the row was added; an error goes to OnLogMsg and gives false. No length limit.
    bool MarkCrawled(const std::string& link);
    // Whether a crawl of the link (ignoring ASCII case) was started; false for "" or an error.
    bool IsCrawled(const std::string& link);
    // The same for a link whose entry in Urls the caller looked up (null: it has none).
    bool IsCrawled(const std::string& link, const TUrlTable::Entry* entry);

    // Gives the scan empty tables: the working file is replaced by the template (made from the
    // schema when missing) and its journal files removed; when that cannot be done, the
    // tables of the existing working file are emptied. Throws EQueueDbError when neither works
    // or the result cannot be opened.
    void ResetQueueDb();
    // The same for the end of a scan, done on a thread of its own while the caller goes on:
    // the next operation waits for it. A failure is silent (the next operation meets it), and
    // the answers come from the tables until the next ResetQueueDb.
    void ResetQueueDbBehind() noexcept;
    // Groups the statements up to EndBatch into one transaction, so a burst of queue
    // operations (the links of one crawled page) is written once. Errors are ignored: the
    // statements then commit one by one as before.
    void BeginBatch() noexcept;
    void EndBatch() noexcept;
    // Waits until the inserts handed to the writing thread are in the file; a failed one drops
    // the key copy (and a failed crawl mark goes to OnLogMsg), as it would have at once.
    void Flush() noexcept;
    // The scan's URL table: its flags answer the seen-set, the crawl queue and the crawled
    // pages while they are known to match the tables. Emptied by ResetQueueDb.
    TUrlTable Urls;
    // Closes the connection; the next statement opens it again.
    void Terminate() noexcept;
    bool Connected() const { return db_ != nullptr; }

private:
    enum Stmt {
        sInsAllVal, sInsValQueue, sSelValQueue, sDelValQueue, sDelAllVal,
        sInsCrawlQueue, sSelCrawlQueue, sDelCrawlQueue, sInsMxf, sCountMxf,
        sDelMxf, sDelLinkSrc, sStmtCount
    };
    // Opens the working file (copying the template to it when it is missing); throws.
    void Connect();
    // Finalizes the statements and closes the connection (any thread; the key copy stays).
    void CloseDb() noexcept;
    // The prepared statement, connecting first when needed; throws EQueueDbError.
    sqlite3_stmt* Prepare(Stmt which);
    // Runs a statement without result rows; throws EQueueDbError.
    void Exec(Stmt which);
    // False when a uniqueness rule refused the row; throws EQueueDbError on other failures.
    bool ExecBind(Stmt which, const std::string& value);
    int Load(Stmt which, plat::TStringList& list);
    bool Clear(Stmt which);
    // The template's bytes; a missing template is made from the schema first (made: set when
    // it was). Throws.
    std::string EnsureTemplate(bool* made = nullptr);
    static std::string SchemaImage();
    // Replaces the working file by the template and opens it (when it cannot be replaced, the
    // tables of the file there are emptied). The connection must be closed. Throws.
    void RenewWorkingFile();
    void EmptyAllTables();
    std::string Error(const std::string& what) const;

    // Whether the flags of Urls match the tables (links compared ASCII case-blind): most
    // links of a scan are found again and again, and a repeat is then refused without a
    // statement. Any failure of a statement ends that and every look-up goes to the tables.
    bool keysValid_ = false;
    void DropKeys() { keysValid_ = false; }
    bool TablesEmpty();

    std::string appFolder_, syssFolder_, workFile_, templateFile_;
    sqlite3* db_ = nullptr;
    sqlite3_stmt* stmts_[sStmtCount] = {};

    // Writes handed to the writing thread; what it reports back is read after Flush.
    enum WriteKind { wValidate, wCrawl, wMark, wBegin, wCommit };
    struct TWrite {
        WriteKind kind;
        std::string link;
    };
    bool Post(WriteKind kind, const std::string& link = {});
    void RunWrite(TWrite& w);
    void BeginNow();
    void CommitNow() noexcept;
    bool writeFailed_ = false;
    std::vector<std::string> writeMessages_;
    std::thread resetter_;   // a ResetQueueDbBehind under way; joined by Flush
    std::unique_ptr<plat::TWorkQueue<TWrite>> writer_;   // last: its thread ends first
};

}  // namespace prowl
