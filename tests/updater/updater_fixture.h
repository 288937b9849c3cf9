// A temp registry (XDG_CONFIG_HOME), program and working folders for the update tool's tests,
// products written as their installers would, and steps that play the update server's part.
#pragma once
#include "platform/registry.h"
#include "tests/support/scripted_prompts.h"
#include "tests/support/tempdir.h"
#include "updater/mainupdate.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

// Steps whose work a test scripts; each call is counted.
class FakeSteps : public rivmend::TUpdateSteps {
public:
    using Step = std::function<void(rivmend::TForm1&)>;
    bool available = true;
    Step check, download, install;
    int checks = 0, downloads = 0, installs = 0, checkIdles = 0, downloadIdles = 0;
    bool failIdle = false;

    bool Available() const override { return available; }
    void BtnAcceptClick(rivmend::TForm1& w) override { ++checks; if (check) check(w); }
    void BtnExecuteClick(rivmend::TForm1& w) override { ++downloads; if (download) download(w); }
    void BtnFinishClick(rivmend::TForm1& w) override { ++installs; if (install) install(w); }
    void IdleCheckConnection() override { ++checkIdles; if (failIdle) throw std::runtime_error("idle failed"); }
    void IdleDownloadConnection() override { ++downloadIdles; if (failIdle) throw std::runtime_error("idle failed"); }

    // A check that marks the named products "Update" (every checked one when names is empty).
    static Step Marks(std::vector<std::string> names) {
        return [names](rivmend::TForm1& w) {
            for (auto& r : w.produpd) {
                bool hit = names.empty() ? r.Checked : false;
                for (const auto& n : names) hit = hit || (r.Checked && r.Caption == n);
                if (hit) r[rivmend::ProductEntry::siUpdateMark] = rivmend::kUpdateMark;
            }
        };
    }
    // A download that marks every checked row "Download".
    static Step Downloads() {
        return [](rivmend::TForm1& w) {
            for (auto& r : w.produpd)
                if (r.Checked) r[rivmend::ProductEntry::siDownloadMark] = rivmend::kDownloadMark;
        };
    }
};

class UpdaterTest : public ::testing::Test {
protected:
    TempDir config, app, work;
    ScriptedPrompts prompts;
    FakeSteps steps;

    void SetUp() override { ::setenv("XDG_CONFIG_HOME", config.path().c_str(), 1); }

    // A product subkey with its values.
    void AddProduct(const std::string& name, const std::map<std::string, std::string>& values) {
        plat::TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(std::string(rivmend::kUpdaterKey) + "\\" + name, true));
        for (const auto& [k, v] : values) reg.WriteString(k, v);
        reg.CloseKey();
    }
    void AddInstalled(const std::string& name, const std::string& version) {
        AddProduct(name, {{"version1", version}, {"f", name + "dir"}, {"p", name + ".txt"},
                          {"fn", name + "-setup.exe"}, {"productcode", "{" + name + "-CODE}"}});
    }
    void Store(const std::vector<std::pair<std::string, std::string>>& values) {
        plat::TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(rivmend::kUpdaterKey, true));
        for (const auto& [name, value] : values) reg.WriteString(name, value);
        reg.CloseKey();
    }
    std::string Stored(const std::string& name) {
        plat::TRegistry reg;
        if (!reg.OpenKeyReadOnly(rivmend::kUpdaterKey) || !reg.ValueExists(name)) return "<missing>";
        return reg.ReadString(name);
    }

    rivmend::TForm1Options Options(bool withSteps = true) {
        rivmend::TForm1Options o;
        o.appFolder = app.path() + "/";
        o.programFolder = app.path() + "/";
        o.workingFolder = work.path() + "/";
        o.prompts = &prompts;
        if (withSteps) o.steps = &steps;
        return o;
    }
    // The wizard as the program starts it: start-up, then the first activation.
    std::unique_ptr<rivmend::TForm1> Start(const std::vector<std::string>& args = {}, bool withSteps = true) {
        auto w = std::make_unique<rivmend::TForm1>(Options(withSteps));
        w->FormCreate(true, args);
        w->WindowActivated();
        return w;
    }

    static std::vector<std::string> Names(const std::vector<rivmend::ProductEntry>& rows) {
        std::vector<std::string> out;
        for (const auto& r : rows) out.push_back(r.Caption + (r.Checked ? "+" : ""));
        return out;
    }
};

}  // namespace testsupport
