// The wizard's three steps on the update server: the version check, the download of the newer
// installers and the install of one of them (with an optional uninstall of the old version).
//
// Each FTP action runs on a worker thread while the wizard's thread keeps the window alive and
// shows the progress; Stop puts the running action to idle, which makes it fail at once.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/ftpclient.h"
#include "updater/mainupdate.h"

namespace rivmend {

// The registry key of installed products' uninstall entries, one subkey per product code.
inline constexpr const char* kUninstallKey = "\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
// The value under the tool's key naming the program that uninstalls a product silently; it is
// started with the product code as its one argument.
inline constexpr const char* kUninstallCommandValue = "UninstallCommand";

// The version number's comparison: part by part, numerically, missing parts counting 0.
// False when text is not digits and dots (with at least one digit).
bool ValidVersion(std::string_view text);
// <0, 0, >0; both texts must be valid.
int CompareVersions(std::string_view a, std::string_view b);
// A name that stays in its folder: not empty, no "/", "\", "..", control characters.
bool BareFileName(std::string_view name);
// A Windows Installer code ("{8-4-4-4-12 hex}") or a package name (lower-case letters, digits,
// "+", "-", "." starting with a letter or digit).
bool ValidProductCode(std::string_view code);
// Lower-case hex SHA-256 of a file's bytes; "" when it cannot be read.
std::string FileSha256(const std::string& path);

class TFtpUpdateSteps : public TUpdateSteps {
public:
    TFtpUpdateSteps();

    bool Available() const override { return true; }
    void BtnAcceptClick(TForm1& w) override;
    void BtnExecuteClick(TForm1& w) override;
    void BtnFinishClick(TForm1& w) override;
    void IdleCheckConnection() override { getverFTP.SetAction(plat::ickftpIdle); }
    void IdleDownloadConnection() override { getupdateFTP.SetAction(plat::ickftpIdle); }

    // The error event of both connections: resets the window's busy state and shows the
    // failure (not in silent mode, nor after Stop); the failing step then shows its own message.
    void getupdateFTPError(TForm1& w, const std::string& description);

    // The uninstall wait: polls of the Uninstall key and the pause between them.
    int UninstallPolls = 360;
    int UninstallPollMs = 500;
    // Seconds one action may take: the version file's, and an installer's (0 = no limit).
    int CheckTimeout = 60;
    int DownloadTimeout = 0;

    plat::TickFTP getverFTP, getupdateFTP;

private:
    // Runs one action of ftp on a worker thread while w processes its messages; false (after
    // the error event) when it failed. Stop puts it to idle.
    bool Perform(TForm1& w, plat::TickFTP& ftp, plat::TickFTPAction action, bool download);
    void SetUp(TForm1& w, plat::TickFTP& ftp, const ProductEntry& row);
    bool CheckOne(TForm1& w, ProductEntry& row);
    // Downloads one row's installer; false when the step must end.
    bool DownloadOne(TForm1& w, ProductEntry& row, const std::string& folder);
    void ShowProgBar(TForm1& w);
    void HideProgBar(TForm1& w);
    void ShowProgress(TForm1& w, int64_t bytes);
    // Offers the silent uninstall; false when the step must end without the installer.
    bool Uninstall(TForm1& w, const ProductEntry& row);
    void StartInstaller(TForm1& w, const std::string& path);

    int64_t listedSize_ = -1;  // the installer's size from the listing; -1 when none came
};

}  // namespace rivmend
