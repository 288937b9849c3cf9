/*
 * Runs the form login dialog's page fetch against a local scripted HTTP server. Button4Click
 * requests the page URL, stores the page in a temp file, finds its forms, asks SelectForm when
 * there are two, and fills the field grid. The tests script a route, set the URL, click, then read
 * the grid, the recorded request and the prompts. A failed fetch ends in a warning, while a URL
 * refused up front raises EFormAuthError.
 */
#include <gtest/gtest.h>

#include "platform/httpclient.h"
#include "tests/crawl/formauth_fixture.h"
#include "tests/support/httpserver.h"
#include "tests/support/ports.h"

#include <filesystem>

using prowl::Tcrawlfrmauth;
using testsupport::ScriptedResponse;

namespace {

ScriptedResponse Page(int status, std::string body) {
    ScriptedResponse r;
    r.status = status;
    r.body = std::move(body);
    return r;
}

const char* const kNoForms =
    "The page contains no forms. The page must contain at least one FORM element to use this feature.";

// Picking the second form must give its four fields without the first form's q. In the select the
// second option is marked selected, so its row has to read fr and not en.
const std::string kTwoForms =
    "<html><body>\n"
    "<form name=search action=/find method=get><input name=q value=x></form>\n"
    "<form name=login action=/in method=post><input name=user><input type=password name=pw>\n"
    "<select name=lang><option value=en>English<option value=fr selected>French</select>\n"
    "<input type=submit name=go value=Enter></form>\n"
    "</body></html>\n";

// Puts a scripted picker into the dialog: the callback records the rows it was offered and returns
// pickAnswer, a zero-based row. The default 1 takes the second form; -1 plays a picker closed
// without a choice.
class FormAuthFetch : public testsupport::FormAuthSession {
protected:
    FormAuthFetch() {
        plat::NetworkGlobalInit();
        dlg.HTTPS.Timeout = 10;
        dlg.SelectForm = [this](const std::vector<prowl::TFormPickerRow>& rows) {
            picked.push_back(rows);
            return pickAnswer;
        };
    }

    testsupport::TestHttpServer server;
    std::vector<std::vector<prowl::TFormPickerRow>> picked;
    int pickAnswer = 1;
};

}  // namespace

TEST_F(FormAuthFetch, TwoFormsGoThroughThePickerAndTheChosenOneFillsTheGrid) {
    ScriptedResponse page;
    page.body = kTwoForms;
    page.headers = {{"Set-Cookie", "session=abc; Path=/"}};
    server.Route("/login.htm", page);
    server.Route("/check", ScriptedResponse{});
    auto cookies = std::make_shared<plat::TCookieStore>();
    // Both clients hold this one store: the dialog's client puts the page's cookie into it, and
    // the separate client further down sends it back.
    dlg.HTTPS.CookieStore = cookies;
    dlg.HTTPS.UserAgent = "QBRK - VTQ Scanner";
    dlg.SetPageUrl(server.Url("/login.htm"));

    dlg.Button4Click();
    EXPECT_TRUE(prompts.shown().empty()) << prompts.LastText();
    ASSERT_EQ(picked.size(), 1u);
    ASSERT_EQ(picked[0].size(), 2u);
    EXPECT_EQ(picked[0][0].Caption, "search");
    EXPECT_EQ(picked[0][0].SubItems[0], "/find");
    EXPECT_EQ(picked[0][1].Caption, "login");
    EXPECT_EQ(picked[0][1].SubItems[1], "post");
    EXPECT_EQ(Rows(), (std::vector<std::vector<std::string>>{
                          {"user", "Text", ""}, {"pw", "Password", ""}, {"lang", "Select", "fr"}, {"go", "Submit", "Enter"}}));
    EXPECT_EQ(dlg.FormNameLabel, "Form Name: login");
    EXPECT_EQ(dlg.FormActionLabel, "Action: /in");
    EXPECT_EQ(server.LastRequest().Header("User-Agent"), "QBRK - VTQ Scanner");

    // The page lies in the program's ~tmp folder, which the fetch made.
    EXPECT_EQ(dlg.TempFile, app.path() + "/~tmp/~ostfrmau.tmp");
    EXPECT_EQ(app.read("~tmp/~ostfrmau.tmp"), kTwoForms);

    // The session cookie is in the shared store, so the scan's clients send it.
    plat::TickHTTPS scan;
    scan.CookieStore = cookies;
    scan.SetURL(server.Url("/check"));
    scan.SetAction(plat::ickhttpsGet);
    EXPECT_EQ(server.LastRequest().Header("Cookie"), "session=abc");

    // Get Form again: the temp file is replaced; closing the picker keeps the earlier choice.
    page.body = kTwoForms + "<!-- changed -->";
    server.Route("/login.htm", page);
    pickAnswer = -1;
    dlg.Button4Click();
    EXPECT_EQ(picked.size(), 2u);
    EXPECT_EQ(dlg.FormName, "login");
    EXPECT_EQ(dlg.FieldRows.size(), 4u);
    EXPECT_EQ(app.read("~tmp/~ostfrmau.tmp"), page.body);
}

// A lone form is taken without calling SelectForm. The input has no type and becomes Text, the
// missing method shows as GET, and without an enctype the label has no encoding part.
TEST_F(FormAuthFetch, OneFormSkipsThePicker) {
    server.Route("/one", Page(200, "<FORM action=go.asp><input name=a value=1></FORM>"));
    dlg.SetPageUrl(server.Url("/one"));
    dlg.Button4Click();
    EXPECT_TRUE(picked.empty());
    EXPECT_EQ(Rows(), (std::vector<std::vector<std::string>>{{"a", "Text", "1"}}));
    EXPECT_EQ(dlg.FormMethodLabel, "Method: GET");
}

// FetchPage reports a failure by returning false after exactly one warning. Each case has its own
// dialog and prompt recorder, so that count can't include a warning from an earlier case.
TEST_F(FormAuthFetch, FailuresAreWarningsWithTheirCause) {
    struct Case {
        const char* what;
        std::string url;
        std::string expectPrefix;  // the warning's text starts so
        bool exact;
    };
    server.Route("/plain", Page(200, "<p>no form <!-- <form></form> --> here"));
    server.Route("/open", Page(200, "<form action=x><input name=a>"));
    // The body holds a closed form on purpose: the status must win, so the warning names the 404
    // instead of offering that form.
    server.Route("/gone", Page(404, "<form></form>"));
    const Case cases[] = {
        {"no form", server.Url("/plain"), kNoForms, true},
        {"a form without its end tag", server.Url("/open"), kNoForms, true},
        {"an error status", server.Url("/gone"), "Error Getting Form Authentication Page\nHTTP/1.1 404 Not Found", true},
        {"refused connection", "http://127.0.0.1:" + std::to_string(testsupport::ClosedPort()) + "/",
         "Error Getting Form Authentication Page\n[7] Error ", false},
    };
    for (const Case& c : cases) {
        testsupport::ScriptedPrompts seen;
        Tcrawlfrmauth d(app.path() + "/", db, seen);
        d.HTTPS.Timeout = 10;
        d.FieldRows = {{"kept", "Text", "1"}};
        d.SetPageUrl(c.url);
        EXPECT_FALSE(d.FetchPage()) << c.what;
        ASSERT_EQ(seen.shown().size(), 1u) << c.what;
        EXPECT_EQ(seen.shown()[0].type, plat::TMsgDlgType::mtWarning) << c.what;
        const std::string text = seen.LastText();
        if (c.exact)
            EXPECT_EQ(text, c.expectPrefix) << c.what;
        else
            EXPECT_TRUE(text.rfind(c.expectPrefix, 0) == 0 && text.size() > c.expectPrefix.size()) << c.what << ": " << text;
        // Repeats the failing fetch through the button handler, which must stop before it refills
        // the grid, so the row put in above survives.
        d.Button4Click();
        EXPECT_EQ(d.FieldRows.size(), 1u) << c.what << ": the grid is unchanged";
        EXPECT_EQ(d.FieldRows[0].Name, "kept") << c.what;
    }
}

TEST_F(FormAuthFetch, BlankAndNonHttpUrlsAreRefusedBeforeAnyRequest) {
    const std::pair<const char*, const char*> cases[] = {
        {"", "The URL for the page is blank."},
        {"   ", "The URL for the page is blank."},
        {"ftp://127.0.0.1/login.htm", "Invalid URL Scheme for use with this feature."},
        {"http:/127.0.0.1/", "Invalid URL Scheme for use with this feature."},
    };
    for (auto [url, message] : cases) {
        dlg.SetPageUrl(url);
        try {
            dlg.Button4Click();
            ADD_FAILURE() << "no error for [" << url << "]";
        } catch (const prowl::EFormAuthError& e) {
            EXPECT_STREQ(e.what(), message) << url;
        }
    }
    EXPECT_TRUE(prompts.shown().empty());
    EXPECT_FALSE(std::filesystem::exists(app.file("~tmp")));
}

// The route answers 401 with a Basic challenge until the Authorization header matches. Base64
// covers the whole user:password text, so blanks left around bob or pw would give a different
// header and another 401 instead of the one-row grid.
TEST_F(FormAuthFetch, WebUserAndPasswordAnswerTheSitesChallengeTrimmed) {
    server.Route("/secure", [](const testsupport::RecordedRequest& req) {
        if (req.Header("Authorization") != "Basic Ym9iOnB3") {  // "bob:pw"
            ScriptedResponse r = Page(401, "no");
            r.headers = {{"WWW-Authenticate", "Basic realm=\"site\""}};
            return r;
        }
        return Page(200, "<form action=in><input name=a></form>");
    });
    dlg.SetWebUser(" bob ");
    dlg.SetWebPassword(" pw ");
    dlg.SetPageUrl(server.Url("/secure"));
    dlg.Button4Click();
    EXPECT_TRUE(prompts.shown().empty()) << prompts.LastText();
    EXPECT_EQ(Rows(), (std::vector<std::vector<std::string>>{{"a", "Text", ""}}));
}
