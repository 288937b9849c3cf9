// The FTP client against a pyftpdlib server on 127.0.0.1 (and a silent server of our own).
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <filesystem>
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
    uint32_t x = 12345;
    for (size_t i = 0; i < n; ++i) {
        x = x * 1103515245 + 12345;
        s[i] = static_cast<char>(x >> 16);
    }
    s.replace(0, 6, "\r\n\0\r\r\n", 6);
    return s;
}

void SetTime(const std::string& path, int year, int month, int day, int hour, int minute, int second) {
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    utimbuf t{};
    t.actime = t.modtime = timegm(&tm);   // the server lists times in UTC
    ::utime(path.c_str(), &t);
}

// The files the server serves.
struct Site {
    TempDir root;
    std::string binary = BinaryData(300 * 1024);
    std::string text = "line one\nline two\n\nlast line\n";
    Site() {
        root.write("pub/data.bin", binary);
        root.write("pub/readme.txt", text);
        root.write("pub/big.bin", BinaryData(4 << 20));
        SetTime(root.write("site/a b.htm", "<a href=x>"), 2003, 3, 5, 14, 2, 11);
        SetTime(root.write("site/#hash.gif", std::string(1234, 'g')), 2003, 3, 5, 14, 2, 11);
        SetTime(root.write("site/100%.txt", ""), 2010, 12, 31, 23, 59, 0);
        std::filesystem::create_directories(root.file("site/my folder"));
        root.write("site/my folder/inner.htm", "in");
        std::filesystem::create_symlink("a b.htm", root.file("site/link.htm"));
        std::filesystem::create_directories(root.file("endless"));
        root.write("endless.bin", "");
    }
};

struct Events {
    std::vector<std::string> log;   // "start", "piece", "entry", "end", "error"
    std::string body;
    std::vector<int64_t> totals;
    std::vector<std::string> entries;   // "name|dir|size|date time"
    int errorCode = 0;
    std::string errorText;
    std::atomic<bool> transferring{false};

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
            if (log.empty() || log.back() != "piece") log.push_back("piece");
            body.append(text);
            totals.push_back(total);
            transferring = true;
        };
        c.OnDirList = [this](const std::string& name, bool dir, int64_t size, const std::string& date,
                             const std::string& time) {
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
        c.SetAction(a);
        return "";
    } catch (const EickHTTPError& e) {
        return e.what();
    }
}

std::string Code(const std::string& err) { return err.substr(0, err.find(']') + 1); }

bool Has(const std::vector<std::string>& v, const std::string& prefix) {
    return std::any_of(v.begin(), v.end(), [&](const std::string& s) { return s.rfind(prefix, 0) == 0; });
}

// Files in a folder (to see that no temp file is left).
std::vector<std::string> FilesIn(const std::string& dir) {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(dir)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

// A server that greets and then never answers: what a stalled FTP server looks like.
class SilentServer {
public:
    SilentServer() {
        listener_ = ListenLoopback(port_, "silent ftp");
        thread_ = std::thread([this] {
            std::vector<int> clients;
            while (!stop_) {
                int c = AcceptWithin(listener_, 100);
                if (c < 0) continue;
                SendAll(c, "220 hello\r\n");
                clients.push_back(c);
            }
            for (int c : clients) ::close(c);
        });
    }
    ~SilentServer() {
        stop_ = true;
        thread_.join();
        ::close(listener_);
    }
    int Port() const { return port_; }

private:
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace

TEST(TickFTP, LogsOnWithTheRightPasswordOnlyAndLogsOff) {
    Site site;
    TestFtpServer srv(site.root.path(), kUser, kPassword);
    TickFTP c;
    Events ev;
    ev.Attach(c);
    Connect(c, srv);
    EXPECT_EQ(Act(c, ickftpLogon), "");
    EXPECT_EQ(Act(c, ickftpLogoff), "");
    auto cmds = srv.Commands();
    EXPECT_TRUE(Has(cmds, "USER tester")) << srv.Log();
    EXPECT_TRUE(Has(cmds, "QUIT"));
    EXPECT_TRUE(ev.log.empty());

    c.Password = "wrong";
    std::string err = Act(c, ickftpLogon);
    EXPECT_EQ(Code(err), "[67]") << err;
    EXPECT_EQ(err.rfind("[67] Error ", 0), 0u);
    EXPECT_EQ(ev.errorCode, 67);
    EXPECT_EQ(ev.errorText, err);

    // A log off with nothing open does nothing.
    TickFTP fresh;
    EXPECT_EQ(Act(fresh, ickftpLogoff), "");
}

TEST(TickFTP, ListsAFolderWithOneEventPerEntry) {
    Site site;
    TestFtpServer srv(site.root.path(), kUser, kPassword);
    TickFTP c;
    Events ev;
    ev.Attach(c);
    Connect(c, srv);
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
    EXPECT_EQ(got[3].substr(0, 13), "link.htm|file");   // a symlink is a file
    EXPECT_EQ(got[4].substr(0, 14), "my folder|dir|");
    EXPECT_EQ(ev.log, (std::vector<std::string>{"start", "entry", "end"}));
    // The folder is listed as a whole; no argument of ours reaches the LIST command.
    EXPECT_TRUE(Has(srv.Commands(), "LIST"));
    EXPECT_FALSE(Has(srv.Commands(), "LIST "));

    // A folder below the account's start folder, with a blank in its name, and an entry
    // changed today (the server gives the time instead of the year).
    std::time_t now = std::time(nullptr) - 120;
    std::tm tm{};
    gmtime_r(&now, &tm);
    for (const char* name : {"site/my folder/inner.htm", "site/my folder/new.txt"})
        SetTime(site.root.write(name, "n"), tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, 0);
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

TEST(TickFTP, ListsOneFileOrTheEntriesOfAMask) {
    Site site;
    TestFtpServer srv(site.root.path(), kUser, kPassword);
    TickFTP c;
    Events ev;
    ev.Attach(c);
    Connect(c, srv);
    c.RemotePath = "site/";
    c.RemoteFile = "a b.htm";
    ASSERT_EQ(Act(c, ickftpListDirectoryLong), "");
    EXPECT_EQ(ev.entries, (std::vector<std::string>{"a b.htm|file|10|05/03/2003 00:00:00"}));

    ev.entries.clear();
    c.RemotePath = "";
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
    EXPECT_EQ(ev.log, (std::vector<std::string>{"error"}));
}

TEST(TickFTP, DownloadsBinaryAndTextToMemoryByteExact) {
    Site site;
    TestFtpServer srv(site.root.path(), kUser, kPassword);
    TickFTP c;
    Events ev;
    ev.Attach(c);
    Connect(c, srv);
    // No log on first: a download connects by itself.
    c.RemotePath = "pub/";
    c.RemoteFile = "data.bin";
    ASSERT_EQ(Act(c, ickftpDownload), "") << srv.Log();
    EXPECT_TRUE(ev.body == site.binary) << ev.body.size();
    EXPECT_EQ(ev.log, (std::vector<std::string>{"start", "piece", "end"}));
    ASSERT_FALSE(ev.totals.empty());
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
    EXPECT_TRUE(Has(srv.Commands(), "TYPE I"));

    // An empty file is a complete transfer too.
    ev.Clear();
    c.RemoteFile = "/site/100%.txt";
    ASSERT_EQ(Act(c, ickftpDownload), "");
    EXPECT_EQ(ev.log, (std::vector<std::string>{"start", "end"}));

    // A file that is not there.
    ev.Clear();
    c.RemoteFile = "/pub/missing.txt";
    std::string err = Act(c, ickftpDownload);
    EXPECT_EQ(Code(err), "[78]") << err;
    EXPECT_EQ(ev.log, (std::vector<std::string>{"error"}));
}

TEST(TickFTP, DownloadsToAFileThroughATempFileWithProgress) {
    Site site;
    TestFtpServer srv(site.root.path(), kUser, kPassword);
    TempDir out;
    std::string target = out.write("data.bin", "an older copy");
    TickFTP c;
    Events ev;
    ev.Attach(c);
    Connect(c, srv);
    c.RemotePath = "pub";
    c.RemoteFile = "data.bin";
    c.LocalFile = target;
    ASSERT_EQ(Act(c, ickftpDownload), "");
    EXPECT_TRUE(out.read("data.bin") == site.binary);
    EXPECT_EQ(ev.body, "");   // the pieces went to the file
    ASSERT_FALSE(ev.totals.empty());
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
        TickFTP c;
        Events ev;
        ev.Attach(c);
        Connect(c, srv);
        c.Passive = passive;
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
    EXPECT_TRUE(Has(cmds, "EPSV") || Has(cmds, "PASV"));
    EXPECT_TRUE(Has(cmds, "EPRT |1|127.0.0.1|") || Has(cmds, "PORT 127,0,0,1,"));
}

TEST(TickFTP, PassiveDataGoesToTheControlPeerWhateverTheReplySays) {
    Site site;
    // No EPSV, so the client must use PASV, whose reply names 127.0.0.2, where nothing listens.
    TestFtpOptions opt;
    opt.refuseEpsv = true;
    opt.masqueradeAddress = "127.0.0.2";
    TestFtpServer srv(site.root.path(), kUser, kPassword, opt);
    TickFTP c;
    Events ev;
    ev.Attach(c);
    Connect(c, srv);
    c.RemoteFile = "/pub/readme.txt";
    ASSERT_EQ(Act(c, ickftpDownload), "") << srv.Log();
    EXPECT_EQ(ev.body, site.text);
    EXPECT_TRUE(Has(srv.Commands(), "PASV"));
}

TEST(TickFTP, TunnelsThroughAnHttpProxyWithAndWithoutCredentials) {
    Site site;
    TestFtpServer srv(site.root.path(), kUser, kPassword);
    TestProxy open;
    TestProxy guarded("pu:pp");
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
            EXPECT_NE(err.find("407"), std::string::npos) << err;
            EXPECT_TRUE(ev.entries.empty());
            continue;
        }
        ASSERT_EQ(err, "");
        EXPECT_EQ(ev.entries.size(), 5u);
        c.RemoteFile = "/pub/data.bin";
        ASSERT_EQ(Act(c, ickftpDownload), "");
        EXPECT_TRUE(ev.body == site.binary);
    }
    std::string control = "CONNECT 127.0.0.1:" + std::to_string(srv.Port()) + " ";
    for (TestProxy* p : {&open, &guarded}) {
        auto lines = p->RequestLines();
        EXPECT_TRUE(Has(lines, control));
        // The data connections went through the proxy as well.
        EXPECT_GE(std::count_if(lines.begin(), lines.end(),
                                [&](const std::string& l) { return l.rfind("CONNECT ", 0) == 0 && l.rfind(control, 0) != 0; }),
                  2);
    }
    EXPECT_FALSE(Has(srv.Commands(), "EPRT"));
    EXPECT_FALSE(Has(srv.Commands(), "PORT"));
}

TEST(TickFTP, ArgumentsWithLineBreaksOrNulAreRefusedBeforeAnythingIsSent) {
    Site site;
    TestFtpServer srv(site.root.path(), kUser, kPassword);
    std::string TickFTP::*fields[] = {&TickFTP::User,       &TickFTP::Password,   &TickFTP::RemotePath,
                                      &TickFTP::RemoteFile, &TickFTP::RemoteHost, &TickFTP::ProxyServer,
                                      &TickFTP::ProxyUser,  &TickFTP::ProxyPassword};
    for (auto field : fields) {
        for (std::string bad : {std::string("x\r\nDELE a b.htm"), std::string("x\nQUIT"), std::string("x\0y", 3)}) {
            TickFTP c;
            Connect(c, srv);
            c.RemoteFile = "data.bin";
            c.*field += bad;
            for (TickFTPAction a : {ickftpLogon, ickftpDownload, ickftpListDirectoryLong})
                EXPECT_EQ(Code(Act(c, a)), "[43]");
        }
    }
    EXPECT_TRUE(srv.Commands().empty());
    EXPECT_TRUE(std::filesystem::exists(site.root.file("site/a b.htm")));
}

TEST(TickFTP, TimeOutEndsAStalledServerAndALongTransfer) {
    SilentServer silent;
    TickFTP c;
    c.RemoteHost = "127.0.0.1";
    c.RemotePort = silent.Port();
    c.User = kUser;
    c.Password = kPassword;
    c.Timeout = 1;
    auto start = Clock::now();
    std::string err = Act(c, ickftpLogon);
    EXPECT_EQ(err, "[28] Error Timed out after 1 seconds");
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(3));

    // The server sends steadily, but the whole download takes longer than the time-out.
    Site site;
    TestFtpOptions opt;
    opt.throttleBytesPerSec = 256 * 1024;
    TestFtpServer srv(site.root.path(), kUser, kPassword, opt);
    TempDir out;
    Connect(c, srv);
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
        c.Timeout = 0;   // no limit: only the idle ends it
        c.RemoteFile = "/pub/big.bin";
        if (toFile) c.LocalFile = out.file("big.bin");
        std::atomic<bool> done{false};
        Clock::time_point idleAt{};
        std::thread stopper([&] {
            for (int i = 0; i < 1000 && !ev.transferring && !done; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            EXPECT_EQ(c.Action(), ickftpDownload);
            idleAt = Clock::now();
            c.SetAction(ickftpIdle);
        });
        std::string err = Act(c, ickftpDownload);
        auto endAt = Clock::now();
        done = true;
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

TEST(TickFTP, EndlessListingsAndFilesEndAtTheirCaps) {
    Site site;
    TestFtpServer srv(site.root.path(), kUser, kPassword);
    TempDir out;
    TickFTP c;
    Events ev;
    ev.Attach(c);
    Connect(c, srv);
    c.MaxListingBytes = 256 * 1024;
    c.RemotePath = "/endless/";
    std::string err = Act(c, ickftpListDirectoryLong);
    EXPECT_EQ(err, "[63] Error Listing larger than 262144 bytes");
    // The entries before the cap were reported; a line arrives as 56 bytes (its CR LF as LF).
    EXPECT_GT(ev.entries.size(), 3000u);
    EXPECT_LE(ev.entries.size(), 262144u / 56);

    c.MaxMemoryBytes = 1 << 20;
    c.RemotePath = "";
    c.RemoteFile = "endless.bin";
    err = Act(c, ickftpDownload);
    EXPECT_EQ(err, "[63] Error File larger than 1048576 bytes");
    EXPECT_LE(ev.body.size(), 1u << 20);

    c.MaxFileBytes = 1 << 20;
    c.LocalFile = out.file("endless.bin");
    EXPECT_EQ(Code(Act(c, ickftpDownload)), "[63]");
    EXPECT_TRUE(FilesIn(out.path()).empty());

    // A file that the server says is larger than the cap is refused before it is sent.
    c.MaxFileBytes = 1000;
    c.RemoteFile = "/pub/data.bin";
    EXPECT_EQ(Code(Act(c, ickftpDownload)), "[63]");
    EXPECT_TRUE(FilesIn(out.path()).empty());
}

TEST(TickFTP, AHandlerThatThrowsEndsTheActionAndTheClientWorksOn) {
    Site site;
    TestFtpServer srv(site.root.path(), kUser, kPassword);
    TickFTP c;
    Connect(c, srv);
    c.RemotePath = "/site/";
    int seen = 0;
    c.OnDirList = [&](const std::string&, bool, int64_t, const std::string&, const std::string&) {
        ++seen;
        // Another action from inside a handler is refused.
        EXPECT_EQ(Code(Act(c, ickftpDownload)), "[81]");
        throw std::runtime_error("handler failed");
    };
    EXPECT_THROW(c.SetAction(ickftpListDirectoryLong), std::runtime_error);
    EXPECT_EQ(seen, 1);
    EXPECT_EQ(c.Action(), ickftpIdle);
    c.OnDirList = nullptr;
    EXPECT_EQ(Act(c, ickftpListDirectoryLong), "");
}
