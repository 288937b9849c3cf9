// The FTP client against a pyftpdlib server on 127.0.0.1 (and a silent server of our own).
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <memory>
#include <thread>

#include "platform/ftpclient.h"
#include "tests/support/ftpserver.h"
#include "tests/support/ports.h"
#include "tests/support/sockets.h"
#include "tests/support/tempdir.h"
#include "tests/support/testproxy.h"

using namespace plat;
using namespace testsupport;
using Clock = std::chrono::steady_clock;

namespace {

const char* kUser = "tester";
const char* kPassword = "s3cret";

// Bytes of every value, CR LF pairs and NULs included.
std::string BinaryData(size_t n) {
    std::string s(n, '\0');
    // A fixed start value gives the same bytes on every run. The unsigned arithmetic wraps by
    // definition, and the loop takes bits 16 to 23 of x because the lowest bits of such a
    // generator repeat after a short period.
    uint32_t x = 12345;
    for (size_t i = 0; i < n; ++i) {
        x = x * 1103515245 + 12345;
        s[i] = static_cast<char>(x >> 16);
    }
    // The length has to be given: the literal holds a NUL as its third byte, and without the 6 it
    // would end after "\r\n".
    s.replace(0, 6, "\r\n\0\r\r\n", 6);
    return s;
}

// The files the server serves.
struct Site {
    TempDir root;
    // Kept as members so that tests can compare a download with what was written to disk.
    std::string binary = BinaryData(300 * 1024);
    std::string text = "line one\nline two\n\nlast line\n";
    Site() {
        root.write("pub/data.bin", binary);
        root.write("pub/readme.txt", text);
        root.write("pub/big.bin", BinaryData(4 << 20));
        // The time of day is set although the listing tests expect 00:00:00: for old entries the
        // listing carries the year in place of the time.
        SetFileTimeUtc(root.write("site/a b.htm", "<a href=x>"), 2003, 3, 5, 14, 2, 11);
        SetFileTimeUtc(root.write("site/#hash.gif", std::string(1234, 'g')), 2003, 3, 5, 14, 2, 11);
        SetFileTimeUtc(root.write("site/100%.txt", ""), 2010, 12, 31, 23, 59, 0);
        std::filesystem::create_directories(root.file("site/my folder"));
        root.write("site/my folder/inner.htm", "in");
        std::filesystem::create_symlink("a b.htm", root.file("site/link.htm"));
        // This folder and endless.bin are empty on disk; the endless entries and bytes that the
        // cap test receives for them are made by the test server.
        std::filesystem::create_directories(root.file("endless"));
        root.write("endless.bin", "");
    }
};

// Records what a client reports, in order, so that a test can compare whole sequences. The
// handlers hold a pointer to this object; the atomic member also keeps it from being copied away
// from them.
struct Events {
    std::vector<std::string> log;   // "start", "piece", "entry", "end", "error"
    std::string body;
    std::vector<int64_t> totals;
    std::vector<std::string> entries;   // "name|dir|size|date time"
    int errorCode = 0;
    std::string errorText;
    // Atomic because the idle test reads it from a second thread while the handler sets it.
    std::atomic<bool> transferring{false};

    // Leaves errorCode, errorText and transferring as they are, so after a Clear these may still
    // stem from an earlier action.
    void Clear() {
        log.clear();
        body.clear();
        totals.clear();
        entries.clear();
    }
    void Attach(TickFTP& c) {
        c.OnStartTransfer = [this] { log.push_back("start"); };
        c.OnEndTransfer = [this] { log.push_back("end"); };
        c.OnTransfer = [this](int64_t total, std::string_view text) {
            // Pieces in a row are logged once. How many pieces a transfer arrives in is up to the
            // network, and this way a download of any size reads "start", "piece", "end".
            if (log.empty() || log.back() != "piece") log.push_back("piece");
            body.append(text);
            totals.push_back(total);
            transferring = true;
        };
        c.OnDirList = [this](const std::string& name, bool dir, int64_t size, const std::string& date,
                             const std::string& time) {
            // Entries in a row are logged once as well; the entries list holds every one of them.
            if (log.empty() || log.back() != "entry") log.push_back("entry");
            entries.push_back(name + "|" + (dir ? "dir" : "file") + "|" + std::to_string(size) + "|" + date + " " +
                              time);
        };
        c.OnError = [this](int code, const std::string& text) {
            log.push_back("error");
            errorCode = code;
            errorText = text;
        };
    }
};

// Just fills in the fields; the connection is opened by the action that runs later. It sets
// Timeout too, so a test that wants another limit has to set it after this call.
void Connect(TickFTP& c, const TestFtpServer& srv) {
    c.RemoteHost = srv.Host();
    c.RemotePort = srv.Port();
    c.User = kUser;
    c.Password = kPassword;
    c.Passive = true;
    c.Timeout = 20;
}

// Runs the action and returns the failure text ("" when it succeeded).
std::string Act(TickFTP& c, TickFTPAction a) {
    try {
        // The action runs to its end inside this call. Exceptions of other types are not caught
        // here and reach the test.
        c.SetAction(a);
        return "";
    } catch (const EickHTTPError& e) {
        return e.what();
    }
}

// Cuts "[67] Error ..." down to "[67]". When there is no bracket, find() gives npos, npos + 1
// wraps to 0 and the result is empty, so a success yields "".
std::string Code(const std::string& err) { return err.substr(0, err.find(']') + 1); }

bool Has(const std::vector<std::string>& v, const std::string& prefix) {
    // Looking for the prefix at position 0 alone makes this a "starts with" test.
    return std::any_of(v.begin(), v.end(), [&](const std::string& s) { return s.rfind(prefix, 0) == 0; });
}

// Files in a folder (to see that no temp file is left).
std::vector<std::string> FilesIn(const std::string& dir) {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(dir)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

// A bare FTP server of our own, one connection at a time. It logs anyone on and answers LIST
// with the given bytes, as servers of other kinds write them. kSilent greets and then never
// answers: what a stalled server looks like; kSilentAtQuit stalls only at QUIT. A connection
// is closed after 10 seconds, so no test waits for it longer.
class TinyFtpServer {
public:
    enum Mode { kAnswers, kSilent, kSilentAtQuit };
    explicit TinyFtpServer(std::string listing, Mode mode = kAnswers) : listing_(std::move(listing)), mode_(mode) {
        // The listener is open and port_ is filled in before the thread starts, so a client may
        // connect as soon as the constructor returns.
        listener_ = ListenLoopback(port_, "tiny ftp");
        thread_ = std::thread([this] {
            while (!stop_) {
                // Waits 100 ms at most, so that the loop sees stop_ soon when no client comes.
                int c = AcceptWithin(listener_, 100);
                if (c < 0) continue;
                Serve(c);
                ::close(c);
            }
        });
    }
    ~TinyFtpServer() {
        // The order matters: the flag ends the loops, the join waits for the thread, and the
        // listener is closed only when nobody uses it any more.
        stop_ = true;
        thread_.join();
        ::close(listener_);
    }
    int Port() const { return port_; }

private:
    void Serve(int c) {
        auto deadline = Clock::now() + std::chrono::seconds(10);
        // The greeting is sent in every mode, so a client of the silent server gets past the
        // connect and stalls on its first command.
        SendAll(c, "220 tiny\r\n");
        std::string buf;
        int data = -1;
        while (!stop_ && Clock::now() < deadline) {
            pollfd p{c, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0) continue;
            char tmp[1024];
            ssize_t n = ::recv(c, tmp, sizeof tmp, 0);
            if (n <= 0) break;
            // One read may bring part of a command or several at once, so the bytes are collected
            // and cut at line ends below.
            buf.append(tmp, static_cast<size_t>(n));
            size_t eol;
            // With kSilent this loop is never entered: commands are read but stay unanswered.
            while (mode_ != kSilent && (eol = buf.find("\r\n")) != std::string::npos) {
                // The command word ends at the first blank or at the line end, whichever comes
                // first. For "CWD www" it is "CWD"; for "PWD" followed by a line "CWD www" the
                // blank lies beyond the line end, so the line end counts.
                std::string cmd = buf.substr(0, std::min(buf.find(' '), eol));
                buf.erase(0, eol + 2);
                if (cmd == "USER") SendAll(c, "331 password\r\n");
                else if (cmd == "PASS") SendAll(c, "230 in\r\n");
                else if (cmd == "PWD") SendAll(c, "257 \"/\"\r\n");
                else if (cmd == "CWD" || cmd == "TYPE") SendAll(c, "250 ok\r\n");
                else if (cmd == "EPSV") {
                    int port = 0;
                    // A repeated EPSV replaces the data listener, so one at most is open.
                    if (data >= 0) ::close(data);
                    // Opened before the reply is sent, since the client connects to the port named
                    // there.
                    data = ListenLoopback(port, "tiny ftp data");
                    SendAll(c, "229 Entering Extended Passive Mode (|||" + std::to_string(port) + "|)\r\n");
                } else if (cmd == "LIST" && data >= 0) {
                    SendAll(c, "150 here it comes\r\n");
                    // A client that never opens its data connection holds this up for two seconds,
                    // and then gets its final reply all the same.
                    int d = AcceptWithin(data, 2000);
                    if (d >= 0) {
                        // Closing the data connection after these bytes is what marks the end of
                        // the listing in FTP.
                        SendAll(d, listing_);
                        ::close(d);
                    }
                    SendAll(c, "226 done\r\n");
                } else if (cmd == "QUIT" && mode_ == kSilentAtQuit) {
                    // Stays in the loop without a reply. The connection then remains open until
                    // the client closes it, the server is stopped or the deadline passes.
                    continue;
                } else if (cmd == "QUIT") {
                    SendAll(c, "221 bye\r\n");
                    // Leaves the command loop alone; the outer loop ends when the client closes
                    // its side.
                    break;
                } else {
                    // An unknown command is refused rather than ignored, so the client does not
                    // wait for an answer.
                    SendAll(c, "502 not here\r\n");
                }
            }
        }
        if (data >= 0) ::close(data);
    }

    std::string listing_;
    Mode mode_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// A served site, its server, and a client set up for it with its events recorded.
class FtpSession : public ::testing::Test {
protected:
    // To be called before the client is used, as the host and port come from the started server.
    // The returned reference gives access to the server's log of commands.
    TestFtpServer& Start(const TestFtpOptions& options = {}) {
        server_ = std::make_unique<TestFtpServer>(site.root.path(), kUser, kPassword, options);
        ev.Attach(c);
        Connect(c, *server_);
        return *server_;
    }
    Site site;
    std::unique_ptr<TestFtpServer> server_;   // outlives the client, which logs off at its end
    TickFTP c;
    Events ev;
};

}  // namespace

TEST_F(FtpSession, LogsOnWithTheRightPasswordOnlyAndLogsOff) {
    auto& srv = Start();
    EXPECT_EQ(Act(c, ickftpLogon), "");
    EXPECT_EQ(Act(c, ickftpLogoff), "");
    auto cmds = srv.Commands();
    EXPECT_TRUE(Has(cmds, "USER tester")) << srv.Log();
    EXPECT_TRUE(Has(cmds, "QUIT"));
    // Logging on and off are no transfers, so neither may raise a start or end event.
    EXPECT_TRUE(ev.log.empty());

    // Changed after the log off, so the next logon has to open a new session and send this
    // password.
    c.Password = "wrong";
    std::string err = Act(c, ickftpLogon);
    EXPECT_EQ(Code(err), "[67]") << err;
    EXPECT_EQ(err.rfind("[67] Error ", 0), 0u);
    EXPECT_EQ(ev.errorCode, 67);
    // The handler and the exception must carry the same text.
    EXPECT_EQ(ev.errorText, err);

    // A log off with nothing open does nothing.
    TickFTP fresh;
    EXPECT_EQ(Act(fresh, ickftpLogoff), "");
}

TEST_F(FtpSession, ListsAFolderWithOneEventPerEntry) {
    auto& srv = Start();
    ASSERT_EQ(Act(c, ickftpLogon), "");
    c.RemotePath = "/site/";
    c.RemoteFile = "./*";
    ASSERT_EQ(Act(c, ickftpListDirectoryLong), "") << srv.Log();
    std::vector<std::string> got = ev.entries;
    std::sort(got.begin(), got.end());
    ASSERT_EQ(got.size(), 5u);
    EXPECT_EQ(got[0], "#hash.gif|file|1234|05/03/2003 00:00:00");
    EXPECT_EQ(got[1], "100%.txt|file|0|31/12/2010 00:00:00");
    EXPECT_EQ(got[2], "a b.htm|file|10|05/03/2003 00:00:00");
    // The rest is not compared: size and time are those of the link, which was made when the test
    // began.
    EXPECT_EQ(got[3].substr(0, 13), "link.htm|file");   // a symlink is a file
    EXPECT_EQ(got[4].substr(0, 14), "my folder|dir|");
    EXPECT_EQ(ev.log, (std::vector<std::string>{"start", "entry", "end"}));
    // The folder is listed as a whole; no argument of ours reaches the LIST command.
    EXPECT_TRUE(Has(srv.Commands(), "LIST"));
    // Commands are matched by their beginning, so "LIST" alone would also accept "LIST -a". That
    // nothing starts with "LIST" and a blank shows that no argument was sent.
    EXPECT_FALSE(Has(srv.Commands(), "LIST "));

    // A folder below the account's start folder, with a blank in its name, and an entry
    // changed today (the server gives the time instead of the year).
    std::time_t now = std::time(nullptr) - 120;
    std::tm tm{};
    // Broken down as UTC, to agree with SetFileTimeUtc below. The time lies two minutes back so
    // that it is not in the future.
    gmtime_r(&now, &tm);
    // Both files hold one byte, hence the size 1 expected below. Their seconds are set to 0
    // because the listing is exact to the minute.
    for (const char* name : {"site/my folder/inner.htm", "site/my folder/new.txt"})
        SetFileTimeUtc(site.root.write(name, "n"), tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, 0);
    char when[32];
    std::strftime(when, sizeof when, "%d/%m/%Y %H:%M:00", &tm);
    ev.entries.clear();
    c.RemotePath = "site/my folder";
    c.RemoteFile = "";
    ASSERT_EQ(Act(c, ickftpListDirectoryLong), "");
    std::sort(ev.entries.begin(), ev.entries.end());
    EXPECT_EQ(ev.entries, (std::vector<std::string>{std::string("inner.htm|file|1|") + when,
                                                     std::string("new.txt|file|1|") + when}));
}

TEST_F(FtpSession, ListsOneFileOrTheEntriesOfAMask) {
    auto& srv = Start();
    // No logon comes first: a listing connects by itself.
    c.RemotePath = "site/";
    c.RemoteFile = "a b.htm";
    ASSERT_EQ(Act(c, ickftpListDirectoryLong), "");
    // The size 10 is the length of "<a href=x>".
    EXPECT_EQ(ev.entries, (std::vector<std::string>{"a b.htm|file|10|05/03/2003 00:00:00"}));

    ev.entries.clear();
    c.RemotePath = "";
    // The folder may also stand in RemoteFile, in front of the mask, with RemotePath left empty.
    c.RemoteFile = "site/*.gif";
    ASSERT_EQ(Act(c, ickftpListDirectoryLong), "");
    EXPECT_EQ(ev.entries, (std::vector<std::string>{"#hash.gif|file|1234|05/03/2003 00:00:00"}));

    // A folder that is not there fails, and reports nothing.
    ev.entries.clear();
    ev.log.clear();
    c.RemotePath = "/nothere/";
    c.RemoteFile = "*";
    std::string err = Act(c, ickftpListDirectoryLong);
    EXPECT_EQ(Code(err), "[9]") << err;
    EXPECT_TRUE(ev.entries.empty());
    // The failure is noticed before the start event, so the error is all that is logged.
    EXPECT_EQ(ev.log, (std::vector<std::string>{"error"}));
}

TEST_F(FtpSession, DownloadsBinaryAndTextToMemoryByteExact) {
    auto& srv = Start();
    // No log on first: a download connects by itself.
    c.RemotePath = "pub/";
    c.RemoteFile = "data.bin";
    ASSERT_EQ(Act(c, ickftpDownload), "") << srv.Log();
    // Compared inside EXPECT_TRUE so that a failure prints the length and not 300 KB of binary
    // data.
    EXPECT_TRUE(ev.body == site.binary) << ev.body.size();
    EXPECT_EQ(ev.log, (std::vector<std::string>{"start", "piece", "end"}));
    ASSERT_FALSE(ev.totals.empty());
    // Each total is the sum so far and not the size of one piece, so the values may not fall and
    // the last one is the file's size.
    EXPECT_TRUE(std::is_sorted(ev.totals.begin(), ev.totals.end()));
    EXPECT_EQ(ev.totals.back(), static_cast<int64_t>(site.binary.size()));

    // Text: the server sends CR LF line ends, which arrive as the file's own LF.
    ev.Clear();
    c.TransferMode = ickftpAscii;
    c.RemotePath = "";
    c.RemoteFile = "/pub/readme.txt";
    ASSERT_EQ(Act(c, ickftpDownload), "");
    EXPECT_EQ(ev.body, site.text);
    EXPECT_TRUE(Has(srv.Commands(), "TYPE A"));
    // The server's log covers the whole session, so this is the binary download from the beginning
    // of the test.
    EXPECT_TRUE(Has(srv.Commands(), "TYPE I"));

    // Names with "#" and "%" reach the server as they are.
    ev.Clear();
    c.TransferMode = ickftpBinary;
    c.RemotePath = "/site";
    c.RemoteFile = "#hash.gif";
    ASSERT_EQ(Act(c, ickftpDownload), "");
    EXPECT_EQ(ev.body, std::string(1234, 'g'));

    // An empty file is a complete transfer too.
    ev.Clear();
    c.RemotePath = "";
    c.RemoteFile = "/site/100%.txt";
    ASSERT_EQ(Act(c, ickftpDownload), "");
    // No "piece" here: with no bytes to deliver OnTransfer is not called.
    EXPECT_EQ(ev.log, (std::vector<std::string>{"start", "end"}));

    // A file that is not there.
    ev.Clear();
    c.RemoteFile = "/pub/missing.txt";
    std::string err = Act(c, ickftpDownload);
    EXPECT_EQ(Code(err), "[78]") << err;
    EXPECT_EQ(ev.log, (std::vector<std::string>{"error"}));
}

TEST_F(FtpSession, DownloadsToAFileThroughATempFileWithProgress) {
    Start();
    TempDir out;
    std::string target = out.write("data.bin", "an older copy");
    c.RemotePath = "pub";
    c.RemoteFile = "data.bin";
    c.LocalFile = target;
    ASSERT_EQ(Act(c, ickftpDownload), "");
    EXPECT_TRUE(out.read("data.bin") == site.binary);
    EXPECT_EQ(ev.body, "");   // the pieces went to the file
    ASSERT_FALSE(ev.totals.empty());
    // With a local file OnTransfer still reports its totals, but its text is empty.
    EXPECT_EQ(ev.totals.back(), static_cast<int64_t>(site.binary.size()));
    EXPECT_EQ(FilesIn(out.path()), (std::vector<std::string>{"data.bin"}));

    // A failed download leaves the file as it was and no temp file.
    out.write("data.bin", "kept");
    c.RemoteFile = "missing.bin";
    EXPECT_EQ(Code(Act(c, ickftpDownload)), "[78]");
    EXPECT_EQ(out.read("data.bin"), "kept");
    EXPECT_EQ(FilesIn(out.path()), (std::vector<std::string>{"data.bin"}));

    // A file that cannot be made fails before anything is fetched.
    c.RemoteFile = "data.bin";
    c.LocalFile = out.file("no/such/folder/data.bin");
    EXPECT_EQ(Code(Act(c, ickftpDownload)), "[23]");
}

TEST(TickFTP, PassiveAndActiveModesBothTransfer) {
    Site site;
    TestFtpServer srv(site.root.path(), kUser, kPassword);
    for (bool passive : {true, false}) {
        SCOPED_TRACE(passive ? "passive" : "active");
        // Each mode gets a new client on the same server, so the command log read after the loop
        // covers both modes.
        TickFTP c;
        Events ev;
        ev.Attach(c);
        Connect(c, srv);
        c.Passive = passive;
        // A file name that begins with a slash stands for the whole path.
        c.RemoteFile = "/pub/data.bin";
        ASSERT_EQ(Act(c, ickftpDownload), "") << srv.Log();
        EXPECT_TRUE(ev.body == site.binary);
        c.RemotePath = "/site/";
        c.RemoteFile = "*";
        ASSERT_EQ(Act(c, ickftpListDirectoryLong), "");
        EXPECT_EQ(ev.entries.size(), 5u);
        c.SetAction(ickftpLogoff);
    }
    auto cmds = srv.Commands();
    // Either form will do, the extended command or the older one. For the active mode the next
    // line accepts EPRT, where the 1 stands for IPv4, or PORT, which writes the address with
    // commas.
    EXPECT_TRUE(Has(cmds, "EPSV") || Has(cmds, "PASV"));
    EXPECT_TRUE(Has(cmds, "EPRT |1|127.0.0.1|") || Has(cmds, "PORT 127,0,0,1,"));
}

TEST_F(FtpSession, PassiveDataGoesToTheControlPeerWhateverTheReplySays) {
    // No EPSV, so the client must use PASV, whose reply names 127.0.0.2, where nothing listens.
    TestFtpOptions opt;
    opt.refuseEpsv = true;
    opt.masqueradeAddress = "127.0.0.2";
    auto& srv = Start(opt);
    c.RemoteFile = "/pub/readme.txt";
    // This succeeds only if the client takes the port from the PASV reply and connects to the host
    // it already talks to.
    ASSERT_EQ(Act(c, ickftpDownload), "") << srv.Log();
    EXPECT_EQ(ev.body, site.text);
    EXPECT_TRUE(Has(srv.Commands(), "PASV"));
}

TEST(TickFTP, TunnelsThroughAnHttpProxyWithAndWithoutCredentials) {
    Site site;
    TestFtpServer srv(site.root.path(), kUser, kPassword);
    TestProxy open;
    TestProxy guarded("pu:pp");
    // The open proxy needs no credentials; the guarded one has to let the right pair through and
    // turn away a missing pair and a wrong password.
    struct Case {
        TestProxy* proxy;
        std::string user, password;
        bool ok;
    } cases[] = {{&open, "", "", true}, {&guarded, "pu", "pp", true}, {&guarded, "", "", false},
                 {&guarded, "pu", "bad", false}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.proxy->Address() + " " + k.user + ":" + k.password);
        TickFTP c;
        Events ev;
        ev.Attach(c);
        Connect(c, srv);
        c.Passive = false;   // through a tunnel data connections are passive anyway
        c.ProxyServer = k.proxy->Address();
        c.ProxyUser = k.user;
        c.ProxyPassword = k.password;
        c.RemotePath = "/site/";
        c.RemoteFile = "*";
        std::string err = Act(c, ickftpListDirectoryLong);
        if (!k.ok) {
            // 407 is the HTTP status by which a proxy asks for authentication.
            EXPECT_NE(err.find("407"), std::string::npos) << err;
            EXPECT_TRUE(ev.entries.empty());
            continue;
        }
        ASSERT_EQ(err, "");
        EXPECT_EQ(ev.entries.size(), 5u);
        // RemotePath is still "/site/", yet the leading slash makes this /pub/data.bin.
        c.RemoteFile = "/pub/data.bin";
        ASSERT_EQ(Act(c, ickftpDownload), "");
        EXPECT_TRUE(ev.body == site.binary);
    }
    // The blank at the end closes the port number: without it port 2121 would also match a request
    // for port 21210.
    std::string control = "CONNECT 127.0.0.1:" + std::to_string(srv.Port()) + " ";
    for (TestProxy* p : {&open, &guarded}) {
        auto lines = p->RequestLines();
        EXPECT_TRUE(Has(lines, control));
        // The data connections went through the proxy as well.
        EXPECT_GE(std::count_if(lines.begin(), lines.end(),
                                [&](const std::string& l) { return l.rfind("CONNECT ", 0) == 0 && l.rfind(control, 0) != 0; }),
                  2);
    }
    // Active mode was asked for, but the server would have to connect back to the client, which a
    // tunnel does not carry. Neither command may therefore appear.
    EXPECT_FALSE(Has(srv.Commands(), "EPRT"));
    EXPECT_FALSE(Has(srv.Commands(), "PORT"));
}

TEST(TickFTP, ParsesTheListingsOfOtherServersToo) {
    // DOS lines with a "total" line, junk, a line beyond 8 KiB (no entry, whatever it holds),
    // and a last line without its line break.
    TinyFtpServer tiny("total 3\r\n"
                       "03-05-03  02:02PM       <DIR>          my folder\r\n"
                       "garbage that is no entry\r\n"
                       "03-05-2003  02:02PM                5 " +
                       std::string(9000, 'n') + "\r\n" +
                       "03-05-2003  02:02PM             1234 a b.htm\r\n"
                       "12-31-99  12:15AM                 7 last one.txt");
    TickFTP c;
    Events ev;
    ev.Attach(c);
    c.RemoteHost = "127.0.0.1";
    c.RemotePort = tiny.Port();
    c.Passive = true;
    c.Timeout = 5;
    c.RemotePath = "/www/";
    ASSERT_EQ(Act(c, ickftpListDirectoryLong), "");
    // The dates are read as month-day-year: "03-05-03 02:02PM" becomes 05/03/2003 14:02:00,
    // "12-31-99 12:15AM" becomes 31/12/1999 00:15:00. A folder has the size 0, and the order is
    // that of the server.
    EXPECT_EQ(ev.entries, (std::vector<std::string>{"my folder|dir|0|05/03/2003 14:02:00",
                                                     "a b.htm|file|1234|05/03/2003 14:02:00",
                                                     "last one.txt|file|7|31/12/1999 00:15:00"}));
}

TEST(TickFTP, ArgumentsWithLineBreaksOrNulAreRefusedBeforeAnythingIsSent) {
    Site site;
    TestFtpServer srv(site.root.path(), kUser, kPassword);
    // Pointers to members, so that the same checks run on every text field that could end up in a
    // command or a proxy request.
    std::string TickFTP::*fields[] = {&TickFTP::User,       &TickFTP::Password,   &TickFTP::RemotePath,
                                      &TickFTP::RemoteFile, &TickFTP::RemoteHost, &TickFTP::ProxyServer,
                                      &TickFTP::ProxyUser,  &TickFTP::ProxyPassword};
    for (auto field : fields) {
        // The NUL case needs its length 3; otherwise the string would end after the "x".
        for (std::string bad : {std::string("x\r\nDELE a b.htm"), std::string("x\nQUIT"), std::string("x\0y", 3)}) {
            TickFTP c;
            Connect(c, srv);
            c.RemoteFile = "data.bin";
            // Appended to what Connect has set, so the bad characters come after a valid
            // beginning.
            c.*field += bad;
            for (TickFTPAction a : {ickftpLogon, ickftpDownload, ickftpListDirectoryLong})
                EXPECT_EQ(Code(Act(c, a)), "[43]");
        }
    }
    EXPECT_TRUE(srv.Commands().empty());
    // The first bad text carries a DELE for this file, so its presence shows that the command was
    // not carried out.
    EXPECT_TRUE(std::filesystem::exists(site.root.file("site/a b.htm")));
}

TEST(TickFTP, TimeOutEndsAStalledServerAndALongTransfer) {
    TinyFtpServer silent("", TinyFtpServer::kSilent);
    TickFTP c;
    c.RemoteHost = "127.0.0.1";
    c.RemotePort = silent.Port();
    c.User = kUser;
    c.Password = kPassword;
    c.Timeout = 1;
    auto start = Clock::now();
    std::string err = Act(c, ickftpLogon);
    EXPECT_EQ(err, "[28] Error Timed out after 1 seconds");
    // Two seconds of slack for a slow machine, yet far below the 10 seconds after which the silent
    // server hangs up by itself.
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(3));

    // A log off waits for the answer to QUIT no longer than the time-out either.
    {
        TinyFtpServer mute("", TinyFtpServer::kSilentAtQuit);
        TickFTP m;
        m.RemoteHost = "127.0.0.1";
        m.RemotePort = mute.Port();
        m.Timeout = 1;
        ASSERT_EQ(Act(m, ickftpLogon), "");
        start = Clock::now();
        // The missing answer to QUIT is no failure: the log off returns normally once the time is
        // up.
        EXPECT_EQ(Act(m, ickftpLogoff), "");
        EXPECT_LT(Clock::now() - start, std::chrono::seconds(3));
    }

    // The server sends steadily, but the whole download takes longer than the time-out.
    Site site;
    TestFtpOptions opt;
    // At 256 KB a second the 4 MB file takes about 16 seconds, well beyond the time-out of one
    // second.
    opt.throttleBytesPerSec = 256 * 1024;
    TestFtpServer srv(site.root.path(), kUser, kPassword, opt);
    TempDir out;
    Connect(c, srv);
    // Comes after Connect, which has just set the limit to 20.
    c.Timeout = 1;
    c.RemoteFile = "/pub/big.bin";
    c.LocalFile = out.file("big.bin");
    start = Clock::now();
    EXPECT_EQ(Code(Act(c, ickftpDownload)), "[28]");
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(3));
    EXPECT_TRUE(FilesIn(out.path()).empty());

}

TEST(TickFTP, IdleFromAnotherThreadEndsASlowDownloadSoon) {
    Site site;
    TestFtpOptions opt;
    // At 64 KB a second the 4 MB file takes about 64 seconds, so the download is still running
    // when the idle arrives.
    opt.throttleBytesPerSec = 64 * 1024;
    TestFtpServer srv(site.root.path(), kUser, kPassword, opt);
    TempDir out;
    out.write("big.bin", "the old file");
    for (bool toFile : {false, true}) {
        SCOPED_TRACE(toFile ? "to a file" : "to memory");
        TickFTP c;
        Events ev;
        ev.Attach(c);
        Connect(c, srv);
        c.Timeout = 30;   // longer than the test: only the idle ends it
        c.RemoteFile = "/pub/big.bin";
        if (toFile) c.LocalFile = out.file("big.bin");
        std::atomic<bool> done{false};
        Clock::time_point idleAt{};
        std::thread stopper([&] {
            // Waits for the first piece, so that the idle hits a running transfer. It gives up
            // after 1000 rounds of 10 ms, or at once when the download has already ended.
            for (int i = 0; i < 1000 && !ev.transferring && !done; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            EXPECT_EQ(c.Action(), ickftpDownload);
            idleAt = Clock::now();
            c.SetAction(ickftpIdle);
        });
        std::string err = Act(c, ickftpDownload);
        // Taken before the join, so that waiting for the other thread does not count.
        auto endAt = Clock::now();
        done = true;
        // idleAt is a plain variable written by the other thread; the join makes it right to read
        // it below.
        stopper.join();
        EXPECT_EQ(Code(err), "[42]") << err;
        EXPECT_LT(endAt - idleAt, std::chrono::seconds(2));
        EXPECT_EQ(c.Action(), ickftpIdle);
        EXPECT_EQ(out.read("big.bin"), "the old file");
        EXPECT_EQ(FilesIn(out.path()), (std::vector<std::string>{"big.bin"}));

        // The client works on, and an idle while nothing runs spoils nothing.
        c.SetAction(ickftpIdle);
        c.RemoteFile = "/pub/readme.txt";
        c.LocalFile.clear();
        ev.body.clear();
        EXPECT_EQ(Act(c, ickftpDownload), "");
        EXPECT_EQ(ev.body, site.text);
    }
}

TEST(TickFTP, IdleEndsALogonThatWaitsForASilentServer) {
    TinyFtpServer silent("", TinyFtpServer::kSilent);
    TickFTP c;
    c.RemoteHost = "127.0.0.1";
    c.RemotePort = silent.Port();
    c.Timeout = 0;   // no limit: the wait goes on until the idle
    auto start = Clock::now();
    Clock::time_point idleAt{};
    std::thread stopper([&] {
        // Long enough for the logon to be waiting for a reply by then. The lower bound below shows
        // that it did wait and did not fail on its own earlier.
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        idleAt = Clock::now();
        c.SetAction(ickftpIdle);
    });
    std::string err = Act(c, ickftpLogon);
    auto endAt = Clock::now();
    stopper.join();
    EXPECT_EQ(err, "[42] Error Transfer interrupted");
    EXPECT_GE(endAt - start, std::chrono::milliseconds(1500));
    EXPECT_LT(endAt - idleAt, std::chrono::seconds(2));
}

TEST_F(FtpSession, EndlessListingsAndFilesEndAtTheirCaps) {
    Start();
    TempDir out;
    c.MaxListingBytes = 256 * 1024;
    c.RemotePath = "/endless/";
    std::string err = Act(c, ickftpListDirectoryLong);
    EXPECT_EQ(err, "[63] Error Listing larger than 262144 bytes");
    // The entries before the cap were reported; a line arrives as 56 bytes (its CR LF as LF).
    EXPECT_GT(ev.entries.size(), 3000u);
    // 262144 / 56 gives 4681 whole lines, so between 3001 and 4681 entries may be reported.
    EXPECT_LE(ev.entries.size(), 262144u / 56);

    c.MaxMemoryBytes = 1 << 20;
    c.RemotePath = "";
    c.RemoteFile = "endless.bin";
    err = Act(c, ickftpDownload);
    EXPECT_EQ(err, "[63] Error File larger than 1048576 bytes");
    // The pieces handed out before the error may not exceed the cap either.
    EXPECT_LE(ev.body.size(), 1u << 20);

    // With a local file this cap applies in place of MaxMemoryBytes.
    c.MaxFileBytes = 1 << 20;
    c.LocalFile = out.file("endless.bin");
    EXPECT_EQ(Code(Act(c, ickftpDownload)), "[63]");
    EXPECT_TRUE(FilesIn(out.path()).empty());

    // A file that the server says is larger than the cap is refused before it is sent.
    c.MaxFileBytes = 1000;
    c.RemoteFile = "/pub/data.bin";
    EXPECT_EQ(Act(c, ickftpDownload), "[63] Error File larger than 1000 bytes");
    EXPECT_TRUE(FilesIn(out.path()).empty());
}

TEST_F(FtpSession, AHandlerThatThrowsEndsTheActionAndTheClientWorksOn) {
    Start();
    c.RemotePath = "/site/";
    int seen = 0;
    // Replaces the recording handler that Start attached, so ev.entries stays empty here.
    c.OnDirList = [&](const std::string&, bool, int64_t, const std::string&, const std::string&) {
        ++seen;
        // Another action from inside a handler is refused.
        EXPECT_EQ(Code(Act(c, ickftpDownload)), "[81]");
        throw std::runtime_error("handler failed");
    };
    // Called directly and not through Act, because the handler's own exception has to arrive here
    // with its type unchanged.
    EXPECT_THROW(c.SetAction(ickftpListDirectoryLong), std::runtime_error);
    // The listing has five entries, but none is reported after the one whose handler threw.
    EXPECT_EQ(seen, 1);
    EXPECT_EQ(c.Action(), ickftpIdle);
    c.OnDirList = nullptr;
    // Had the client still counted itself as busy, this would give "[81]" as it did inside the
    // handler. It also shows that a listing runs without an OnDirList handler.
    EXPECT_EQ(Act(c, ickftpListDirectoryLong), "");
}
