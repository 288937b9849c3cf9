// The folder-browse dialog's rules with a scripted window: the folder it opens on, what it
// returns, cancel, the status text and OK button that only a running dialog takes, and the
// wizard's two folder choices on top of it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "crawl/webdm.h"
#include "orphans/UPTSysFolderDlg.h"
#include "orphans/orphrpt.h"
#include "tests/support/scripted_prompts.h"
#include "tests/support/tempdir.h"

using namespace prowl;

namespace {

// A window that records what the component asked of it and then picks (or cancels).
struct ScriptedWindow : TPTSysFolderDlg::Window {
    std::vector<std::string> status;
    std::vector<bool> ok;
    std::vector<std::string> selected;
    void SetStatusText(const std::string& t) override { status.push_back(t); }
    void EnableOk(bool e) override { ok.push_back(e); }
    void SetSelection(const std::string& f) override { selected.push_back(f); }
};

// The window's run: shown, then the user moves to each folder of moves, then OK (pick) or cancel.
TPTSysFolderDlg::TRunDialog Script(ScriptedWindow& w, std::vector<std::string> moves, bool pick,
                                   std::string* rootSeen = nullptr) {
    return [&w, moves, pick, rootSeen](TPTSysFolderDlg& d, const std::string& root) -> std::optional<std::string> {
        if (rootSeen) *rootSeen = root;
        d.DoInitialized(&w);
        for (const std::string& m : moves) d.DoSelChanged(&w, m);
        if (!pick) return std::nullopt;
        return moves.empty() ? std::optional<std::string>("/") : std::optional<std::string>(moves.back());
    };
}

TEST(FolderDialog, OpensOnTheSetFolderAndReturnsTheChoiceWithATrailingSlash) {
    testsupport::TempDir dir;
    dir.write("site/sub/x.htm", "x");
    TPTSysFolderDlg d("SelDirDlg");
    ScriptedWindow w;
    std::string root, inInit;
    d.OnInitialized = [&](TPTSysFolderDlg& s, TPTSysFolderDlg::Window*) { inInit = s.GetFolder(); };
    d.SetFolder(dir.path() + "/site/");
    d.RunDialog = Script(w, {dir.path() + "/site/sub"}, true, &root);
    ASSERT_TRUE(d.Execute());
    EXPECT_EQ(root, "/");
    EXPECT_EQ(inInit, dir.path() + "/site/");
    EXPECT_EQ(w.selected, (std::vector<std::string>{dir.path() + "/site"}));
    EXPECT_EQ(d.GetFolder(), dir.path() + "/site/sub/");
    // A root already ends with its separator.
    d.RunDialog = Script(w, {"/"}, true);
    ASSERT_TRUE(d.Execute());
    EXPECT_EQ(d.GetFolder(), "/");
}

TEST(FolderDialog, CancelClearsTheSelectionAndAPathThatIsNoFolderChangesNothing) {
    testsupport::TempDir dir;
    const std::string file = dir.write("f.txt", "x");
    TPTSysFolderDlg d;
    ScriptedWindow w;
    d.SetFolder(dir.path());
    d.SetFolder(file);
    d.SetFolder(dir.path() + "/missing");
    d.SetFolder("");
    EXPECT_EQ(d.GetFolder(), dir.path() + "/");
    d.RunDialog = Script(w, {}, false);
    EXPECT_FALSE(d.Execute());
    EXPECT_FALSE(d.HasSelection());
    EXPECT_EQ(d.GetFolder(), "/");
    // An item without a path gives no folder.
    d.RunDialog = Script(w, {""}, false);
    d.OnSelChanged = [](TPTSysFolderDlg& s, TPTSysFolderDlg::Window*, const std::string&) {
        EXPECT_EQ(s.GetFolder(), "");
    };
    EXPECT_FALSE(d.Execute());
}

TEST(FolderDialog, StatusAndOkOnlyWhileRunningAndNoSecondExecute) {
    TPTSysFolderDlg d("SelDirDlg");
    try {
        d.SetStatusText("x");
        ADD_FAILURE() << "no error";
    } catch (const EFolderDlgError& e) {
        EXPECT_STREQ(e.what(), "SelDirDlg: Status text assignment only valid during Execute");
    }
    try {
        d.SetOkEnabled(true);
        ADD_FAILURE() << "no error";
    } catch (const EFolderDlgError& e) {
        EXPECT_STREQ(e.what(), "SelDirDlg: SetOkEnabled assignment only valid during Execute");
    }
    std::string nested;
    ScriptedWindow w;
    d.RunDialog = [&](TPTSysFolderDlg& s, const std::string&) -> std::optional<std::string> {
        s.DoInitialized(&w);
        s.SetStatusText("Folder: /");
        s.SetOkEnabled(false);
        try {
            s.Execute();
        } catch (const EFolderDlgError& e) {
            nested = e.what();
        }
        return std::nullopt;
    };
    EXPECT_FALSE(d.Execute());
    EXPECT_EQ(nested, "SelDirDlg: Execute already called.");
    EXPECT_EQ(w.status, (std::vector<std::string>{"Folder: /"}));
    EXPECT_EQ(w.ok, (std::vector<bool>{false}));
    EXPECT_FALSE(d.Executing());
    EXPECT_THROW(d.SetStatusText("after"), EFolderDlgError);
    // A special folder with no place here shows no dialog.
    bool shown = false;
    d.Domain = csidlPrinters;
    d.RunDialog = [&](TPTSysFolderDlg&, const std::string&) -> std::optional<std::string> {
        shown = true;
        return "/";
    };
    EXPECT_FALSE(d.Execute());
    EXPECT_FALSE(shown);
}

TEST(FolderDialog, TheWizardsFolderChoices) {
    testsupport::TempDir dir;
    ::setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1);
    dir.write("www/old/x", "x");
    Tdb tdb(dir.path() + "/app/");
    testsupport::ScriptedPrompts prompts;
    TorphRpt w(dir.path() + "/app/", tdb, prompts);
    ScriptedWindow win;
    std::string title;
    w.SelDirDlg.RunDialog = [&](TPTSysFolderDlg& d, const std::string& root) {
        title = d.Title;
        EXPECT_EQ(d.Options, unsigned(fdoReturnOnlyFSDirs));
        return Script(win, {dir.path() + "/www"}, true)(d, root);
    };
    w.LFSStartFolderEditButtonClick();
    EXPECT_EQ(title, "Select Starting Folder");
    EXPECT_EQ(w.LFSStartFolderEdit, dir.path() + "/www/");
    EXPECT_EQ(win.status.back(), "Folder: " + dir.path() + "/www/");
    EXPECT_EQ(win.ok.back(), true);

    w.SelDirDlg.RunDialog = [&](TPTSysFolderDlg& d, const std::string& root) {
        title = d.Title;
        // The dialog opens at the web root folder.
        EXPECT_EQ(d.GetFolder(), dir.path() + "/www/");
        return Script(win, {dir.path() + "/www/old"}, true)(d, root);
    };
    w.AddFolderButtonClick();
    EXPECT_EQ(title, "Select Folder to Exclude");
    EXPECT_EQ(w.ExcFolderMemo, (std::vector<std::string>{dir.path() + "/www/old/"}));
    w.AddFolderButtonClick();
    EXPECT_EQ(w.ExcFolderMemo.size(), 1u);
    EXPECT_EQ(prompts.LastText(), "Cannot Add Folder: " + dir.path() + "/www/old/\r\nFolder is already excluded.");
    EXPECT_EQ(prompts.shown().back().type, plat::TMsgDlgType::mtWarning);
}

}  // namespace
