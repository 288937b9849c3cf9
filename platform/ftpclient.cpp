#include "platform/ftpclient.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/curlsetup.h"

namespace plat {

namespace {

// Lines of a listing longer than this are no entries; their bytes are dropped as they come.
constexpr size_t kMaxListLine = 8192;

// A limit that stands for "none" where libcurl reads 0 as its own default.
constexpr long kYearSeconds = 365L * 24 * 3600;

bool UrlSafe(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~' || c == '/';
}

std::string EncodePath(std::string_view path) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (char c : path) {
        auto u = static_cast<unsigned char>(c);
        if (UrlSafe(u)) {
            out += c;
        } else {
            out += '%';
            out += hex[u >> 4];
            out += hex[u & 15];
        }
    }
    return out;
}

// file under folder; a file that starts with "/" stands for itself.
std::string JoinPath(const std::string& folder, std::string_view file) {
    if (!file.empty() && file.front() == '/') return std::string(file);
    std::string out = folder;
    if (!out.empty() && out.back() != '/' && !file.empty()) out += '/';
    out += file;
    return out;
}

// Drops the "." segments ("./*" lists the folder itself) and doubled slashes after the first.
std::string CleanPath(std::string_view path) {
    std::string out;
    if (!path.empty() && path.front() == '/') out = "/";
    size_t i = 0;
    while (i < path.size()) {
        size_t slash = path.find('/', i);
        std::string_view seg = path.substr(i, slash == std::string_view::npos ? std::string_view::npos : slash - i);
        if (!seg.empty() && seg != ".") {
            out.append(seg);
            out += '/';
        }
        if (slash == std::string_view::npos) break;
        i = slash + 1;
    }
    return out;
}

bool ValidHost(const std::string& host) {
    if (host.empty()) return false;
    for (char c : host) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                  c == '.' || c == '_' || c == ':' || c == '[' || c == ']';
        if (!ok) return false;
    }
    return true;
}

// A unique temp name beside the target, so a half-written download never takes its name.
int CreateTemp(const std::string& target, std::string& path) {
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        path = target + "." + std::to_string(::getpid()) + "-" + std::to_string(counter++) + ".part";
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

}  // namespace

struct TickFTP::Transfer {
    TickFTPAction action = ickftpIdle;
    std::string url;
    std::string mask;             // listing: the entries to report
    TFtpListDate today;
    std::string line;             // listing: the line being read
    bool overlong = false;
    bool started = false;
    int64_t received = 0;         // bytes from the data connection (text: CR LF read as LF)
    int64_t cap = 0;
    int fd = -1;
    std::string tempPath;
    std::exception_ptr error;
};

TickFTP::TickFTP() { NetworkGlobalInit(); }

TickFTP::~TickFTP() { Logoff(); }

void TickFTP::SetAction(TickFTPAction action) {
    if (action == ickftpIdle) {
        // From another thread or a handler while an action runs: the progress callback ends it.
        abort_.store(running_.load());
        return;
    }
    if (running_.load()) throw EickHTTPError(CURLE_AGAIN, "An FTP action is already in progress");
    try {
        Perform(action);
    } catch (const EickHTTPError& e) {
        if (OnError) OnError(e.Code(), e.what());
        throw;
    }
}

void TickFTP::CheckArguments() const {
    // Each of these ends up in a command line of the control connection.
    const std::pair<const char*, const std::string*> args[] = {
        {"RemoteHost", &RemoteHost}, {"User", &User},           {"Password", &Password},
        {"RemotePath", &RemotePath}, {"RemoteFile", &RemoteFile}, {"ProxyServer", &ProxyServer},
        {"ProxyUser", &ProxyUser},   {"ProxyPassword", &ProxyPassword}};
    for (const auto& a : args)
        if (a.second->find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos)
            throw EickHTTPError(CURLE_BAD_FUNCTION_ARGUMENT, std::string("Line break or NUL in ") + a.first);
    if (!ValidHost(RemoteHost)) throw EickHTTPError(CURLE_URL_MALFORMAT, "Invalid host name: " + RemoteHost);
    if (RemotePort < 1 || RemotePort > 65535)
        throw EickHTTPError(CURLE_URL_MALFORMAT, "Invalid port: " + std::to_string(RemotePort));
}

void TickFTP::Logoff() {
    if (!curl_) return;
    // Sends QUIT on an open connection; its answer is awaited as long as the last action's
    // Timeout allowed (libcurl's two minutes when that was 0).
    curl_easy_cleanup(static_cast<CURL*>(curl_));
    curl_ = nullptr;
}

void TickFTP::Perform(TickFTPAction action) {
    if (action == ickftpLogoff) {
        Logoff();
        return;
    }
    if (action != ickftpLogon && action != ickftpDownload && action != ickftpListDirectoryLong) return;
    CheckArguments();

    Transfer t;
    t.action = action;
    std::string host = RemoteHost.find(':') != std::string::npos && RemoteHost.front() != '['
                           ? "[" + RemoteHost + "]"
                           : RemoteHost;
    std::string path;
    if (action == ickftpDownload) {
        path = CleanPath(JoinPath(RemotePath, RemoteFile));
        if (RemoteFile.empty() || RemoteFile.back() == '/' || path.empty() || path == "/")
            throw EickHTTPError(CURLE_URL_MALFORMAT, "No remote file: " + RemoteFile);
        path.pop_back();   // the file's own trailing "/" from CleanPath
        t.cap = LocalFile.empty() ? MaxMemoryBytes : MaxFileBytes;
    } else if (action == ickftpListDirectoryLong) {
        std::string_view file = RemoteFile;
        size_t slash = file.rfind('/');
        t.mask = std::string(slash == std::string_view::npos ? file : file.substr(slash + 1));
        if (t.mask.empty()) t.mask = "*";
        path = CleanPath(JoinPath(RemotePath, slash == std::string_view::npos ? "" : file.substr(0, slash + 1)));
        t.today = FtpListToday();
        t.cap = MaxListingBytes;
    }
    t.url = "ftp://" + host + ":" + std::to_string(RemotePort) + "/" + EncodePath(path);

    if (!curl_) {
        curl_ = curl_easy_init();
        if (!curl_) throw EickHTTPError(CURLE_OUT_OF_MEMORY, "Cannot create the FTP client");
    }
    if (action == ickftpDownload && !LocalFile.empty()) {
        t.fd = CreateTemp(LocalFile, t.tempPath);
        if (t.fd < 0)
            throw EickHTTPError(CURLE_WRITE_ERROR, "Cannot create the file " + LocalFile + ": " + std::strerror(errno));
    }

    abort_.store(false);
    current_ = action;
    running_.store(true);
    transfer_ = &t;
    try {
        Run(t);
    } catch (...) {
        if (t.fd >= 0) {
            ::close(t.fd);
            ::unlink(t.tempPath.c_str());
        }
        transfer_ = nullptr;
        running_.store(false);
        abort_.store(false);
        throw;
    }
    transfer_ = nullptr;
    running_.store(false);
    abort_.store(false);
}

void TickFTP::Run(Transfer& t) {
    CURL* h = static_cast<CURL*>(curl_);
    errbuf_[0] = 0;
    bool proxy = !ProxyServer.empty();
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errbuf_);
    curl_easy_setopt(h, CURLOPT_URL, t.url.c_str());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "ftp");
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_USERNAME, User.empty() ? nullptr : User.c_str());
    curl_easy_setopt(h, CURLOPT_PASSWORD, User.empty() ? nullptr : Password.c_str());
    curl_easy_setopt(h, CURLOPT_NOBODY, t.action == ickftpLogon ? 1L : 0L);
    curl_easy_setopt(h, CURLOPT_TRANSFERTEXT, TransferMode == ickftpAscii ? 1L : 0L);
    curl_easy_setopt(h, CURLOPT_FTP_SKIP_PASV_IP, 1L);
    curl_easy_setopt(h, CURLOPT_FTPPORT, Passive || proxy ? nullptr : "-");
    curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(t.action == ickftpDownload ? t.cap : 0));
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &TickFTP::WriteCb);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &TickFTP::ProgressCb);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, this);

    // Timeout bounds the whole action and every wait in it; 0 means none (libcurl reads 0 as
    // its own default for the waits, so "none" is a year there).
    long wait = Timeout > 0 ? static_cast<long>(Timeout) : kYearSeconds;
    curl_easy_setopt(h, CURLOPT_TIMEOUT, Timeout > 0 ? static_cast<long>(Timeout) : 0L);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, wait);
    curl_easy_setopt(h, CURLOPT_SERVER_RESPONSE_TIMEOUT, wait);
    curl_easy_setopt(h, CURLOPT_ACCEPTTIMEOUT_MS, wait * 1000);

    SetCurlProxy(h, ProxyServer, ProxyUser, ProxyPassword);
    curl_easy_setopt(h, CURLOPT_HTTPPROXYTUNNEL, proxy ? 1L : 0L);

    CURLcode rc = curl_easy_perform(h);
    if (t.error) std::rethrow_exception(t.error);
    if (rc == CURLE_ABORTED_BY_CALLBACK) throw EickHTTPError(rc, "Transfer interrupted");
    if (rc == CURLE_OPERATION_TIMEDOUT)
        throw EickHTTPError(rc, "Timed out after " + std::to_string(Timeout) + " seconds");
    // The server announced a larger file; libcurl's error buffer may still hold an earlier,
    // unrelated note then.
    if (rc == CURLE_FILESIZE_EXCEEDED) throw EickHTTPError(rc, "File larger than " + std::to_string(t.cap) + " bytes");
    if (rc != CURLE_OK) throw EickHTTPError(rc, errbuf_[0] ? errbuf_ : curl_easy_strerror(rc));
    if (t.action == ickftpLogon) return;

    // Complete: the last line of a listing may lack its line break.
    if (!t.line.empty() && !t.overlong) ListLine(t, t.line);
    Started(t);
    if (t.fd >= 0) {
        int fd = t.fd;
        t.fd = -1;
        if (::close(fd) != 0 || std::rename(t.tempPath.c_str(), LocalFile.c_str()) != 0) {
            std::string why = std::strerror(errno);
            ::unlink(t.tempPath.c_str());
            throw EickHTTPError(CURLE_WRITE_ERROR, "Cannot write the file " + LocalFile + ": " + why);
        }
    }
    if (OnEndTransfer) OnEndTransfer();
}

void TickFTP::Started(Transfer& t) {
    if (t.started) return;
    t.started = true;
    if (OnStartTransfer) OnStartTransfer();
}

void TickFTP::Deliver(Transfer& t, std::string_view piece) {
    if (t.fd >= 0) {
        while (!piece.empty()) {
            ssize_t n = ::write(t.fd, piece.data(), piece.size());
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0)
                throw EickHTTPError(CURLE_WRITE_ERROR, "Cannot write the file " + LocalFile + ": " + std::strerror(errno));
            piece.remove_prefix(static_cast<size_t>(n));
        }
        if (OnTransfer) OnTransfer(t.received, std::string_view());
    } else if (OnTransfer) {
        OnTransfer(t.received, piece);
    }
}

void TickFTP::ListLine(Transfer& t, std::string_view line) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    TFtpListEntry e;
    if (!ParseFtpListLine(line, t.today, e) || !FtpMaskMatches(t.mask, e.Name)) return;
    if (OnDirList) OnDirList(e.Name, e.IsDir, e.Size, e.DateText(), e.TimeText());
}

size_t TickFTP::WriteCb(char* data, size_t size, size_t n, void* self) {
    auto* c = static_cast<TickFTP*>(self);
    Transfer& t = *c->transfer_;
    size_t len = size * n;
    try {
        c->Started(t);
        t.received += static_cast<int64_t>(len);
        if (t.received > t.cap) {
            throw EickHTTPError(CURLE_FILESIZE_EXCEEDED, std::string(t.action == ickftpListDirectoryLong ? "Listing" : "File") +
                                                             " larger than " + std::to_string(t.cap) + " bytes");
        }
        std::string_view in(data, len);
        if (t.action == ickftpListDirectoryLong) {
            while (!in.empty()) {
                size_t nl = in.find('\n');
                std::string_view part = in.substr(0, nl);
                if (!t.overlong && t.line.size() + part.size() > kMaxListLine) {
                    t.overlong = true;
                    t.line.clear();
                }
                if (!t.overlong) t.line.append(part);
                if (nl == std::string_view::npos) break;
                if (!t.overlong) c->ListLine(t, t.line);
                t.line.clear();
                t.overlong = false;
                in.remove_prefix(nl + 1);
            }
        } else {
            c->Deliver(t, in);
        }
    } catch (...) {
        t.error = std::current_exception();
        return 0;
    }
    return len;
}

int TickFTP::ProgressCb(void* self, int64_t, int64_t, int64_t, int64_t) {
    return static_cast<TickFTP*>(self)->abort_.load() ? 1 : 0;
}

}  // namespace plat
