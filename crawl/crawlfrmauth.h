// The login-form dialog's session, without any toolkit: fetch the login page, find its forms,
// let the user pick one, list its fields in a grid of name, type and value, keep the filled form
// in "formdata.xml" for the next scan of the same page, and hand the chosen form to the scan
// (AuthFormData). The Qt window (crawl/ui/crawlfrmauthf.h) shows this state and forwards events.
#pragma once
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/httpclient.h"
#include "platform/prompts.h"
#include "platform/stringlist.h"

namespace prowl {

class Tdb;

// An error of the dialog's commands that the user is meant to read.
class EFormAuthError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

constexpr int kFormAuthHelpContext = 1976;
constexpr const char* kUnnamedFormName = "[Unamed Form]";

// One form of the page as FindForms lists it. Start and End are 1-based positions in the page
// text of the form's start tag and of its end tag.
struct TFormEntry {
    std::string Name, Action, Method, Enctype, Id;
    int Start = 0, End = 0;
    std::string Kind = "form";  // "form" or "cfform"
};

// One row of the form picker: the form name as caption and the seven values as sub-items
// (action, method, enctype, id, start, end, kind); the first sub-item shows in column two.
struct TFormPickerRow {
    std::string Caption;
    std::vector<std::string> SubItems;
};

// One grid row below the header.
struct TFieldRow {
    std::string Name, Type, Value;
};

// What the dialog hands back to the Start command.
struct TAuthFormData {
    plat::TStringList Fields;  // name=value per named row, both trimmed, passwords in plain text
    std::string Action;        // as written in the page
    std::string Method;        // "GET" when the form has none
    std::string FormName;      // "[Unamed Form]" when the form has none
    std::string Enctype;
};

class Tcrawlfrmauth {
public:
    // appFolder: the program folder with its trailing "/". db prepares stored passwords; prompts
    // shows the warnings and errors of the commands.
    Tcrawlfrmauth(std::string appFolder, Tdb& db, plat::Prompts& prompts);

    // Set by the main window before the dialog is shown.
    void SetPageUrl(const std::string& url) { pageUrl_ = url; }
    const std::string& PageUrl() const { return pageUrl_; }
    void SetWebUser(const std::string& user) { webUser_ = user; }
    void SetWebPassword(const std::string& password) { webPassword_ = password; }
    std::string ProxyServer;  // "host:port"; empty for a direct connection
    std::string ProxyUser, ProxyPassword;
    int SecurityFlags = 0;
    // The form-data file: appFolder + "formdata.xml" without a project, else
    // appFolder + "Projects/" + name (trimmed) + "/formdata.xml". Throws EFormAuthError for a name that
    // is not a valid project name (it could point outside the program folder).
    void SetProjectName(const std::string& name);

    // Command handlers of the dialog.
    void FormShow();       // the page label
    // Fills the dialog from the form-data file when that file belongs to this page.
    bool LoadFormData();
    // Get Form: fetch the page, find its forms, let the user pick one, list its fields.
    // Throws EFormAuthError for a blank or non-http(s) page URL; every other failure is shown.
    void Button4Click();
    // Writes the form-data file; on failure shows the error with the path and returns false.
    bool SaveFormData();

    // Downloads the page into "~tmp/~ostfrmau.tmp" (the folder is made first) and loads its
    // lines into PageLines; true when it holds a form. An error status (400 and up) counts as a
    // failed download. Throws EFormAuthError for a blank or non-http(s) page URL; a failed
    // download or a page without forms is shown as a warning.
    bool FetchPage();

    // Lists the forms of text (the page as fetched); true when any. With one form, it becomes
    // the chosen form. Entities in the forms' attribute values are decoded.
    bool FindForms(const std::string& text);
    // Makes entry i of FormList the chosen form (an index out of range changes nothing).
    void ChooseForm(int i);
    // After a choice: the labels, and FormBlock as the chosen form's part of PageText (from its
    // start tag up to its end tag) closed with "</" + FormKind + ">".
    void TakeChosenForm();
    // The chosen form's fields into the grid (from FormBlock).
    void FillFieldGrid();
    // The named rows as name=value, both trimmed; true unless reading the grid failed.
    bool GetFieldValues(plat::TStringList& list) const;
    TAuthFormData AuthFormData() const;
    std::vector<TFormPickerRow> PickerRows() const;

    // Grid rules; rows count the header as row 0, columns from 0.
    bool FieldGridCanEditCell(int ARow, int ACol) const;
    bool FieldGridIsPasswordCell(int ARow, int ACol) const;

    // The grid below its header row (4 empty rows at start).
    std::vector<TFieldRow> FieldRows;
    // Row count as the grid shows it, header included.
    int RowCount() const { return static_cast<int>(FieldRows.size()) + 1; }

    // The client that fetches the page. The main window sets its Timeout and UserAgent, and its
    // CookieStore to the scan's store, so the session the login starts is the scan's.
    plat::TickHTTPS HTTPS;

    // Working state.
    std::string FormDataPath;
    std::string TempFile;  // where the page was downloaded
    plat::TStringList PageLines;
    std::string PageText;  // the fetched page, lines joined with CR LF (what the hidden editor held)
    std::vector<TFormEntry> FormList;
    std::string FormName, FormAction, FormMethod, FormEnctype, FormId;
    int FormStart = 0, FormEnd = 0;
    std::string FormKind = "form";
    std::string FormBlock;  // the chosen form's markup, closed with its end tag
    bool Loaded = false;

    // Label texts.
    std::string PageUrlLabel, FormNameLabel, FormActionLabel, FormMethodLabel;

    // The picker: shows the rows and returns the chosen index, or -1 when closed otherwise.
    // Unset: closed without a choice.
    std::function<int(const std::vector<TFormPickerRow>&)> SelectForm;

    // Called with true before a download and with false after it (the busy cursor).
    std::function<void(bool busy)> OnBusy;

    const std::string& AppFolder() const { return appFolder_; }

private:
    void SetLabels();
    std::string appFolder_;
    Tdb& db_;
    plat::Prompts& prompts_;
    std::string pageUrl_, webUser_, webPassword_;
};

}  // namespace prowl
