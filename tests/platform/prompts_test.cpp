#include <gtest/gtest.h>
#include <gtest/gtest-spi.h>

#include "platform/prompts.h"
#include "tests/support/scripted_prompts.h"

using namespace plat;
using testsupport::ScriptedPrompts;

TEST(Prompts, DialogFilterAndDefaultExtension) {
    using Pairs = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(SplitDialogFilter("HTML Files (*.htm;*.html)|*.htm;*.html|All Files (*.*)|*.*"),
              (Pairs{{"HTML Files (*.htm;*.html)", "*.htm;*.html"}, {"All Files (*.*)", "*.*"}}));
    EXPECT_EQ(SplitDialogFilter("Link Scan Results|*.qbrklsr"), (Pairs{{"Link Scan Results", "*.qbrklsr"}}));
    EXPECT_EQ(SplitDialogFilter(""), Pairs{});
    EXPECT_EQ(SplitDialogFilter("dangling"), Pairs{});
    EXPECT_EQ(DialogFilterEntry("HTML Files (*.htm;*.html)", "*.htm;*.html"), "HTML Files (*.htm *.html)");
    EXPECT_EQ(DialogFilterEntry("CSV Files (*.csv)", "*.csv"), "CSV Files (*.csv)");
    EXPECT_EQ(DialogFilterEntry("Link Scan Results", "*.qbrklsr"), "Link Scan Results (*.qbrklsr)");
    EXPECT_EQ(DialogFilterEntry("Notes (draft)", "*.txt"), "Notes (draft) (*.txt)");

    struct Case {
        const char* name;
        const char* ext;
        const char* want;
    } cases[] = {
        {"/r/report", "htm", "/r/report.htm"}, {"/r/report.html", "htm", "/r/report.html"},
        {"/r.d/report", "csv", "/r.d/report.csv"}, {"/r/report", "", "/r/report"},
        {"", "htm", ""}, {"/r/", "htm", "/r/"},
    };
    for (const Case& c : cases) EXPECT_EQ(WithDefaultExt(c.name, c.ext), c.want) << c.name;
}

TEST(Prompts, ShortcutsShowTheirKindAndInputBoxKeepsTheDefaultOnCancel) {
    ScriptedPrompts p;
    p.Information("saved");
    p.Warning("careful");
    p.Error("Could not save the options.");
    p.AnswerMessage(TModalResult::mrNo);
    EXPECT_EQ(p.Confirm("Do you wish to continue with save?", TMsgDlgButtons::mbYesNo), TModalResult::mrNo);
    // The two answers are taken in order: nullopt is a cancel, which gives back "dflt", and
    // "MyProj" goes to the second box.
    p.AnswerInput(std::nullopt);
    p.AnswerInput(std::string("MyProj"));
    EXPECT_EQ(p.InputBox("Project Name", "Enter name for this Project", "dflt"), "dflt");
    EXPECT_EQ(p.InputBox("Project Name", "Enter name for this Project", ""), "MyProj");

    // Three notices, one question and two input boxes make six; the notices needed no queued
    // answer.
    ASSERT_EQ(p.shown().size(), 6u);
    EXPECT_EQ(p.shown()[0].type, TMsgDlgType::mtInformation);
    EXPECT_EQ(p.shown()[1].type, TMsgDlgType::mtWarning);
    EXPECT_EQ(p.shown()[2].type, TMsgDlgType::mtError);
    EXPECT_EQ(p.shown()[3].type, TMsgDlgType::mtConfirmation);
    EXPECT_EQ(p.shown()[4].caption, "Project Name");
    // Input boxes count in shown() but add nothing to Texts(), hence four texts.
    EXPECT_EQ(p.Texts(), (std::vector<std::string>{"saved", "careful", "Could not save the options.",
                                                   "Do you wish to continue with save?"}));
    EXPECT_EQ(p.Unused(), 0u);
}

TEST(ScriptedPrompts, FileDialogsRecordWhatTheyShowAndApplyTheDefaultExtension) {
    ScriptedPrompts p;
    p.AnswerFile(std::string("/tmp/x/results"));
    p.AnswerFile(std::nullopt);
    TFileDialog d;
    d.Filter = "Link Scan Results|*.qbrklsr";
    d.DefaultExt = "qbrklsr";
    d.InitialDir = "/app/Results/";
    ASSERT_TRUE(p.SaveFileDialog(d));
    EXPECT_EQ(d.FileName, "/tmp/x/results.qbrklsr");
    // Cleared so that the check after the cancelled dialog proves no name was written.
    d.FileName.clear();
    EXPECT_FALSE(p.OpenFileDialog(d));
    EXPECT_EQ(d.FileName, "");
    ASSERT_EQ(p.shown().size(), 2u);
    EXPECT_EQ(p.shown()[0].kind, ScriptedPrompts::Kind::SaveFile);
    EXPECT_EQ(p.shown()[0].dialog.InitialDir, "/app/Results/");
    EXPECT_EQ(p.shown()[1].kind, ScriptedPrompts::Kind::OpenFile);
}

TEST(ScriptedPrompts, UnexpectedQuestionsFailTheTest) {
    // The macro passes only on exactly one failure containing the given text, so the inner
    // EXPECT_EQ must hold too: the unanswered question has to return mrCancel.
    EXPECT_NONFATAL_FAILURE(
        {
            ScriptedPrompts p;
            EXPECT_EQ(p.Confirm("Overwrite?", TMsgDlgButtons::mbYesNoCancel), TModalResult::mrCancel);
        },
        "unscripted question");
    // mrYes is not among the OK and Cancel buttons, so it is refused and mrCancel comes back.
    EXPECT_NONFATAL_FAILURE(
        {
            ScriptedPrompts p;
            p.AnswerMessage(TModalResult::mrYes);
            EXPECT_EQ(p.Confirm("Generate?", TMsgDlgButtons::mbOKCancel), TModalResult::mrCancel);
        },
        "not a button");
    EXPECT_NONFATAL_FAILURE(
        {
            ScriptedPrompts p;
            std::string v;
            EXPECT_FALSE(p.InputQuery("c", "p", v));
        },
        "unscripted input box");
}
