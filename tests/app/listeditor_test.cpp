#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/displaytext.h"
#include "app/listeditor.h"
#include "tests/support/scripted_prompts.h"
#include "tests/support/tempdir.h"

using plat::TModalResult;
using prowl::TListEdit;
using prowl::TListText;
using testsupport::ScriptedPrompts;
using testsupport::TempDir;

namespace {

// The editor control: its text, modified flag and caption, and how often the hourglass showed.
struct FakeView : prowl::IListEditorView {
    std::string text, caption = "List Editor";
    bool modified = false;
    int busy = 0, busyShown = 0;
    std::string EditorText() override { return text; }
    void SetEditorText(const std::string& t) override {
        text = t;
        modified = true;  // as a text control does when its text is set
    }
    bool Modified() override { return modified; }
    void SetModified(bool m) override { modified = m; }
    void SetCaption(const std::string& c) override { caption = c; }
    void SetBusy(bool b) override {
        busy += b ? 1 : -1;
        if (b) ++busyShown;
    }
    void Type(const std::string& more) {
        text += more;
        modified = true;
    }
};

std::string EveryByte() {
    std::string s;
    for (int b = 1; b <= 255; ++b) s += static_cast<char>(b);
    return s;
}

TEST(ListText, EveryByteAndEveryLineBreakComeBackUnchanged) {
    const std::string files[] = {
        EveryByte(),
        EveryByte() + "\r\n" + EveryByte() + "\n",
        "plain\r\nlines\r\n",
        "unix\nlines\n\n",
        "old mac\rlines\r",
        "mixed\r\nbreaks\nand\rends",
        "caf\xC3\xA9 \xE2\x80\x94 \xD0\x94\r\n",  // valid UTF-8 stays UTF-8
        "",
        "\r\n\r\n",
    };
    for (const std::string& bytes : files) {
        TListText t;
        t.Load(bytes);
        EXPECT_EQ(t.Bytes(t.Shown()), bytes) << testing::PrintToString(bytes);
        EXPECT_TRUE(plat::IsValidUtf8(t.Shown()));
        EXPECT_EQ(t.Shown().find('\r'), std::string::npos);
    }
}

TEST(ListText, ShownTextIsUtf8OrLatin1AndEditsKeepTheFilesForm) {
    TListText latin;
    latin.Load("caf\xE9\r\nna\xEFve");
    EXPECT_EQ(latin.Shown(), "caf\xC3\xA9\nna\xC3\xAFve");
    // An added line takes the file's first break; characters go back one byte each, and a
    // character beyond Latin-1 keeps its UTF-8 bytes.
    EXPECT_EQ(latin.Bytes("caf\xC3\xA9\nna\xC3\xAFve\n\xC3\xBC \xE2\x82\xAC"), "caf\xE9\r\nna\xEFve\r\n\xFC \xE2\x82\xAC");

    TListText utf8;
    utf8.Load("caf\xC3\xA9\nx");
    EXPECT_EQ(utf8.Shown(), "caf\xC3\xA9\nx");
    EXPECT_EQ(utf8.Bytes("caf\xC3\xA9\nx\ny"), "caf\xC3\xA9\nx\ny");

    TListText none;
    none.Load("one line");
    EXPECT_EQ(none.Bytes("one line\nsecond"), "one line\r\nsecond");
}

TEST(DisplayText, AnUnchangedTextKeepsItsBytesAndAnEditedOneItsForm) {
    EXPECT_EQ(plat::StoredBytes("p\xC3\xA9", "p\xE9"), "p\xE9");
    EXPECT_EQ(plat::StoredBytes("p\xC3\xA9!", "p\xE9"), "p\xE9!");
    EXPECT_EQ(plat::StoredBytes("p\xC3\xA9!", "p\xC3\xA9"), "p\xC3\xA9!");
    EXPECT_EQ(plat::StoredBytes("new", ""), "new");
    EXPECT_EQ(plat::DisplayUtf8("\xED\xA0\x80"), "\xC3\xAD\xC2\xA0\xC2\x80");  // a surrogate is no UTF-8
    EXPECT_FALSE(plat::IsValidUtf8("\xC0\xAF"));
    EXPECT_FALSE(plat::IsValidUtf8("\xE2\x82"));
    EXPECT_TRUE(plat::IsValidUtf8("\xF0\x9F\x98\x80"));
}

class ListEditTest : public ::testing::Test {
protected:
    TempDir dir;
    std::string appFolder = dir.path() + "/";
    FakeView view;
    ScriptedPrompts prompts;
    TListEdit edit{appFolder, view, prompts};

    void SetUp() override { std::filesystem::create_directories(appFolder + "Lists"); }
    std::string File(const char* name) { return appFolder + "Lists/" + name; }
};

TEST_F(ListEditTest, EachNodeOpensItsListAndTheRootOpensNothing) {
    const char* files[] = {"starturls.txt", "useragents.lls", "webext.lls",
                           "exclude.lls",   "jslinks.lls",    "filetypecfg.lls"};
    const char* captions[] = {"List Editor - Starting URLs", "List Editor - Browser Emulation List",
                              "List Editor - Web File Extensions", "List Editor - File Extensions Not Crawled",
                              "List Editor - JavaScript Link Parse List", "List Editor - File Type Configuration"};
    edit.TreeView1DblClick(-1);
    EXPECT_EQ(edit.CurrentFile(), "");
    EXPECT_EQ(view.caption, "List Editor");
    for (int i = 0; i < 6; ++i) {
        dir.write(std::string("Lists/") + files[i], std::string("content ") + files[i]);
        edit.TreeView1DblClick(i);
        EXPECT_EQ(edit.CurrentFile(), File(files[i]));
        EXPECT_EQ(view.caption, captions[i]);
        EXPECT_EQ(view.text, std::string("content ") + files[i]);
        EXPECT_FALSE(view.modified);
    }
    EXPECT_EQ(view.busy, 0);
    EXPECT_EQ(view.busyShown, 6);
    EXPECT_TRUE(prompts.shown().empty());
}

TEST_F(ListEditTest, SaveWritesTheEditedBytesAndCreatesAMissingListOwnerOnly) {
    EXPECT_FALSE(edit.RzToolbarButton1Click());
    EXPECT_EQ(prompts.LastText(), "There is no file selected");
    EXPECT_FALSE(std::filesystem::exists(File("starturls.txt")));

    edit.TreeView1DblClick(0);
    EXPECT_EQ(view.text, "");
    EXPECT_EQ(view.caption, "List Editor - Starting URLs");
    view.Type("http://127.0.0.1/\nhttp://localhost/caf\xC3\xA9");
    ASSERT_TRUE(edit.RzToolbarButton1Click());
    EXPECT_EQ(prompts.LastText(), File("starturls.txt") + " Saved Successfully");
    EXPECT_FALSE(view.modified);
    EXPECT_EQ(dir.read("Lists/starturls.txt"), "http://127.0.0.1/\r\nhttp://localhost/caf\xC3\xA9");
    EXPECT_EQ(std::filesystem::status(File("starturls.txt")).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

    // Every byte value survives an edit elsewhere in the file.
    dir.write("Lists/exclude.lls", EveryByte());
    edit.TreeView1DblClick(3);
    view.Type("\n.new");
    ASSERT_TRUE(edit.RzToolbarButton1Click());
    // The file's first line break is its lone LF.
    EXPECT_EQ(dir.read("Lists/exclude.lls"), EveryByte() + "\n.new");
}

TEST_F(ListEditTest, AListThatCannotBeWrittenShowsItsPathAndCauseAndKeepsTheEdit) {
    std::filesystem::create_directories(File("webext.lls"));  // a folder where the file should be
    edit.TreeView1DblClick(2);
    EXPECT_EQ(view.text, "");
    view.Type(".htm");
    EXPECT_FALSE(edit.RzToolbarButton1Click());
    const std::string text = prompts.LastText();
    EXPECT_EQ(text.rfind("An Error Occurred Saving: " + File("webext.lls") + "\r\n", 0), 0u) << text;
    EXPECT_GT(text.size(), ("An Error Occurred Saving: " + File("webext.lls") + "\r\n").size()) << "no cause";
    EXPECT_EQ(prompts.shown().back().type, plat::TMsgDlgType::mtError);
    EXPECT_TRUE(view.modified);
    EXPECT_EQ(view.text, ".htm");
    EXPECT_EQ(edit.CurrentFile(), File("webext.lls"));

    // Closing asks; Yes tries to save again, fails and keeps the window open.
    prompts.AnswerMessage(TModalResult::mrYes);
    EXPECT_FALSE(edit.FormCloseQuery());
    EXPECT_EQ(prompts.LastText().rfind("An Error Occurred Saving: ", 0), 0u);
    EXPECT_EQ(view.text, ".htm");
}

TEST_F(ListEditTest, AListThatCannotBeReadLeavesNoFileCurrent) {
    dir.write("Lists/jslinks.lls", "keep me");
    std::filesystem::remove(File("jslinks.lls"));
    // Reading this process's memory at offset 0 fails, for root too.
    std::filesystem::create_symlink("/proc/self/mem", File("jslinks.lls"));
    edit.TreeView1DblClick(4);
    EXPECT_EQ(prompts.LastText(), "Error loading list.");
    EXPECT_EQ(edit.CurrentFile(), "");
    EXPECT_FALSE(view.modified);
    view.Type("typed");
    EXPECT_FALSE(edit.RzToolbarButton1Click());
    EXPECT_EQ(prompts.LastText(), "There is no file selected");
    EXPECT_TRUE(std::filesystem::is_symlink(File("jslinks.lls")));
    // Nothing open: closing asks nothing.
    EXPECT_TRUE(edit.FormCloseQuery());
}

TEST_F(ListEditTest, UnsavedChangesAreAskedAboutBeforeAnotherListOpens) {
    const std::string opening = "The file you are editing has changed.\nDo you wish to save the changes?";
    dir.write("Lists/starturls.txt", "http://a/\r\n");
    dir.write("Lists/useragents.lls", "IE=x\r\n");
    struct Case {
        TModalResult answer;
        const char* caption;      // after the double-click on the second list
        const char* text;
        const char* file;         // starturls.txt afterwards
    };
    const Case cases[] = {
        {TModalResult::mrCancel, "List Editor - Starting URLs", "http://a/\nhttp://b/", "http://a/\r\n"},
        {TModalResult::mrNo, "List Editor - Browser Emulation List", "IE=x\n", "http://a/\r\n"},
        {TModalResult::mrYes, "List Editor - Browser Emulation List", "IE=x\n", "http://a/\r\nhttp://b/"},
    };
    for (const Case& c : cases) {
        dir.write("Lists/starturls.txt", "http://a/\r\n");
        view.modified = false;
        edit.TreeView1DblClick(0);
        view.text = "http://a/\nhttp://b/";
        view.modified = true;
        const size_t before = prompts.shown().size();
        prompts.AnswerMessage(c.answer);
        edit.TreeView1DblClick(1);
        ASSERT_GT(prompts.shown().size(), before);
        EXPECT_EQ(prompts.shown()[before].text, opening);
        EXPECT_EQ(prompts.shown()[before].buttons, plat::TMsgDlgButtons::mbYesNoCancel);
        EXPECT_EQ(view.caption, c.caption);
        EXPECT_EQ(view.text, c.text);
        EXPECT_EQ(dir.read("Lists/starturls.txt"), c.file);
        EXPECT_EQ(view.busy, 0);
    }
    EXPECT_EQ(prompts.Unused(), 0u);
}

TEST_F(ListEditTest, ClosingAsksOnlyAboutAModifiedOpenList) {
    const std::string closing =
        "The file you are editing has changed.\nDo you wish to save the changes before closing?";
    // Typing before any list is open asks nothing.
    view.Type("scratch");
    EXPECT_TRUE(edit.FormCloseQuery());
    EXPECT_TRUE(prompts.shown().empty());

    edit.TreeView1DblClick(5);
    EXPECT_TRUE(edit.FormCloseQuery());  // unmodified
    view.Type("Image=.png;");
    prompts.AnswerMessage(TModalResult::mrCancel);
    EXPECT_FALSE(edit.FormCloseQuery());
    EXPECT_EQ(prompts.LastText(), closing);
    prompts.AnswerMessage(TModalResult::mrNo);
    EXPECT_TRUE(edit.FormCloseQuery());
    EXPECT_FALSE(std::filesystem::exists(File("filetypecfg.lls")));
    prompts.AnswerMessage(TModalResult::mrYes);
    EXPECT_TRUE(edit.FormCloseQuery());
    EXPECT_EQ(dir.read("Lists/filetypecfg.lls"), "Image=.png;");
}

}  // namespace
