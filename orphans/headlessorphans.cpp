#include "orphans/headlessorphans.h"

#include <chrono>
#include <filesystem>
#include <system_error>

#include "app/filetypes.h"
#include "crawl/DirUtils.h"
#include "crawl/parseutils.h"
#include "orphans/ofamain.h"
#include "platform/apppaths.h"
#include "platform/strings.h"
#include "platform/thread.h"
#include "platform/url.h"

namespace prowl {

const char* const kOrphanUsage =
    "usage: orphans (--local FOLDER | --ftp ftp://user:pass@host:port/path) --base URL\n"
    "               [--default-page NAME] [--jobs N] [--pacing on|off] [-vtqdebug]";

namespace {

int JobsArg(const std::string& v) {
    int n = 0;
    if (!plat::TryStrToInt(v, n) || n < 1 || n > 1000) throw EOrphanArgsError("--jobs needs 1 to 1000, not '" + v + "'");
    return n;
}

// The account, server and start folder of an ftp:// URL; the message of a bad URL never
// repeats it, since it may hold a password.
void TakeFtpUrl(const std::string& url, TOrphanOptions& o) {
    plat::TUrlParts p;
    if (!plat::ParseUrl(url, p) || p.Scheme != "ftp")
        throw EOrphanArgsError("--ftp needs ftp://user:pass@host:port/path");
    if (p.User.empty()) throw EOrphanArgsError("--ftp needs a user name in its URL");
    o.FtpServer = p.Server;
    o.FtpPort = p.Port;
    o.FtpUser = PercentDecode(p.User);
    o.FtpPassword = PercentDecode(p.Password);
    o.FtpStartPath = PercentDecode(p.Path.empty() ? "/" : p.Path);
    if (o.FtpStartPath.back() != '/') o.FtpStartPath += '/';
}

}  // namespace

TOrphanOptions ParseOrphanArgs(const std::vector<std::string>& args) {
    TOrphanOptions o;
    bool local = false, ftp = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&]() -> const std::string& {
            if (i + 1 >= args.size()) throw EOrphanArgsError(a + " needs a value");
            return args[++i];
        };
        if (a == "--local") {
            std::error_code ec;
            const auto abs = std::filesystem::absolute(value(), ec);
            if (ec) throw EOrphanArgsError("--local: " + ec.message());
            o.LocalFolder = AddBackslash(abs.lexically_normal().string());
            local = true;
        } else if (a == "--ftp") {
            TakeFtpUrl(value(), o);
            ftp = true;
        } else if (a == "--base") {
            o.BaseUrl = AddUrlSlash(plat::Trim(value()));
        } else if (a == "--default-page") {
            o.DefaultPage = plat::Trim(value());
        } else if (a == "--jobs") {
            o.Jobs = JobsArg(value());
        } else if (a == "--pacing") {
            const std::string& v = value();
            if (v != "on" && v != "off") throw EOrphanArgsError("--pacing needs on or off, not '" + v + "'");
            o.Pacing = v == "on";
        } else if (plat::Trim(a) == "-vtqdebug") {
            o.Debug = true;
        } else {
            throw EOrphanArgsError("unknown argument " + (a.rfind("ftp:", 0) == 0 ? std::string("ftp://...") : a));
        }
    }
    if (local == ftp) throw EOrphanArgsError("give one of --local and --ftp");
    if (o.BaseUrl.empty()) throw EOrphanArgsError("no --base URL");
    o.Ftp = ftp;
    return o;
}

TOrphanSummary RunHeadlessOrphans(const TOrphanOptions& options, const std::string& appFolder) {
    const std::string webext = plat::AppPath(appFolder, "Lists\\webext.lls");
    if (!std::filesystem::exists(webext)) {
        std::error_code ec;
        std::filesystem::create_directories(plat::AppPath(appFolder, "Lists\\"), ec);
        SaveStringToFile(webext, plat::StringReplaceAll(TFileTypes::kBuiltinWeb, ";", "\r\n"));
    }
    if (options.Pacing) plat::SetPacing(*options.Pacing);

    TOFAMain ofa(appFolder, options.Debug ? std::vector<std::string>{"-vtqdebug"} : std::vector<std::string>{});
    ofa.AnalysisKind = options.Ftp ? 1 : 0;
    ofa.MaxJobs = options.Jobs;
    ofa.FtpServer = options.FtpServer;
    ofa.FtpPort = options.FtpPort;
    ofa.FtpUser = options.FtpUser;
    ofa.FtpPassword = options.FtpPassword;
    ofa.FtpStartPath = options.FtpStartPath;
    ofa.FtpPassive = true;
    ofa.FtpBaseUrl = options.BaseUrl;
    ofa.FtpDefaultPage = options.DefaultPage;
    ofa.LocalStartFolder = options.LocalFolder;
    ofa.LocalBaseUrl = options.BaseUrl;
    ofa.LocalDefaultPage = options.DefaultPage;
    ofa.Logging = true;
    ofa.CloseWhenDone = true;

    TOrphanSummary s;
    const auto t0 = std::chrono::steady_clock::now();
    ofa.FormShow();
    ofa.WMRunAnalysis();
    s.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    s.Succeeded = ofa.AnalysisSucceeded;
    s.Error = ofa.ErrorText;
    // A server's message that repeats the password does not carry it further.
    if (!options.FtpPassword.empty()) s.Error = plat::StringReplaceAll(s.Error, options.FtpPassword, "***");
    if (s.Succeeded) s.Entries = ofa.CandidateFiles;
    return s;
}

}  // namespace prowl
