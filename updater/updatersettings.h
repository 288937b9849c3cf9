// The update tool's registry values (its key "\SOFTWARE\QNBK\Updater"): the proxy values, the
// update server's connection, and one subkey per product that the maker's installers register.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "platform/registry.h"

namespace rivmend {

inline constexpr const char* kUpdaterKey = "\\SOFTWARE\\QNBK\\Updater";

// The proxy values as the tool keeps them in memory: the password in plain text.
struct TProxyValues {
    std::string pxa, pxu, pxp;
    bool Passive = false;  // exactly when the stored "Passive" is "1"
};

// Opens the key (created when missing) and reads the four proxy values; false (values left as
// they are) when it does not open. pxp is read back through the password store: an empty or
// unreadable value gives an empty password.
bool ReadProxyValues(plat::TRegistry& reg, TProxyValues& values);

// The update server the check and download steps log on to. The defaults hold until values
// "UpdateServerHost", "UpdateServerUser" and "UpdateServerPassword" (stored protected) are set.
struct TUpdateServer {
    std::string Host, User, Password;  // Host may carry ":port"
};
inline constexpr const char* kDefaultServerHost = "ftp.quenbrook.example";
inline constexpr const char* kDefaultServerUser = "kqmzt";
inline constexpr const char* kDefaultServerPassword = "rbn5820";
TUpdateServer ReadUpdateServer(plat::TRegistry& reg);

// One product subkey as its installer left it; a missing value, or a subkey that does not
// open, reads as empty.
struct TProductKey {
    std::string Name;
    std::string version1, f, p, fn, version2, productcode;
    // version1, or "Not Installed" when that is empty.
    std::string InstalledVersion() const;
};
inline constexpr const char* kNotInstalled = "Not Installed";

// The product subkeys in the registry's order. A failure part way (a damaged registry file)
// keeps the products read so far and is handed to onError with its text.
std::vector<TProductKey> ReadProductKeys(plat::TRegistry& reg,
                                         const std::function<void(const std::string&)>& onError);

// Writes the installed versions, one line per product, to "regversioninfo.txt" in folder
// (with a trailing "/"; "" = the current working folder), replacing the file.
void WriteRegVersionInfo(const std::string& folder, const std::vector<TProductKey>& products);

}  // namespace rivmend
