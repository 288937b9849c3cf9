// FTP client of the orphan analysis and the update tool, on libcurl: one easy handle per
// client object, used from one thread at a time. Every action runs while the caller waits and
// fires its events on the calling thread; a failure throws EickHTTPError with the text
// "[code] Error " + message (after OnError). An exception thrown by a handler ends the action
// and comes out of SetAction.
//
// The control connection stays open from Logon (or the first action that needed it) to Logoff.
// Listings are parsed here from the raw LIST text (platform/ftplisting.h). Data connections
// go to the control connection's peer, whatever address a PASV reply names; through a proxy
// (an HTTP CONNECT tunnel) they are always passive, since the server cannot reach back.
//
// Nothing a server sends can fill memory or disk: a listing ends with an error after
// MaxListingBytes, a download to memory after MaxMemoryBytes, one to a file after
// MaxFileBytes; Timeout bounds each whole action as well as each wait for the server.
#pragma once
#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <string_view>

#include "platform/ftplisting.h"
#include "platform/httpclient.h"

namespace plat {

enum TickFTPAction {
    ickftpIdle,
    ickftpLogon,
    ickftpLogoff,
    ickftpDownload,
    ickftpListDirectoryLong,
};

enum TickFTPTransferMode {
    ickftpBinary,   // the bytes as the server holds them
    ickftpAscii,    // text: the server's CR LF line ends arrive as LF
};

constexpr int64_t kFtpMaxListingBytes = 32LL << 20;
constexpr int64_t kFtpMaxMemoryBytes = 32LL << 20;
constexpr int64_t kFtpMaxFileBytes = 4LL << 30;

class TickFTP {
public:
    TickFTP();
    ~TickFTP();
    TickFTP(const TickFTP&) = delete;
    TickFTP& operator=(const TickFTP&) = delete;

    // Logon connects and logs in; Download and ListDirectoryLong connect by themselves when
    // needed; Logoff sends QUIT and closes the connection (nothing happens when none is open).
    // Idle from another thread (or from an event handler) makes a running action fail within
    // about a second with "[42] Error ..."; Idle while nothing runs does nothing.
    void SetAction(TickFTPAction action);
    TickFTPAction Action() const { return running_.load() ? current_.load() : ickftpIdle; }

    std::string RemoteHost;
    int RemotePort = 21;
    std::string User, Password;        // an empty User logs on anonymously
    // The folder: "/www/" from the server's root, "www/" or "" from the account's start folder.
    std::string RemotePath;
    // Download: a file name in RemotePath, or a whole path when it starts with "/".
    // ListDirectoryLong: a mask ("*", "./*", "setup.exe", "docs/*.htm") of the entries of
    // RemotePath to report; "" reports every entry.
    std::string RemoteFile;
    // Non-empty: a download goes to this file (through a temp file beside it, renamed when the
    // download is complete; a failed download leaves an existing file as it was). Empty: the
    // content arrives through OnTransfer.
    std::string LocalFile;
    bool Passive = false;
    TickFTPTransferMode TransferMode = ickftpBinary;
    int Timeout = 60;                  // seconds; 0 = no limit
    std::string ProxyServer;           // "host:port" of an HTTP proxy; empty = direct
    std::string ProxyUser, ProxyPassword;
    int64_t MaxListingBytes = kFtpMaxListingBytes;
    int64_t MaxMemoryBytes = kFtpMaxMemoryBytes;
    int64_t MaxFileBytes = kFtpMaxFileBytes;

    // Events, fired on the calling thread inside SetAction. A download and a listing fire
    // OnStartTransfer, then OnTransfer per piece (with the bytes so far; text is the piece for
    // a download to memory and empty otherwise) or OnDirList per entry, and OnEndTransfer when
    // they complete. OnError comes just before a failure is thrown.
    std::function<void()> OnStartTransfer;
    std::function<void(int64_t bytesTransferred, std::string_view text)> OnTransfer;
    std::function<void()> OnEndTransfer;
    // fileDate "dd/mm/yyyy", fileTime "hh:mm:ss"; a symlink is reported as a file.
    std::function<void(const std::string& fileName, bool isDir, int64_t fileSize, const std::string& fileDate,
                       const std::string& fileTime)>
        OnDirList;
    std::function<void(int code, const std::string& description)> OnError;

private:
    struct Transfer;
    void Perform(TickFTPAction action);
    void Run(Transfer& t);
    void Logoff();
    void CheckArguments() const;
    void Started(Transfer& t);
    void Deliver(Transfer& t, std::string_view piece);
    void ListLine(Transfer& t, std::string_view line);
    static size_t WriteCb(char* data, size_t size, size_t n, void* self);
    static int ProgressCb(void* self, int64_t, int64_t, int64_t, int64_t);

    void* curl_ = nullptr;   // made on first use
    std::atomic<bool> running_{false};
    std::atomic<bool> abort_{false};
    std::atomic<TickFTPAction> current_{ickftpIdle};
    char errbuf_[256];       // CURL_ERROR_SIZE
    Transfer* transfer_ = nullptr;
};

}  // namespace plat
