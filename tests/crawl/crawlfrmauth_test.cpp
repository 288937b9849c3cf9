#include <gtest/gtest.h>

#include "platform/credentials.h"
#include "platform/strings.h"
#include "tests/crawl/formauth_fixture.h"

#include <filesystem>

using prowl::Tcrawlfrmauth;

namespace {

// The fixture gives this URL to dlg, and the hand-written files below carry it in FormURL; if the
// two differed, LoadFormData would return false.
const char* const kPage = "http://127.0.0.1/login.htm";

class FormAuth : public testsupport::FormAuthSession {
protected:
    FormAuth() { dlg.SetPageUrl(kPage); }
};

// Two real forms stand among things that must not count: a form inside a comment, a formula tag
// that only begins like form, and a form without an end tag. Attribute values come in single
// quotes, in double quotes and bare.
const std::string kTwoForms =
    "<html><body>\r\n"
    "<FORM name='search' action=\"/find.asp?x=1\" method=get id=f1>\r\n"
    "<input name=q></form>\r\n"
    "<!-- <form name=old action=old.asp></form> -->\r\n"
    "<formula>not a form</formula>\r\n"
    "<form action=login.asp METHOD=post enctype=\"multipart/form-data\">\r\n"
    "<input name=user value=\" me \"><input type=password name=pw><input name=''>\r\n"
    "<input type=submit name=go value=Go><input type=hidden name=t value=7>\r\n"
    "</form>\r\n"
    "<form name=unclosed action=x.asp><input name=z>\r\n"
    "</body></html>";

}  // namespace

TEST_F(FormAuth, FindsEveryClosedFormWithItsHeaderValues) {
    ASSERT_TRUE(dlg.FindForms(kTwoForms));
    ASSERT_EQ(dlg.FormList.size(), 2u);
    const auto& a = dlg.FormList[0];
    const auto& b = dlg.FormList[1];
    EXPECT_EQ(a.Name, "search");
    EXPECT_EQ(a.Action, "/find.asp?x=1");
    EXPECT_EQ(a.Method, "get");
    EXPECT_EQ(a.Enctype, "");
    EXPECT_EQ(a.Id, "f1");
    // Start and End are one-based, like Pos. The first line is 14 characters with its line break,
    // so Start is 15; the form runs for 76 characters, so End is 91, the first character of the
    // end tag.
    EXPECT_EQ(a.Start, plat::Pos("<FORM", kTwoForms));
    EXPECT_EQ(a.End, plat::Pos("</form>", kTwoForms));
    EXPECT_EQ(b.Name, "[Unamed Form]");
    EXPECT_EQ(b.Method, "post");
    EXPECT_EQ(b.Enctype, "multipart/form-data");
    EXPECT_EQ(b.Kind, "form");

    // The picker's data: the name as caption, then action, method, enctype, id, start, end, kind.
    auto rows = dlg.PickerRows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].Caption, "[Unamed Form]");
    EXPECT_EQ(rows[1].SubItems,
              (std::vector<std::string>{"login.asp", "post", "multipart/form-data", "", plat::IntToStr(b.Start),
                                        plat::IntToStr(b.End), "form"}));
    EXPECT_EQ(dlg.FormName, "") << "with two forms nothing is chosen before the picker";

    // cfform pairs are found after the plain forms; a lone form without an end tag is no form.
    EXPECT_TRUE(dlg.FindForms("<cfform action=a.cfm><input name=n></cfform><form action=b>"));
    ASSERT_EQ(dlg.FormList.size(), 1u);
    EXPECT_EQ(dlg.FormList[0].Kind, "cfform");
    EXPECT_EQ(dlg.FormName, "[Unamed Form]") << "a single form is chosen at once";
    EXPECT_EQ(dlg.FormMethod, "GET");
    // A search that finds nothing returns false and also drops the forms of the search before it,
    // so no stale entry can be chosen.
    EXPECT_FALSE(dlg.FindForms("<form action=b><input name=n>"));
    EXPECT_TRUE(dlg.FormList.empty());
}

TEST_F(FormAuth, FormAttributesAreReadWithTheirEntitiesDecoded) {
    // Valid markup writes "&" in an attribute as "&amp;": the login must post to the real URL.
    const std::string page =
        "<form name=\"Tom &amp; Jerry\" action=\"login.asp?a=1&amp;b=&lt;2&gt;\" method=post "
        "enctype='text/plain' id='f&#39;1'><input name=u></form>";
    ASSERT_TRUE(dlg.FindForms(page));
    ASSERT_EQ(dlg.FormList.size(), 1u);
    EXPECT_EQ(dlg.FormList[0].Name, "Tom & Jerry");
    EXPECT_EQ(dlg.FormList[0].Action, "login.asp?a=1&b=<2>");
    EXPECT_EQ(dlg.FormList[0].Method, "post");
    EXPECT_EQ(dlg.FormList[0].Id, "f'1");
    EXPECT_EQ(dlg.PickerRows()[0].SubItems[0], "login.asp?a=1&b=<2>");
    EXPECT_EQ(dlg.AuthFormData().Action, "login.asp?a=1&b=<2>");
    EXPECT_EQ(dlg.AuthFormData().FormName, "Tom & Jerry");

    // Saved and loaded again, the action stays the decoded one.
    ASSERT_TRUE(dlg.SaveFormData());
    EXPECT_NE(app.read("formdata.xml").find("action=\"login.asp?a=1&amp;b=&lt;2&gt;\""), std::string::npos);
    // It holds user names and passwords: readable by its owner only.
    EXPECT_EQ(std::filesystem::status(app.file("formdata.xml")).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    Tcrawlfrmauth again(Folder(), db, prompts);
    again.SetPageUrl(kPage);
    ASSERT_TRUE(again.LoadFormData());
    EXPECT_EQ(again.FormAction, "login.asp?a=1&b=<2>");
}

// The steps build on each other: FindForms makes the list, ChooseForm takes a zero-based index
// into it, TakeChosenForm sets the block and labels, and FillFieldGrid makes the rows. PageText
// must hold the text that was searched, because Start and End are positions in it.
TEST_F(FormAuth, ChosenFormFillsTheGrid) {
    dlg.PageText = kTwoForms;
    ASSERT_TRUE(dlg.FindForms(dlg.PageText));
    dlg.ChooseForm(1);
    dlg.TakeChosenForm();
    const auto& f = dlg.FormList[1];
    // Start - 1 turns the one-based position into an offset. End points at the end tag, so the cut
    // leaves that tag out and it is added back.
    EXPECT_EQ(dlg.FormBlock, kTwoForms.substr(static_cast<size_t>(f.Start) - 1, static_cast<size_t>(f.End - f.Start)) +
                                 "</form>");
    EXPECT_EQ(dlg.FormNameLabel, "Form Name: [Unamed Form]");
    EXPECT_EQ(dlg.FormActionLabel, "Action: login.asp");
    EXPECT_EQ(dlg.FormMethodLabel, "Method: post Encoding Type:multipart/form-data");
    dlg.FillFieldGrid();
    // The value of user arrives trimmed, the input with an empty name gets no row, and the input
    // without a type counts as Text.
    EXPECT_EQ(Rows(), (std::vector<std::vector<std::string>>{{"user", "Text", "me"},
                                                             {"pw", "Password", ""},
                                                             {"go", "Submit", "Go"},
                                                             {"t", "Hidden", "7"}}));

    // An index out of range (a picker closed without a choice) keeps the earlier choice.
    dlg.ChooseForm(5);
    EXPECT_EQ(dlg.FormAction, "login.asp");
    // No form chosen at all: the grid is the header and one empty row.
    Tcrawlfrmauth fresh(Folder(), db, prompts);
    fresh.TakeChosenForm();
    fresh.FillFieldGrid();
    ASSERT_EQ(fresh.RowCount(), 2);
    EXPECT_EQ(fresh.FieldRows[0].Name, "");
}

// Grid row 0 is the header, so row n shows FieldRows[n - 1], and only column 2, the value, can be
// edited. The type decides without regard to case: reset and BUTTON are locked like Submit, and
// Hidden field like Hidden, while an empty type stays editable.
TEST_F(FormAuth, GridEditingRules) {
    dlg.FieldRows = {{"a", "Text", ""},   {"b", "Password", ""}, {"c", "Submit", ""}, {"d", "reset", ""},
                     {"e", "BUTTON", ""}, {"f", "Hidden", ""},   {"g", "Image", ""},  {"h", "Hidden field", ""},
                     {"i", "Textarea", ""}, {"j", "", ""}};
    const bool editable[] = {true, true, false, false, false, false, false, false, true, true};
    for (int row = 1; row <= 10; ++row) {
        EXPECT_EQ(dlg.FieldGridCanEditCell(row, 2), editable[row - 1]) << "row " << row;
        EXPECT_FALSE(dlg.FieldGridCanEditCell(row, 0)) << "row " << row;
        EXPECT_FALSE(dlg.FieldGridCanEditCell(row, 1)) << "row " << row;
        EXPECT_EQ(dlg.FieldGridIsPasswordCell(row, 2), row == 2) << "row " << row;
        EXPECT_FALSE(dlg.FieldGridIsPasswordCell(row, 1));
    }
    EXPECT_FALSE(dlg.FieldGridCanEditCell(0, 2)) << "header";
    EXPECT_FALSE(dlg.FieldGridCanEditCell(11, 2)) << "beyond the last row";
}

// Compares the whole file, so attribute order, line breaks and the two blanks after FormField are
// fixed. Names, types and values are trimmed and escaped, the row with a blank name is left out,
// and an empty enctype is still written.
TEST_F(FormAuth, FormDataFileHasTheExactFormat) {
    dlg.FormName = "log\"in";
    dlg.FormAction = "a.asp?x=1&y=<2>";
    dlg.FormMethod = "post";
    dlg.FormEnctype = "";
    dlg.FieldRows = {{" user ", " Text ", " O'Neil & <co> "}, {"  ", "Text", "dropped"}, {"go", "Submit", "Go"}};
    dlg.SetPageUrl("http://127.0.0.1/a?b=1&c=2");
    ASSERT_TRUE(dlg.SaveFormData());
    EXPECT_EQ(app.read("formdata.xml"),
              "<?xml version=\"1.0\"?>\r\n"
              "<OstrivelFormData>\r\n"
              "<FormURL>\r\n"
              "http://127.0.0.1/a?b=1&amp;c=2\r\n"
              "</FormURL>\r\n"
              "<FormHeader name=\"log&quot;in\" action=\"a.asp?x=1&amp;y=&lt;2&gt;\" method=\"post\" enctype=\"\" />\r\n"
              "<FormData>\r\n"
              "<FormField  name=\"user\" type=\"Text\" value=\"O&apos;Neil &amp; &lt;co&gt;\" />\r\n"
              "<FormField  name=\"go\" type=\"Submit\" value=\"Go\" />\r\n"
              "</FormData>\r\n"
              "</OstrivelFormData>\r\n");
    EXPECT_TRUE(prompts.shown().empty());
}

TEST_F(FormAuth, SaveAndLoadGiveBackTheSameForm) {
    dlg.FormName = "login";
    dlg.FormAction = "/cgi/login?next=a&b";
    dlg.FormMethod = "POST";
    dlg.FormEnctype = "text/plain";
    dlg.FieldRows = {{"user", "Text", "a&b <c> 'd' \"e\""}, {"pw", "Password", "p&ss \"w\"<rd>"},
                     {"", "Text", "no name"}, {"keep", "Checkbox", "1"}};
    ASSERT_TRUE(dlg.SaveFormData());
    plat::TStringList before;
    ASSERT_TRUE(dlg.GetFieldValues(before));
    EXPECT_EQ(before.ToVector(), (std::vector<std::string>{"user=a&b <c> 'd' \"e\"", "pw=p&ss \"w\"<rd>", "keep=1"}));

    std::string saved = app.read("formdata.xml");
    // Searches for the escaped spelling, because that is how an unprotected password would stand
    // in the file; a search for p&ss would miss it and pass.
    EXPECT_EQ(saved.find("p&amp;ss"), std::string::npos) << "no password in the clear:\n" << saved;
    EXPECT_EQ(saved.find("no name"), std::string::npos) << "a row without a name is not saved";

    // The page URL is matched without regard to case and surrounding blanks.
    Tcrawlfrmauth again(Folder(), db, prompts);
    again.SetPageUrl("  HTTP://127.0.0.1/Login.htm ");
    ASSERT_TRUE(again.LoadFormData());
    EXPECT_TRUE(again.Loaded);
    plat::TStringList after;
    ASSERT_TRUE(again.GetFieldValues(after));
    EXPECT_EQ(after.ToVector(), before.ToVector());
    ASSERT_EQ(again.RowCount(), 4);
    EXPECT_EQ(again.FieldRows[1].Type, "Password");
    EXPECT_EQ(again.FieldRows[1].Value, "p&ss \"w\"<rd>") << "shown in plain text after loading";
    auto data = again.AuthFormData();
    EXPECT_EQ(data.FormName, "login");
    EXPECT_EQ(data.Action, "/cgi/login?next=a&b");
    EXPECT_EQ(data.Method, "POST");
    EXPECT_EQ(data.Enctype, "text/plain");
    EXPECT_EQ(data.Fields.ToVector(), before.ToVector());
    EXPECT_EQ(again.FormMethodLabel, "Method: POST Encoding Type:text/plain");

    // The file of another page is not loaded and changes nothing.
    Tcrawlfrmauth other(Folder(), db, prompts);
    other.SetPageUrl("http://127.0.0.1/other.htm");
    EXPECT_FALSE(other.LoadFormData());
    EXPECT_FALSE(other.Loaded);
    // Five is the row count of a fresh dialog, so the refused load left the grid alone.
    EXPECT_EQ(other.RowCount(), 5);
    EXPECT_EQ(other.FormNameLabel, "");
}

// A password in the old scrambled form can still be read, but the next save writes it in the
// protected form. The type is matched without regard to case: PASSWORD is decoded on loading and
// keeps its spelling when saved.
TEST_F(FormAuth, OldScrambledPasswordLoadsAndIsSavedProtected) {
    const std::string old = plat::ScramblePassword("s3cret!");
    app.write("formdata.xml",
              "<?xml version=\"1.0\"?>\r\n<OstrivelFormData>\r\n<FormURL>\r\nhttp://127.0.0.1/login.htm\r\n</FormURL>\r\n"
              "<FormHeader name=\"f\" action=\"in.asp\" method=\"post\" enctype=\"\" />\r\n<FormData>\r\n"
              "<FormField  name=\"u\" type=\"Text\" value=\"bob\" />\r\n"
              "<FormField  name=\"p\" type=\"PASSWORD\" value=\"" + old + "\" />\r\n"
              "</FormData>\r\n</OstrivelFormData>\r\n");
    ASSERT_TRUE(dlg.LoadFormData());
    ASSERT_EQ(dlg.RowCount(), 3);
    EXPECT_EQ(dlg.FieldRows[1].Value, "s3cret!");

    ASSERT_TRUE(dlg.SaveFormData());
    std::string saved = app.read("formdata.xml");
    EXPECT_EQ(saved.find("s3cret"), std::string::npos) << saved;
    EXPECT_EQ(saved.find(old), std::string::npos) << "the old form is never written again";
    size_t v = saved.find("type=\"PASSWORD\" value=\"");
    ASSERT_NE(v, std::string::npos);
    // 23 is the length of the searched text, so v + 23 is the first character of the value, which
    // runs up to the next quote. The assertion above must stop a miss, since npos + 23 would wrap
    // around to 22.
    std::string stored = saved.substr(v + 23, saved.find('"', v + 23) - (v + 23));
    EXPECT_TRUE(plat::IsProtectedPassword(stored)) << stored;
    EXPECT_EQ(db.DecodePassword(stored), "s3cret!");
}

// Loading needs the root element and a FormURL that matches the page; header and fields are
// optional. The header only case therefore loads, yet without fields the grid keeps its rows.
TEST_F(FormAuth, DamagedOrForeignFilesLoadNothingOrWhatTheyHold) {
    struct Case {
        const char* what;
        std::string file;
        bool loads;
    };
    const std::string head = "<OstrivelFormData><FormURL>http://127.0.0.1/login.htm</FormURL>";
    const Case cases[] = {
        {"no file", "", false},
        {"no root element", "<FormURL>http://127.0.0.1/login.htm</FormURL>", false},
        {"no FormURL", "<OstrivelFormData><FormData></FormData></OstrivelFormData>", false},
        {"another page", "<OstrivelFormData><FormURL>http://127.0.0.1/x</FormURL></OstrivelFormData>", false},
        {"header only", head + "<FormHeader action='a' /></OstrivelFormData>", true},
    };
    for (const Case& c : cases) {
        // Without this, the no file case could find a file left from before, since an empty text
        // only means that nothing is written.
        std::filesystem::remove(app.file("formdata.xml"));
        if (!c.file.empty()) app.write("formdata.xml", c.file);
        Tcrawlfrmauth d(Folder(), db, prompts);
        d.SetPageUrl(kPage);
        EXPECT_EQ(d.LoadFormData(), c.loads) << c.what;
        EXPECT_EQ(d.RowCount(), 5) << c.what << ": the grid keeps its empty rows";
    }

    // Defaults for a header without name and method; fields without a name or a type are
    // skipped; a missing header leaves all four values empty.
    app.write("formdata.xml", head + "<FormHeader action=\"a.asp\" /><FormData>"
                                     "<FormField name=\"x\" value=\"1\" /><FormField type=\"Text\" value=\"2\" />"
                                     "<FormField name=\"ok\" type=\"Text\" value=\" 3 \" /></FormData></OstrivelFormData>");
    ASSERT_TRUE(dlg.LoadFormData());
    EXPECT_EQ(dlg.FormName, "[Unamed Form]");
    EXPECT_EQ(dlg.FormMethod, "GET");
    EXPECT_EQ(dlg.FormAction, "a.asp");
    // Of the three fields only ok has both a name and a type, and its value is trimmed from " 3 "
    // to "3".
    EXPECT_EQ(Rows(), (std::vector<std::vector<std::string>>{{"ok", "Text", "3"}}));

    app.write("formdata.xml", head + "<FormData><FormField name=\"ok\" type=\"Text\" value=\"3\" /></FormData></OstrivelFormData>");
    Tcrawlfrmauth noHeader(Folder(), db, prompts);
    noHeader.SetPageUrl(kPage);
    ASSERT_TRUE(noHeader.LoadFormData());
    // The placeholder name and GET are for a header that lacks those attributes; with no header at
    // all, nothing is filled in.
    EXPECT_EQ(noHeader.FormName, "");
    EXPECT_EQ(noHeader.FormMethod, "");
    EXPECT_EQ(noHeader.FormMethodLabel, "Method: ");
    EXPECT_TRUE(prompts.shown().empty());
}

TEST_F(FormAuth, FileLivesInTheProgramOrProjectFolder) {
    EXPECT_EQ(dlg.FormDataPath, Folder() + "formdata.xml");
    dlg.SetProjectName("Site A");
    EXPECT_EQ(dlg.FormDataPath, Folder() + "Projects/Site A/formdata.xml");
    dlg.SetProjectName("  Site A ");  // the project's folder is named by the trimmed name
    EXPECT_EQ(dlg.FormDataPath, Folder() + "Projects/Site A/formdata.xml");
    dlg.SetProjectName("");
    EXPECT_EQ(dlg.FormDataPath, Folder() + "formdata.xml");
    // The name becomes a folder name. With ".." the path would be Projects/../formdata.xml, which
    // is the program folder's own file, and a name with a separator could point to a folder other
    // than the project's own.
    for (const char* bad : {"..", "../etc", "a/b", "a\\b"})
        EXPECT_THROW(dlg.SetProjectName(bad), prowl::EFormAuthError) << bad;
    EXPECT_EQ(dlg.FormDataPath, Folder() + "formdata.xml") << "a refused name changes nothing";
}

// The project's folder doesn't exist, and saving must not create it: the save returns false and
// shows one error that names the full path.
TEST_F(FormAuth, FailedSaveShowsPathAndCauseAndWritesNothing) {
    dlg.SetProjectName("Missing");
    dlg.FieldRows = {{"user", "Text", "x"}};
    EXPECT_FALSE(dlg.SaveFormData());
    ASSERT_EQ(prompts.shown().size(), 1u);
    EXPECT_EQ(prompts.shown()[0].type, plat::TMsgDlgType::mtError);
    const std::string text = prompts.LastText();
    // rfind at position 0 tests for a prefix. The cause after the line break has no fixed wording
    // here, so the next check only asks that some text follows.
    EXPECT_EQ(text.rfind("Error Saving Form Data: " + dlg.FormDataPath + "\r\n", 0), 0u) << text;
    EXPECT_GT(text.size(), ("Error Saving Form Data: " + dlg.FormDataPath + "\r\n").size()) << "the cause follows";
    EXPECT_FALSE(std::filesystem::exists(app.file("Projects")));
}
