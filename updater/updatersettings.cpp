#include "updater/updatersettings.h"

#include "platform/credentials.h"
#include "platform/stringlist.h"

#include <exception>

namespace rivmend {

bool ReadProxyValues(plat::TRegistry& reg, TProxyValues& values) {
    if (!reg.OpenKey(kUpdaterKey, true)) return false;
    values.pxa = reg.ReadString("pxa");
    values.pxu = reg.ReadString("pxu");
    values.pxp = plat::DecodePassword(reg.ReadString("pxp"));
    values.Passive = reg.ReadString("Passive") == "1";
    reg.CloseKey();
    return true;
}

TUpdateServer ReadUpdateServer(plat::TRegistry& reg) {
    TUpdateServer s{kDefaultServerHost, kDefaultServerUser, kDefaultServerPassword};
    if (!reg.OpenKeyReadOnly(kUpdaterKey)) return s;
    if (reg.ValueExists("UpdateServerHost")) s.Host = reg.ReadString("UpdateServerHost");
    if (reg.ValueExists("UpdateServerUser")) s.User = reg.ReadString("UpdateServerUser");
    if (reg.ValueExists("UpdateServerPassword"))
        s.Password = plat::DecodePassword(reg.ReadString("UpdateServerPassword"));
    reg.CloseKey();
    return s;
}

std::string TProductKey::InstalledVersion() const { return version1.empty() ? kNotInstalled : version1; }

std::vector<TProductKey> ReadProductKeys(plat::TRegistry& reg,
                                         const std::function<void(const std::string&)>& onError) {
    std::vector<TProductKey> products;
    try {
        plat::TStringList names;
        if (reg.OpenKey(kUpdaterKey, true)) reg.GetKeyNames(names);
        reg.CloseKey();
        for (int i = 0; i < names.Count(); ++i) {
            TProductKey k;
            k.Name = names[i];
            products.push_back(k);
            TProductKey& row = products.back();
            if (!reg.OpenKeyReadOnly(std::string(kUpdaterKey) + "\\" + k.Name)) continue;
            row.version1 = reg.ReadString("version1");
            row.f = reg.ReadString("f");
            row.p = reg.ReadString("p");
            row.fn = reg.ReadString("fn");
            row.version2 = reg.ReadString("version2");
            row.productcode = reg.ReadString("productcode");
            reg.CloseKey();
        }
    } catch (const std::exception& e) {
        if (onError) onError(e.what());
    }
    return products;
}

void WriteRegVersionInfo(const std::string& folder, const std::vector<TProductKey>& products) {
    plat::TStringList lines;
    for (const TProductKey& k : products) lines.Add(k.InstalledVersion());
    lines.SaveToFile(folder + "regversioninfo.txt");
}

}  // namespace rivmend
