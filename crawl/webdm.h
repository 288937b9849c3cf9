// The program's one data module: stored-password encoding, user-agent names, HTTP dates and
// URL parts for the windows. Created once at start-up as the global db; UI thread only.
#pragma once
#include <functional>
#include <string>

#include "platform/base64.h"
#include "platform/datetime.h"

namespace prowl {

class Tdb {
public:
    // appFolder: the program folder with its trailing "/" (the user-agent list lies below it).
    explicit Tdb(std::string appFolder);

    // "" for ""; otherwise the protected form (throws plat::ECredentialError when the key file
    // cannot be read or made).
    void EncodePassword(const std::string& Password, std::string& Stored);
    std::string EncodePassword(const std::string& Password);
    // The password of a stored text (protected or old scrambled form); "" when unreadable.
    void DecodePassword(const std::string& Stored, std::string& Password);
    std::string DecodePassword(const std::string& Stored);
    static void SwapLetterCase(std::string& Text);

    // The user-agent string for a name of Lists/useragents.lls; "QBRK - VTQ Scanner" by default.
    void GetUserAgent(const std::string& Name, std::string& Agent);
    std::string GetUserAgent(const std::string& Name);

    // The three HTTP date forms (RFC 1123, RFC 850, asctime) as a date-time value; 0 for no date.
    // The zone is not applied.
    plat::TDateTime ParseHttpDate(const std::string& Text);

    // Host, file name and folder of a URL, for the URL properties dialog.
    void SplitUrlParts(const std::string& Url, std::string& Host, std::string& FileName, std::string& Dir);

    // The local date and time now, for the two-digit years of the RFC 850 form; replaceable.
    std::function<plat::TDateTime()> Clock;

    const std::string& AppFolder() const { return appFolder_; }

    plat::TipwNetCode coder;

private:
    std::string appFolder_;
};

// The one instance, made by the main window at start-up (null before).
extern Tdb* db;

}  // namespace prowl
