/*
 * Gives small pieces of HTML to ListFormControls and compares the controls it returns, in document
 * order, with a table of expected ones. ExpectControls does the comparison for both tests and also
 * runs each control through ControlFieldType.
 */
#include <gtest/gtest.h>

#include "crawl/formcontrols.h"

using prowl::ListFormControls;
using prowl::TFormControl;
using prowl::TFormControlKind;

namespace {

struct Expected {
    const char* name;
    const char* fieldType;
    TFormControlKind kind;
    const char* value;
};

void ExpectControls(const std::string& markup, const std::vector<Expected>& want) {
    std::vector<TFormControl> got = ListFormControls(markup);
    // Stops here when the counts differ, since the loop below indexes got by the size of want.
    ASSERT_EQ(got.size(), want.size()) << markup;
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(got[i].Name, want[i].name) << "control " << i;
        EXPECT_EQ(prowl::ControlFieldType(got[i]), want[i].fieldType) << "control " << i;
        EXPECT_EQ(got[i].Kind, want[i].kind) << "control " << i;
        EXPECT_EQ(got[i].Value, want[i].value) << "control " << i;
    }
}

}  // namespace

TEST(FormControls, InputsTextareasAndSelectsInDocumentOrder) {
    const std::string form =
        "<form action=login.asp>\r\n"
        "<INPUT NAME=user value='jo &amp; co'>\r\n"
        "<input type=\"Password\" name=\"pw\">\r\n"
        "<input type=hidden name=token value=\"a b\"/>\r\n"
        "<p>Remember <input type=checkbox name=keep value=1 checked></p>\r\n"
        "<textarea name=note rows=2>line &lt;1&gt;\r\nline 2</textarea>\r\n"
        "<select name=lang><option value=en>English<option value=fr selected>French</select>\r\n"
        "<select name=site size=3><option>North</option><option>South</option></select>\r\n"
        "<input type=submit value=Go>\r\n"
        "<input type=submit name=go value=\"Log in\">\r\n"
        "</form>";
    // Tag names match in either case, while a type keeps its spelling, as "Password" does, and a
    // missing type reads as "text". Entities are decoded in values and in textarea text. A select
    // takes the value of its selected option, "fr"; without one it takes the first option, and
    // that option's text when it has no value, "North". The size of 3 turns the second select into
    // a list box.
    ExpectControls(form, {
                             {"user", "text", TFormControlKind::OneLineEdit, "jo & co"},
                             {"pw", "Password", TFormControlKind::OneLineEdit, ""},
                             {"token", "hidden", TFormControlKind::Other, "a b"},
                             {"keep", "checkbox", TFormControlKind::Other, "1"},
                             {"note", "textarea", TFormControlKind::MultiLineEdit, "line <1>\r\nline 2"},
                             {"lang", "select", TFormControlKind::ComboBox, "fr"},
                             {"site", "select", TFormControlKind::ListBox, "North"},
                             {"", "submit", TFormControlKind::Other, "Go"},
                             {"go", "submit", TFormControlKind::Other, "Log in"},
                         });
}

TEST(FormControls, CommentsScriptsAndBrokenTagsHideNoRealControl) {
    // A control inside a comment or a script is not part of the form; a malformed tag is
    // stepped over without losing the controls after it; an unclosed textarea runs to the end.
    const std::string form =
        "<form><!-- <input name=old> -->"
        "<script>document.write('<input name=fake>')</script>"
        "<input name=a <b> <input name=b value=2>"
        "<textarea name=t>rest";
    // The tag of a is broken by the '<' inside it, so that control is lost, but reading resumes in
    // time for b. Neither "old" nor "fake" appears.
    ExpectControls(form, {
                             {"b", "text", TFormControlKind::OneLineEdit, "2"},
                             {"t", "textarea", TFormControlKind::MultiLineEdit, "rest"},
                         });
    EXPECT_TRUE(ListFormControls("").empty());
    // A '<' followed by a space opens no tag.
    EXPECT_TRUE(ListFormControls("plain text, no tags < 1").empty());
}
