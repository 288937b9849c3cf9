#include "updater/updatesteps.h"

#include "platform/errors.h"
#include "platform/registry.h"
#include "platform/startprogram.h"
#include "platform/stringlist.h"
#include "platform/strings.h"
#include "platform/thread.h"

#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace rivmend {

using plat::TMsgDlgButtons;
using plat::TMsgDlgType;
using plat::TModalResult;
using Row = ProductEntry;

namespace {

constexpr const char* kSha256Prefix = "sha256:";

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::vector<std::string_view> VersionParts(std::string_view text) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    for (;;) {
        size_t dot = text.find('.', start);
        parts.push_back(text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
        if (dot == std::string_view::npos) return parts;
        start = dot + 1;
    }
}

// Two runs of digits as numbers of any length: leading zeros dropped, then longer is greater.
int CompareNumbers(std::string_view a, std::string_view b) {
    while (!a.empty() && a.front() == '0') a.remove_prefix(1);
    while (!b.empty() && b.front() == '0') b.remove_prefix(1);
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    int c = a.compare(b);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

bool IsHex64(std::string_view s) {
    if (s.size() != 64) return false;
    for (char c : s)
        if (!IsDigit(c) && !(c >= 'a' && c <= 'f') && !(c >= 'A' && c <= 'F')) return false;
    return true;
}

std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// "host", "host:port" or "[v6]:port".
void SplitHostPort(const std::string& hostPort, std::string& host, int& port) {
    host = hostPort;
    port = 21;
    std::string portText;
    if (!hostPort.empty() && hostPort.front() == '[') {
        size_t close = hostPort.find(']');
        if (close == std::string::npos) return;
        host = hostPort.substr(1, close - 1);
        if (close + 1 < hostPort.size() && hostPort[close + 1] == ':') portText = hostPort.substr(close + 2);
        else if (close + 1 < hostPort.size()) host = hostPort;  // left for the client to refuse
    } else if (size_t colon = hostPort.find(':');
               colon != std::string::npos && hostPort.find(':', colon + 1) == std::string::npos) {
        host = hostPort.substr(0, colon);
        portText = hostPort.substr(colon + 1);
    }
    if (portText.empty()) return;
    port = 0;  // refused by the client unless all digits in range
    if (portText.size() > 5) return;
    for (char c : portText)
        if (!IsDigit(c)) return;
    port = std::stoi(portText);
}

bool Executable(const std::string& path) { return plat::FileExists(path) && ::access(path.c_str(), X_OK) == 0; }

}  // namespace

bool ValidVersion(std::string_view text) {
    bool digit = false;
    for (char c : text) {
        if (IsDigit(c)) digit = true;
        else if (c != '.') return false;
    }
    return digit;
}

int CompareVersions(std::string_view a, std::string_view b) {
    std::vector<std::string_view> pa = VersionParts(a), pb = VersionParts(b);
    for (size_t i = 0; i < pa.size() || i < pb.size(); ++i) {
        int c = CompareNumbers(i < pa.size() ? pa[i] : std::string_view(), i < pb.size() ? pb[i] : std::string_view());
        if (c != 0) return c;
    }
    return 0;
}

bool BareFileName(std::string_view name) {
    if (name.empty() || name.find("..") != std::string_view::npos) return false;
    for (char c : name) {
        auto u = static_cast<unsigned char>(c);
        if (c == '/' || c == '\\' || u < 32 || u == 127) return false;
    }
    return true;
}

bool ValidProductCode(std::string_view code) {
    // {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}
    if (code.size() == 38 && code.front() == '{' && code.back() == '}') {
        bool ok = true;
        for (size_t i = 1; i < 37 && ok; ++i) {
            char c = code[i];
            bool dash = i == 9 || i == 14 || i == 19 || i == 24;
            ok = dash ? c == '-' : (IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'));
        }
        if (ok) return true;
    }
    if (code.size() < 2 || code.size() > 128) return false;
    for (size_t i = 0; i < code.size(); ++i) {
        char c = code[i];
        bool alnum = IsDigit(c) || (c >= 'a' && c <= 'z');
        if (i == 0 ? !alnum : !(alnum || c == '+' || c == '-' || c == '.')) return false;
    }
    return true;
}

std::string FileSha256(const std::string& path) {
    if (sodium_init() < 0) return "";
    std::ifstream in(path, std::ios::binary);
    if (!in) return "";
    crypto_hash_sha256_state st;
    crypto_hash_sha256_init(&st);
    std::vector<char> buf(1 << 16);
    while (in) {
        in.read(buf.data(), static_cast<std::streamsize>(buf.size()));
        std::streamsize n = in.gcount();
        if (n > 0)
            crypto_hash_sha256_update(&st, reinterpret_cast<const unsigned char*>(buf.data()),
                                      static_cast<unsigned long long>(n));
    }
    if (in.bad()) return "";
    unsigned char out[crypto_hash_sha256_BYTES];
    crypto_hash_sha256_final(&st, out);
    static const char hex[] = "0123456789abcdef";
    std::string text;
    for (unsigned char c : out) {
        text += hex[c >> 4];
        text += hex[c & 15];
    }
    return text;
}

TFtpUpdateSteps::TFtpUpdateSteps() = default;

void TFtpUpdateSteps::getupdateFTPError(TForm1& w, const std::string& description) {
    w.Display.Title = kWizardTitle;
    w.Display.BusyCursor = false;
    HideProgBar(w);
    // A silent check shows no boxes (the list page names what failed), and the failure of an
    // action the user stopped is the stop itself.
    if (!w.SilentMode && !w.StopRequested) w.prompts().Error("An error has occurred. " + description);
    w.EnableAllButtons();
}

bool TFtpUpdateSteps::Perform(TForm1& w, plat::TickFTP& ftp, plat::TickFTPAction action, bool download) {
    struct Shared {
        std::mutex m;
        std::condition_variable cv;
        bool done = false, started = false;
        int64_t bytes = -1, listed = -1;
        std::string error;
    } sh;
    ftp.OnStartTransfer = [&] {
        std::lock_guard<std::mutex> l(sh.m);
        sh.started = true;
    };
    ftp.OnTransfer = [&](int64_t n, std::string_view) {
        std::lock_guard<std::mutex> l(sh.m);
        sh.started = true;
        sh.bytes = n;
    };
    const std::string wanted = ftp.RemoteFile;
    ftp.OnDirList = [&](const std::string& name, bool isDir, int64_t size, const std::string&, const std::string&) {
        if (isDir || name != wanted) return;
        std::lock_guard<std::mutex> l(sh.m);
        sh.listed = size;
    };
    ftp.OnError = [&](int, const std::string& description) {
        std::lock_guard<std::mutex> l(sh.m);
        sh.error = description;
    };
    ftp.OnEndTransfer = nullptr;

    std::exception_ptr failure;
    std::thread worker([&] {
        try {
            ftp.SetAction(action);
        } catch (...) {
            failure = std::current_exception();
        }
        std::lock_guard<std::mutex> l(sh.m);
        sh.done = true;
        sh.cv.notify_all();
    });
    bool startShown = false;
    int64_t shownBytes = -1;
    for (;;) {
        bool done, started;
        int64_t bytes;
        {
            std::unique_lock<std::mutex> l(sh.m);
            sh.cv.wait_for(l, std::chrono::milliseconds(20), [&] { return sh.done; });
            done = sh.done;
            started = sh.started;
            bytes = sh.bytes;
        }
        if (started && !startShown) {
            startShown = true;
            w.Display.BusyCursor = true;
            if (download) w.Display.Title = "Getting Update, Please wait";
        }
        bool moved = download && bytes >= 0 && bytes != shownBytes;
        if (moved) {
            shownBytes = bytes;
            ShowProgress(w, bytes);
        }
        if (done) {
            if (moved && !w.StopRequested) w.ProcessMessages();  // the window shows the last piece too
            break;
        }
        // Stop (also pressed while messages are processed) ends the action; an action that has
        // not quite begun is put to idle again on the next round.
        if (!w.StopRequested) w.ProcessMessages();
        if (w.StopRequested) ftp.SetAction(plat::ickftpIdle);
    }
    worker.join();
    ftp.OnStartTransfer = nullptr;
    ftp.OnTransfer = nullptr;
    ftp.OnDirList = nullptr;
    ftp.OnError = nullptr;

    if (failure) {
        getupdateFTPError(w, sh.error.empty() ? plat::ExceptionText(failure) : sh.error);
        return false;
    }
    if (action == plat::ickftpListDirectoryLong) listedSize_ = sh.listed;
    if (action == plat::ickftpDownload || action == plat::ickftpListDirectoryLong) {
        // The end of a transfer.
        w.Display.BusyCursor = false;
        if (download) {
            w.Display.Title = kWizardTitle;
            w.Display.RzProgressBar1.PartsComplete = w.Display.RzProgressBar1.TotalParts = 0;
            w.Display.bytesnum.Caption.clear();
            w.Display.totalnum.Caption.clear();
        }
    }
    return true;
}

void TFtpUpdateSteps::SetUp(TForm1& w, plat::TickFTP& ftp, const ProductEntry& row) {
    const TProxyValues& proxy = w.Proxy();
    ftp.ProxyServer = proxy.pxa;
    ftp.ProxyUser = proxy.pxu;
    ftp.ProxyPassword = proxy.pxp;
    TUpdateServer server = w.Server();
    ftp.User = server.User;
    ftp.Password = server.Password;
    SplitHostPort(server.Host, ftp.RemoteHost, ftp.RemotePort);
    ftp.RemotePath = "tidewall/" + row[Row::siFolder] + "/";
    ftp.Passive = proxy.Passive;
}

// ---- The version check ----

void TFtpUpdateSteps::BtnAcceptClick(TForm1& w) {
    w.DisableAllButtons();
    w.Display.BusyCursor = true;
    if (w.produpd.empty()) {
        w.Display.BusyCursor = false;
        if (!w.SilentMode) w.prompts().Warning("There are no products to check.");
        return;
    }
    for (size_t i = 0; i < w.produpd.size(); ++i) {
        w.Display.BusyCursor = true;
        if (w.StopRequested) {
            w.Display.BusyCursor = false;
            return;
        }
        ProductEntry& row = w.produpd[i];
        w.Display.Labelchecking.Caption = "Checking for update for " + row.Caption + ".";
        if (!row.Checked) continue;
        if (!CheckOne(w, row)) w.NoteUncheckedProduct(row.Caption);
    }
    w.EnableAllButtons();
    w.Display.BusyCursor = false;
}

// Checks one product; false when it could not be checked.
bool TFtpUpdateSteps::CheckOne(TForm1& w, ProductEntry& row) {
    const std::string& name = row.Caption;
    auto fail = [&](const std::string& text) {
        w.Display.BusyCursor = false;
        if (!w.SilentMode) w.prompts().Error(text);
        return false;
    };
    plat::TickFTP& ftp = getverFTP;
    SetUp(w, ftp, row);
    const std::string local = w.options().appFolder + "wversion.txt";
    ftp.LocalFile = local;
    ftp.RemoteFile = row[Row::siVersionFile];
    ftp.Timeout = CheckTimeout;
    if (ftp.RemoteFile.empty()) return true;
    // A transfer that fails must never leave another product's copy to be read.
    std::remove(local.c_str());

    const std::string attach = "Unable to attach to update server for " + name;
    if (!Perform(w, ftp, plat::ickftpLogon, false)) return fail(attach);
    ftp.TransferMode = plat::ickftpAscii;
    ftp.RemotePath = "tidewall/" + row[Row::siFolder] + "/";
    bool got = Perform(w, ftp, plat::ickftpDownload, false);
    w.ProcessMessages();
    if (!got || w.StopRequested) {
        ftp.SetAction(plat::ickftpIdle);
        Perform(w, ftp, plat::ickftpLogoff, false);
        if (w.StopRequested) {
            if (!w.SilentMode)
                w.prompts().MessageDlg("Stopping download of " + name, TMsgDlgType::mtConfirmation, TMsgDlgButtons::mbOK);
            return true;
        }
        return fail("Unable to get update information for " + name);
    }
    ftp.SetAction(plat::ickftpIdle);
    if (!Perform(w, ftp, plat::ickftpLogoff, false)) return fail(attach);

    if (!plat::FileExists(local)) return fail("Unable to get update file for " + name);
    plat::TStringList lines;
    try {
        lines.LoadFromFile(local);
    } catch (const std::exception&) {
        return fail("Unable to get update file for " + name);
    }
    // Line 1 the version, line 2 the installer's bare name, an optional "sha256:<hex>" line 3.
    bool valid = lines.Count() >= 2 && !lines[0].empty() && lines[0] != "html" && BareFileName(lines[1]);
    std::string sha;
    if (valid && lines.Count() >= 3 && plat::StartsText(kSha256Prefix, lines[2])) {
        sha = lines[2].substr(std::strlen(kSha256Prefix));
        valid = IsHex64(sha);
    }
    if (!valid) return fail("Update File does not contains the correct information");
    row[Row::siServerVersion] = lines[0];
    row[Row::siInstaller] = lines[1];
    row.Sha256 = Lower(sha);

    // An installed version that is no number counts as 0: the product is still checked.
    bool checked = true;
    std::string installed = row[Row::siInstalled] == kNotInstalled ? "0" : row[Row::siInstalled];
    if (!ValidVersion(installed)) {
        installed = "0";
        fail("Existing Version Exception");
    }
    std::string server = row[Row::siServerVersion];
    if (!ValidVersion(server)) {
        server = "0";
        checked = fail("Server Version Exception");
    }
    if (CompareVersions(server, installed) > 0) row[Row::siUpdateMark] = kUpdateMark;
    return checked;
}

// ---- The download ----

void TFtpUpdateSteps::ShowProgBar(TForm1& w) {
    w.Display.RzProgressBar1.Visible = true;
    w.Display.bytesnum.Visible = w.Display.totalnum.Visible = true;
}

void TFtpUpdateSteps::HideProgBar(TForm1& w) {
    TWizardDisplay& d = w.Display;
    d.RzProgressBar1 = TProgressState{};
    d.bytesnum = TControlState{false, true, "", ""};
    d.totalnum = TControlState{false, true, "", ""};
    listedSize_ = -1;
}

void TFtpUpdateSteps::ShowProgress(TForm1& w, int64_t bytes) {
    TWizardDisplay& d = w.Display;
    int64_t listed = listedSize_ > 0 ? listedSize_ : 0;
    d.BusyCursor = true;
    ShowProgBar(w);
    d.RzProgressBar1.PartsComplete = bytes / 1024;
    d.RzProgressBar1.TotalParts = listed / 1024;
    d.totalnum.Caption = std::to_string(listed / 1024) + " KB Total";
    d.bytesnum.Caption = std::to_string(bytes / 1024) + " KB Downloaded";
}

void TFtpUpdateSteps::BtnExecuteClick(TForm1& w) {
    w.DisableAllButtons();
    w.ReadProxy();
    if (w.produpd.empty()) {
        w.prompts().Warning("You have no product(s) installed.");
        return;
    }
    if (std::none_of(w.produpd.begin(), w.produpd.end(), [](const ProductEntry& r) { return r.Checked; })) {
        w.prompts().Warning(
            "You need to first select a program by clicking in the checkbox to the left of the product name.");
        w.EnableAllButtons();
        return;
    }
    const std::string folder = w.options().appFolder + "rivmend/";
    for (size_t i = 0; i < w.produpd.size(); ++i) {
        if (!w.produpd[i].Checked) continue;
        if (w.StopRequested) {
            w.Display.BusyCursor = false;
            return;
        }
        if (!DownloadOne(w, w.produpd[i], folder)) return;
    }
    w.EnableAllButtons();
    HideProgBar(w);
    w.Display.BusyCursor = false;
    w.Display.Title = kWizardTitle;
    w.Display.LabelUpdates.Visible = false;
}

bool TFtpUpdateSteps::DownloadOne(TForm1& w, ProductEntry& row, const std::string& folder) {
    const std::string& name = row.Caption;
    plat::TickFTP& ftp = getupdateFTP;
    SetUp(w, ftp, row);
    try {
        plat::TRegistry reg;
        if (!reg.OpenKey(std::string(kUpdaterKey) + "\\" + name, true)) throw plat::ERegistryError("");
        reg.WriteString("fn", row[Row::siInstaller]);
        reg.WriteString("version2", row[Row::siServerVersion]);
        reg.CloseKey();
    } catch (const std::exception&) {
        w.prompts().Warning("Could not open registry key");
    }
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (!plat::DirectoryExists(folder))
        throw std::runtime_error("Cannot create directory " + w.options().appFolder + "rivmend");

    row[Row::siDownloadMark].clear();
    const std::string installer = row[Row::siInstaller];
    if (!BareFileName(installer)) {
        w.prompts().Error("Unable to get update file for " + name);
        return true;
    }
    const std::string local = folder + installer, part = local + ".part";
    std::remove(local.c_str());
    std::remove(part.c_str());

    ftp.LocalFile = part;
    ftp.RemoteFile = installer;
    ftp.TransferMode = plat::ickftpBinary;
    ftp.Timeout = DownloadTimeout;
    listedSize_ = -1;
    if (!Perform(w, ftp, plat::ickftpLogon, true) || !Perform(w, ftp, plat::ickftpListDirectoryLong, true)) {
        Perform(w, ftp, plat::ickftpLogoff, true);
        w.Display.Title = kWizardTitle;
        w.prompts().Error("Unable to locate update on server");
        w.EnableAllButtons();
        HideProgBar(w);
        w.Display.BusyCursor = false;
        return false;
    }
    if (listedSize_ >= 0) row[Row::siSize] = std::to_string(listedSize_);
    ShowProgBar(w);
    w.Display.Title = w.Display.LabelUpdates.Caption = "Getting update for " + name + ".";
    w.Display.LabelUpdates.Visible = true;
    w.ProcessMessages();

    bool ok = false;
    std::string cause;  // why a file that arrived is not taken (the FTP layer's own errors are shown as they happen)
    const int64_t listed = listedSize_;
    if (listed < 0) {
        cause = "The server lists no file " + installer + ".";
    } else {
        // No more than the listed bytes are taken: a server that sends more fills no disk.
        ftp.MaxFileBytes = listed;
        ok = Perform(w, ftp, plat::ickftpDownload, true);
    }
    w.ProcessMessages();
    HideProgBar(w);
    // Only a complete, verified file takes the installer's name.
    if (ok) {
        std::uintmax_t size = std::filesystem::file_size(part, ec);
        if (ec || size != static_cast<std::uintmax_t>(listed)) {
            ok = false;
            cause = "The file has " + std::to_string(ec ? 0 : size) + " bytes; the server listed " +
                    std::to_string(listed) + ".";
        } else if (!row.Sha256.empty() && FileSha256(part) != row.Sha256) {
            ok = false;
            cause = "The file does not match the SHA-256 checksum of its version file.";
        } else if (std::rename(part.c_str(), local.c_str()) != 0) {
            ok = false;
            cause = std::string("Cannot write the file ") + local + ": " + std::strerror(errno);
        }
    }
    if (!ok || w.StopRequested) {
        std::remove(part.c_str());
        if (ok) std::remove(local.c_str());
        row[Row::siDownloadMark].clear();
        if (!w.StopRequested)
            w.prompts().Error("Unable to get update file for " + name + (cause.empty() ? "" : "\r\n" + cause));
        HideProgBar(w);
        Perform(w, ftp, plat::ickftpLogoff, true);
        return true;
    }
    row[Row::siDownloadMark] = kDownloadMark;
    if (!Perform(w, ftp, plat::ickftpLogoff, true)) w.prompts().Information("Unable to disconnect,");
    return true;
}

// ---- The install ----

void TFtpUpdateSteps::BtnFinishClick(TForm1& w) {
    ProductEntry* row = nullptr;
    int checked = 0;
    for (ProductEntry& r : w.produpd)
        if (r.Checked && checked++ == 0) row = &r;
    if (checked == 0) {
        w.prompts().Warning("Please click in the checkbox for the program you want to install.");
        return;
    }
    if (checked > 1) {
        w.prompts().Warning("You cannot install more than one product at a time.  Please check only one checkbox");
        return;
    }
    if ((*row)[Row::siInstalled] == (*row)[Row::siServerVersion] &&
        w.prompts().Confirm("You already have the latest version installed.  Do you want exit the installation? (recommended)",
                            TMsgDlgButtons::mbYesNo) == TModalResult::mrYes)
        return;
    const std::string path = w.options().appFolder + "rivmend/" + (*row)[Row::siInstaller];
    if (!BareFileName((*row)[Row::siInstaller]) || !plat::FileExists(path)) {
        w.prompts().Error("The install file is not available.");
        return;
    }
    // Downloaded code runs only when it matches the server's checksum, or the user says so.
    if (!row->Sha256.empty()) {
        if (FileSha256(path) != row->Sha256) {
            w.prompts().Error("The install file " + path +
                              " does not match the SHA-256 checksum of its version file. It is not started.");
            return;
        }
    } else if (w.prompts().MessageDlg("The install file " + path +
                                          " cannot be verified: its version file gives no SHA-256 checksum.\r\n"
                                          "Do you want to run it anyway?",
                                      TMsgDlgType::mtWarning, TMsgDlgButtons::mbYesNo) != TModalResult::mrYes) {
        return;
    }
    if ((row->Caption == "Tidewaller" || row->Caption == "Tide Waller") && w.produpd.size() > 1) {
        if (w.prompts().MessageDlg("Tidewall will need to close in order to complete the installation. If planning on "
                                   "installing several updates, install Tidewall last.\r\nDo you wish to continue?",
                                   TMsgDlgType::mtWarning, TMsgDlgButtons::mbYesNo) != TModalResult::mrYes)
            return;
        // The tool closes once the step returns; no uninstall question is put.
        w.Display.CloseRequested = true;
        StartInstaller(w, path);
        return;
    }
    if (!Uninstall(w, *row)) return;
    StartInstaller(w, path);
}

bool TFtpUpdateSteps::Uninstall(TForm1& w, const ProductEntry& row) {
    const std::string code = row[Row::siProductCode];
    const std::string key = std::string(kUninstallKey) + "\\" + code;
    std::string uninstallString, command;
    try {
        plat::TRegistry reg;
        if (code.empty() || !reg.OpenKeyReadOnly(key)) return true;
        uninstallString = reg.ReadString("UninstallString");
        reg.CloseKey();
        if (reg.OpenKeyReadOnly(kUpdaterKey)) command = reg.ReadString(kUninstallCommandValue);
        reg.CloseKey();
    } catch (const std::exception&) {
        return true;  // a code that names no key of ours has nothing to uninstall
    }
    if (w.prompts().Confirm("It is recommended that you uninstall the previous version before proceeding.  Do you "
                            "want perform a silent uninstallation? (recommended)",
                            TMsgDlgButtons::mbYesNo) != TModalResult::mrYes)
        return true;
    if (uninstallString.empty()) {
        w.prompts().Error("Could not read uninstall string from registry. Please uninstall product using the "
                          "Add/Remove Programs icon in the Windows Control Panel.");
        return false;
    }
    if (command.empty() || !Executable(command)) {
        w.prompts().Error("Could not locate the Windows Installer Engine. Please uninstall product using the "
                          "Add/Remove Programs icon in the Windows Control Panel ");
        return false;
    }
    // The code goes to the command as one argument, and only in a form that cannot be an option.
    if (!ValidProductCode(code)) {
        w.prompts().Error("The product code " + code + " is not a valid product code. Please uninstall the product "
                          "with your system's own tools.");
        return false;
    }
    w.DisableAllButtons();
    w.Display.BusyCursor = true;
    std::string error;
    bool started = plat::StartDetached({command, code}, error);
    w.EnableAllButtons();
    if (!started) {
        w.Display.BusyCursor = false;
        w.prompts().Error("Could not start the uninstall command.\r\n" + error);
        return true;
    }
    bool present = true;
    for (int waits = 0;; ++waits) {
        try {
            present = plat::TRegistry().KeyExists(key);
        } catch (const std::exception&) {
            present = true;
        }
        if (!present || waits > UninstallPolls) break;
        plat::Sleep(UninstallPollMs);
    }
    if (present) {
        w.prompts().Error("Product was not uninstalled successfully.");
        w.Display.BusyCursor = false;
    }
    return true;
}

void TFtpUpdateSteps::StartInstaller(TForm1& w, const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && !(st.st_mode & S_IXUSR)) ::chmod(path.c_str(), (st.st_mode & 07777) | S_IXUSR);
    std::string error;
    if (!plat::StartDetached({path}, error)) w.prompts().Error("Unable to start the install file " + path + "\r\n" + error);
    w.Display.BusyCursor = false;
}

}  // namespace rivmend
