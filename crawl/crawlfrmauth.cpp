#include "crawl/crawlfrmauth.h"

#include "crawl/formcontrols.h"
#include "crawl/parseutils.h"
#include "crawl/tagscan.h"
#include "crawl/webdm.h"
#include "platform/apppaths.h"
#include "platform/files.h"
#include "platform/strings.h"

namespace prowl {

namespace {

constexpr size_t npos = std::string::npos;
constexpr const char* CRLF = "\r\n";

// The first word of a type cell in lower case: what the grid rules test.
std::string TypeWord(const std::string& type) {
    // A one-word type has no blank, and substr takes the resulting npos as "to the end", so the
    // word is kept whole.
    std::string t = plat::Trim(type);
    size_t blank = t.find_first_of(" \t");
    return plat::LowerCase(t.substr(0, blank));
}

// "password" -> "Password".
std::string Capitalized(const std::string& s) {
    std::string r = plat::LowerCase(s);
    if (!r.empty()) r[0] = plat::UpCaseChar(r[0]);
    return r;
}

// Wraps ParseTag for callers that need only the attributes, the end and perhaps the name. The end
// is 1-based and counted from the start of the view passed in, not of the whole page.
bool ReadTag(std::string_view text, plat::TStringList& attrs, int& end, std::string* name = nullptr) {
    std::string n;
    bool selfClosing = false, commentFound = false;
    int commentPos = 0, start = 0;
    bool ok = ParseTag(text, n, attrs, selfClosing, commentFound, commentPos, end, start);
    if (name) *name = n;
    return ok;
}

// Entities are decoded only after the tag has been split, so an encoded quote inside a value
// cannot end that value early.
std::string DecodedAttr(const plat::TStringList& attrs, std::string_view name, bool* found) {
    return DecodeEntities(TagAttrValue(attrs, name, found));
}

}  // namespace

Tcrawlfrmauth::Tcrawlfrmauth(std::string appFolder, Tdb& db, plat::Prompts& prompts)
    : appFolder_(std::move(appFolder)), db_(db), prompts_(prompts) {
    // FormCreate: not loaded, no project, empty labels, the grid's four empty rows.
    SetProjectName("");
    FieldRows.assign(4, TFieldRow{});
}

void Tcrawlfrmauth::SetProjectName(const std::string& name) {
    // The name is used trimmed, as the project's key and folder are.
    const std::string trimmed = plat::Trim(name);
    if (trimmed.empty()) {
        // The folder is joined as it stands, so appFolder_ has to end with a separator.
        FormDataPath = appFolder_ + "formdata.xml";
        return;
    }
    std::string message;
    // Thrown before FormDataPath is assigned, so a refused name leaves the previous path in use.
    if (!ValidateProjectName(trimmed, message)) throw EFormAuthError(message);
    FormDataPath = plat::AppPath(appFolder_, "Projects\\" + trimmed + "\\formdata.xml");
}

void Tcrawlfrmauth::FormShow() { PageUrlLabel = "Page: " + pageUrl_; }

void Tcrawlfrmauth::SetLabels() {
    FormNameLabel = "Form Name: " + FormName;
    FormActionLabel = "Action: " + FormAction;
    FormMethodLabel = "Method: " + FormMethod;
    if (!FormEnctype.empty()) FormMethodLabel += " Encoding Type:" + FormEnctype;
}

// Parses into local variables and assigns the form fields only after the last early return. A
// false result therefore leaves the fields and FieldRows as they were; only FormList has been
// emptied.
bool Tcrawlfrmauth::LoadFormData() {
    std::string text;
    if (plat::FileExists(FormDataPath)) {
        try {
            plat::TStringList lines;
            LoadFileToList(FormDataPath, lines);
            text = lines.Text();
        } catch (...) {
            text.clear();  // an unreadable file counts as an empty one
        }
    }
    FormList.clear();

    int pos = 0;
    std::string root;
    ExtractBetween(text, "<OstrivelFormData>", "</OstrivelFormData>", root, false, false, pos);
    if (root.empty()) return false;

    std::string url;
    ExtractBetween(root, "<FormURL>", "</FormURL>", url, false, false, pos);
    if (pos < 1) return false;
    // Trimming is needed because SaveFormData puts the URL on a line of its own, so the extracted
    // text has line breaks around it.
    if (plat::LowerCase(plat::Trim(DecodeEntities(url))) != plat::LowerCase(plat::Trim(pageUrl_))) return false;
    // Here pos is the 1-based place of the closing tag. With a one-letter URL at the start of root
    // it is 11, and 11 - 1 + 10 gives index 20, the first character after the tag.
    std::string after = root.substr(static_cast<size_t>(pos) - 1 + std::string_view("</FormURL>").size());

    std::string name, action, method, enctype;
    // Without a readable header the four values stay empty, with no defaults filled in, and the
    // fields are still loaded.
    size_t h = FindTextFrom(after, "<FormHeader", 0);
    plat::TStringList attrs;
    int end = 0;
    if (h != npos && ReadTag(std::string_view(after).substr(h), attrs, end)) {
        bool hasName = false, hasMethod = false;
        name = DecodedAttr(attrs, "name", &hasName);
        action = DecodedAttr(attrs, "action", nullptr);
        method = DecodedAttr(attrs, "method", &hasMethod);
        enctype = DecodedAttr(attrs, "enctype", nullptr);
        if (!hasName || name.empty()) name = kUnnamedFormName;
        if (!hasMethod || method.empty()) method = "GET";
    }

    std::string data;
    ExtractBetween(after, "<FormData>", "</FormData>", data, false, false, pos);
    data = plat::Trim(data);
    std::vector<TFieldRow> rows;
    std::string_view rest = data;
    while (!rest.empty() && ReadTag(rest, attrs, end)) {
        bool hasName = false, hasType = false;
        TFieldRow row;
        row.Name = DecodedAttr(attrs, "name", &hasName);
        row.Type = DecodedAttr(attrs, "type", &hasType);
        row.Value = DecodedAttr(attrs, "value", nullptr);
        if (hasName && hasType && !row.Name.empty()) {
            if (plat::SameText(row.Type, "password")) row.Value = db_.DecodePassword(row.Value);
            rows.push_back(std::move(row));
        }
        // An end below 1 would become a huge offset and make substr throw; an end at or past the
        // last character means no tag is left.
        if (end < 1 || static_cast<size_t>(end) - 1 >= rest.size()) break;
        rest = rest.substr(static_cast<size_t>(end) - 1);
    }
    // A file without usable fields keeps the rows the grid already has.
    if (!rows.empty()) FieldRows = std::move(rows);

    FormName = name;
    FormAction = action;
    FormMethod = method;
    FormEnctype = enctype;
    SetLabels();
    Loaded = true;
    return true;
}

bool Tcrawlfrmauth::FindForms(const std::string& text) {
    FormList.clear();
    // Forms are sought with comments and scripts blanked (same positions), so a form that is
    // commented out or only written by a script is not offered.
    std::string page;
    BlankComments(text, page);
    BlankScripts(page);
    // One pass for each kind, so FormList holds every "form" before the first "cfform", whatever
    // their order on the page.
    for (const char* kind : {"form", "cfform"}) {
        const std::string open = std::string("<") + kind, close = std::string("</") + kind;
        try {
            // The step of 5 is the length of "<form"; for the longer "<cfform" it still moves past
            // the start of the hit. The skips below use continue, which also takes this step, so a
            // hit is never examined twice.
            for (size_t p = FindTextFrom(page, open, 0); p != npos; p = FindTextFrom(page, open, p + 5)) {
                plat::TStringList attrs;
                int end = 0;
                std::string tagName;
                if (!ReadTag(std::string_view(page).substr(p), attrs, end, &tagName)) continue;
                if (!plat::SameText(tagName, kind)) continue;  // "<formula>" is no form
                size_t e = FindTextFrom(page, close, p);
                if (e == npos) continue;
                TFormEntry f;
                bool hasName = false, hasMethod = false;
                // Attribute values are read as a browser reads them: "a.asp?x=1&amp;y=2" posts
                // to "a.asp?x=1&y=2", as the link extractor resolves such links.
                f.Name = DecodedAttr(attrs, "name", &hasName);
                f.Action = DecodedAttr(attrs, "action", nullptr);
                f.Method = DecodedAttr(attrs, "method", &hasMethod);
                f.Enctype = DecodedAttr(attrs, "enctype", nullptr);
                f.Id = DecodedAttr(attrs, "id", nullptr);
                if (!hasName || f.Name.empty()) f.Name = kUnnamedFormName;
                if (!hasMethod || f.Method.empty()) f.Method = "GET";
                // Stored 1-based. End is the place of the closing tag itself, so a form opening at
                // index 100 and closing at index 250 gets 101 and 251.
                f.Start = static_cast<int>(p) + 1;
                f.End = static_cast<int>(e) + 1;
                f.Kind = kind;
                FormList.push_back(std::move(f));
            }
        } catch (...) {
            // an unexpected failure ends the search for this kind of form
        }
    }
    // A single form needs no picker and is chosen at once; with several, the caller has to call
    // ChooseForm.
    if (FormList.size() == 1) ChooseForm(0);
    return !FormList.empty();
}

std::vector<TFormPickerRow> Tcrawlfrmauth::PickerRows() const {
    std::vector<TFormPickerRow> rows;
    // ChooseForm reads the sub-items by index, so their order here and there must change together.
    for (const TFormEntry& f : FormList)
        rows.push_back({f.Name,
                        {f.Action, f.Method, f.Enctype, f.Id, plat::IntToStr(f.Start), plat::IntToStr(f.End), f.Kind}});
    return rows;
}

void Tcrawlfrmauth::ChooseForm(int i) {
    std::vector<TFormPickerRow> rows = PickerRows();
    // An index outside the list leaves the earlier choice untouched.
    if (i < 0 || i >= static_cast<int>(rows.size())) return;
    const TFormPickerRow& r = rows[static_cast<size_t>(i)];
    auto sub = [&](size_t k) { return k < r.SubItems.size() ? r.SubItems[k] : std::string(); };
    FormName = r.Caption;
    FormAction = sub(0);
    FormMethod = sub(1);
    FormEnctype = sub(2);
    FormId = sub(3);
    FormStart = plat::StrToIntDef(sub(4), -1);
    FormEnd = plat::StrToIntDef(sub(5), -1);
    FormKind = sub(6).empty() ? "form" : sub(6);
}

void Tcrawlfrmauth::TakeChosenForm() {
    SetLabels();
    // With 101 and 251 this copies 150 characters, up to but not including the closing tag, which
    // is added next. The positions count from the text given to FindForms, so PageText must hold
    // that same text. A position of -1 gives an empty slice.
    FormBlock = FormStart >= 1 && FormEnd > FormStart ? plat::Copy(PageText, FormStart, FormEnd - FormStart) : "";
    FormBlock += "</" + FormKind + ">";
}

void Tcrawlfrmauth::FillFieldGrid() {
    // The grid starts with one empty row, which the first named control fills; later ones append
    // their own. Controls "user", "" and "pin" give two rows, and a form without named controls
    // leaves the one empty row.
    FieldRows.assign(1, TFieldRow{});
    for (const TFormControl& c : ListFormControls(FormBlock)) {
        std::string name = plat::Trim(c.Name);
        if (name.empty()) continue;
        if (!plat::Trim(FieldRows.back().Name).empty()) FieldRows.emplace_back();
        FieldRows.back() = {name, Capitalized(plat::Trim(ControlFieldType(c))), plat::Trim(c.Value)};
    }
}

bool Tcrawlfrmauth::SaveFormData() {
    try {
        const char Q = '"';
        std::string out;
        out += std::string("<?xml version=") + Q + "1.0" + Q + "?>" + CRLF;
        out += std::string("<OstrivelFormData>") + CRLF;
        out += std::string("<FormURL>") + CRLF;
        out += EncodeEntities(pageUrl_) + CRLF;
        out += std::string("</FormURL>") + CRLF;
        out += std::string("<FormHeader name=") + Q + EncodeEntities(FormName) + Q + " action=" + Q +
               EncodeEntities(FormAction) + Q + " method=" + Q + EncodeEntities(FormMethod) + Q + " enctype=" + Q +
               EncodeEntities(FormEnctype) + Q + " />" + CRLF;
        out += std::string("<FormData>") + CRLF;
        for (const TFieldRow& row : FieldRows) {
            std::string name = plat::Trim(row.Name);
            if (name.empty()) continue;
            std::string type = plat::Trim(row.Type), value = plat::Trim(row.Value);
            if (plat::SameText(type, "password")) value = db_.EncodePassword(value);
            out += std::string("<FormField  name=") + Q + EncodeEntities(name) + Q + " type=" + Q +
                   EncodeEntities(type) + Q + " value=" + Q + EncodeEntities(value) + Q + " />" + CRLF;
        }
        out += std::string("</FormData>") + CRLF;
        out += std::string("</OstrivelFormData>") + CRLF;
        // Form data holds user names and passwords: readable by the owner only.
        plat::WriteFileAtomic(FormDataPath, out, 0600, {});
        return true;
    } catch (const std::exception& e) {
        prompts_.Error("Error Saving Form Data: " + FormDataPath + CRLF + e.what());
        return false;
    }
}

bool Tcrawlfrmauth::GetFieldValues(plat::TStringList& list) const {
    try {
        list.Clear();
        for (const TFieldRow& row : FieldRows) {
            std::string name = plat::Trim(row.Name);
            if (!name.empty()) list.Add(name + "=" + plat::Trim(row.Value));
        }
        return true;
    } catch (...) {
        return false;
    }
}

TAuthFormData Tcrawlfrmauth::AuthFormData() const {
    TAuthFormData a;
    GetFieldValues(a.Fields);
    a.Action = FormAction;
    a.Method = FormMethod;
    a.FormName = FormName;
    a.Enctype = FormEnctype;
    return a;
}

bool Tcrawlfrmauth::FieldGridCanEditCell(int ARow, int ACol) const {
    // Row n of the grid shows FieldRows[n - 1], so row 0 has no field behind it and is refused. An
    // empty type passes the test below, which lets a blank row be filled in by hand.
    if (ACol != 2 || ARow < 1 || ARow >= RowCount()) return false;
    std::string t = TypeWord(FieldRows[static_cast<size_t>(ARow) - 1].Type);
    return t != "submit" && t != "reset" && t != "button" && t != "hidden" && t != "image";
}

bool Tcrawlfrmauth::FieldGridIsPasswordCell(int ARow, int ACol) const {
    if (ACol != 2 || ARow < 1 || ARow >= RowCount()) return false;
    // TypeWord lowers the case, so the "Password" that FillFieldGrid writes matches too.
    return TypeWord(FieldRows[static_cast<size_t>(ARow) - 1].Type) == "password";
}

}  // namespace prowl
