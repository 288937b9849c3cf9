#include "app/options.h"

#include "app/scansettings.h"
#include "crawl/parseutils.h"
#include "crawl/webdm.h"
#include "platform/apppaths.h"
#include "platform/files.h"
#include "platform/prompts.h"
#include "platform/registry.h"
#include "platform/strings.h"

#include <exception>

namespace prowl {

namespace {
// An item index read from the settings: a number outside the items acts as item 0.
int ItemIndex(int stored, int count) { return stored >= 0 && stored < count ? stored : 0; }
}  // namespace

TProjOptions::TProjOptions(std::string appFolder, Tdb& db, plat::Prompts& prompts)
    : appFolder_(std::move(appFolder)), db_(db), prompts_(prompts) {}

std::string TProjOptions::ExclusionFile() const {
    return plat::AppPath(appFolder_, "lists\\robotexclude.lls");
}

void TProjOptions::FormCreate() {
    SecurityValue = 0;
    UserAgentLines.Clear();
    try {
        LoadFileToList(plat::AppPath(appFolder_, "lists\\useragents.lls"), UserAgentLines);
    } catch (...) {
        UserAgentLines.Clear();
    }
    UserAgentItems = {"Default"};
    for (int i = 0; i < UserAgentLines.Count(); ++i) {
        std::string name = UserAgentLines.Names(i);
        if (!name.empty()) UserAgentItems.push_back(std::move(name));
    }

    exclusions_.Load("");
    const std::string file = ExclusionFile();
    if (plat::FileExists(file)) {
        try {
            exclusions_.Load(plat::ReadFileBytes(file));
        } catch (...) {
            exclusions_.Load("");
        }
    }
    values.MemoExclusions = exclusions_.Shown();
    LoadOptions();
}

void TProjOptions::SetProject(const std::string& name) {
    projectName_ = plat::Trim(name);
    if (!projectName_.empty()) Caption = "Project Options - " + projectName_;
    LoadOptions();
}

bool TProjOptions::LoadOptions() {
    try {
        plat::TRegistry reg;
        if (!reg.OpenKey(SettingsKey(projectName_), true)) return false;
        return ReadValues(reg);
    } catch (...) {
        return false;
    }
}

bool TProjOptions::ReadValues(plat::TRegistry& reg) {
    TOptionsValues& v = values;
    try {
        v.RadioGroup1 = ItemIndex(RegReadInt(reg, "CrawlerSetting", 0), 3);
        v.RadioGroup3 = ItemIndex(RegReadInt(reg, "ReturnedURLSetting", 0), 3);
        v.RzSpinEdit1 = kPerformanceRange.Clamp(RegReadPerformance(reg).value_or(10));
        v.timeoutSpinEdit = kTimeoutRange.Clamp(RegReadInt(reg, "TimeOut", 60));
        v.retrySpinEdit = kRetriesRange.Clamp(RegReadInt(reg, "retries", 3));
        SecurityValue = RegReadInt(reg, "SecurityFlagsOpt", 0);
        v.cbtreatasdir = RegReadFlag(reg, "treatasdir");
        v.cbCrawlExcDyn = RegReadFlag(reg, "CrawlExcDyn");
        v.cbValBookmarks = RegReadFlag(reg, "ValBookmarks");
        v.cbUseTemplates = RegReadFlag(reg, "UseTemplates");
        v.detedit = RegReadText(reg, "RptTemplate");
        v.rgGroupResultsOpt = ItemIndex(RegReadInt(reg, "RptGroupResultsOpt", 0), 6);

        v.cmbStatusFilter = 0;
        v.cbShow.fill(true);
        if (reg.ValueExists("AdvRptStatusFilterOpt"))
            v.cmbStatusFilter = ItemIndex(RegReadInt(reg, "AdvRptStatusFilterOpt", 0), 3);
        for (size_t i = 0; i < kReportShowNames.size(); ++i)
            if (reg.ValueExists(kReportShowNames[i])) v.cbShow[i] = RegReadFlag(reg, kReportShowNames[i]);

        v.UserWeb = RegReadText(reg, "UserWeb");
        v.PasswordWeb = RegReadPassword(reg, db_, "PasswordWeb");
        const std::string agent = reg.ReadString("UserAgent");
        v.UserAgent = -1;
        for (size_t i = 0; i < UserAgentItems.size(); ++i) {
            if (plat::SameText(UserAgentItems[i], agent)) {
                v.UserAgent = static_cast<int>(i);
                break;
            }
        }
        v.RadioGroup2 = ItemIndex(RegReadInt(reg, "ExclusionOption", 0), 3);
        v.EditUser = RegReadText(reg, "ProxyUser");
        v.EditPass = RegReadPassword(reg, db_, "ProxyPass");
        v.EditAddress = RegReadText(reg, "ProxyIP");
        v.ProxyPortSpinEdit = kProxyPortRange.Clamp(RegReadInt(reg, "ProxyPort", 80));

        // Every box shows exactly its bit of the value just read.
        for (size_t i = 0; i < kSecurityBits.size(); ++i) v.cbSecFlag[i] = (SecurityValue & kSecurityBits[i]) != 0;
    } catch (...) {
        return false;
    }
    return true;
}

bool TProjOptions::SaveOptions() {
    const TOptionsValues& v = values;
    SecurityValue = 0;
    for (size_t i = 0; i < kSecurityBits.size(); ++i)
        if (v.cbSecFlag[i]) SecurityValue += kSecurityBits[i];
    try {
        // Passwords are protected first: a key that cannot be had writes nothing at all.
        const std::string passwordWeb = db_.EncodePassword(v.PasswordWeb);
        const std::string proxyPass = db_.EncodePassword(v.EditPass);
        plat::TRegistry reg;
        if (!reg.OpenKey(SettingsKey(projectName_), true)) return false;
        RegWriteInt(reg, "CrawlerSetting", v.RadioGroup1);
        RegWriteInt(reg, "ReturnedURLSetting", v.RadioGroup3);
        RegWriteInt(reg, "timeout", v.timeoutSpinEdit);
        RegWriteInt(reg, "performance", v.RzSpinEdit1);
        RegWriteInt(reg, "retries", v.retrySpinEdit);
        RegWriteFlag(reg, "treatasdir", v.cbtreatasdir);
        RegWriteFlag(reg, "CrawlExcDyn", v.cbCrawlExcDyn);
        RegWriteFlag(reg, "ValBookmarks", v.cbValBookmarks);
        RegWriteFlag(reg, "UseTemplates", v.cbUseTemplates);
        reg.WriteString("RptTemplate", plat::Trim(v.detedit));
        RegWriteInt(reg, "RptGroupResultsOpt", v.rgGroupResultsOpt);
        RegWriteInt(reg, "AdvRptStatusFilterOpt", v.cmbStatusFilter);
        for (size_t i = 0; i < kReportShowNames.size(); ++i) RegWriteFlag(reg, kReportShowNames[i], v.cbShow[i]);
        reg.WriteString("UserWeb", plat::Trim(v.UserWeb));
        reg.WriteString("PasswordWeb", passwordWeb);
        const bool chosen = v.UserAgent >= 0 && v.UserAgent < static_cast<int>(UserAgentItems.size());
        reg.WriteString("UserAgent", chosen ? UserAgentItems[static_cast<size_t>(v.UserAgent)] : std::string());
        RegWriteInt(reg, "ExclusionOption", v.RadioGroup2);
        reg.WriteString("ProxyUser", plat::Trim(v.EditUser));
        reg.WriteString("ProxyPass", proxyPass);
        reg.WriteString("ProxyIP", plat::Trim(v.EditAddress));
        RegWriteInt(reg, "ProxyPort", v.ProxyPortSpinEdit);
        RegWriteInt(reg, "SecurityFlagsOpt", SecurityValue);
        reg.CloseKey();  // the values are written to the file here
    } catch (...) {
        return false;
    }
    return true;
}

bool TProjOptions::btnOKClick() {
    if (!SaveOptions()) {
        prompts_.Error("Could not save the options.");
        return false;
    }
    prompts_.Information("Options Saved Successfully!");
    return true;
}

bool TProjOptions::btnSDefaultsClick() {
    const std::string bytes = exclusions_.Bytes(values.MemoExclusions);
    try {
        WriteListFile(ExclusionFile(), bytes);
    } catch (const std::exception& e) {
        prompts_.Error(std::string("Could not save the Exclusions list.\r\n") + e.what());
        return false;
    }
    exclusions_.Load(bytes);
    prompts_.Information("Exclusions list saved successfully.");
    return true;
}

bool TProjOptions::deteditButtonClick() {
    plat::TFileDialog d;
    d.Title = "Select HTML Template File";
    d.Filter = "HTML Files|*.htm;*,html|All Files|*.*";
    d.DefaultExt = "htm";
    d.FileMustExist = true;
    d.PathMustExist = true;
    const std::string current = plat::Trim(values.detedit);
    if (!current.empty()) {
        d.InitialDir = plat::ExtractFilePath(current);
        d.FileName = current;
    } else {
        d.InitialDir = plat::AppPath(appFolder_, "Templates\\");
    }
    if (!prompts_.OpenFileDialog(d)) return false;
    values.detedit = d.FileName;
    return true;
}

}  // namespace prowl
