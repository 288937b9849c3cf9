/*
 * Walks a form's markup tag by tag and turns each input, textarea and select into a TFormControl.
 * ListFormControls blanks comments and scripts in a copy, then NextTag, a wrapper over ParseTag,
 * supplies one tag after another with 0-based positions. Textareas and selects take their content
 * up to the closing tag as one piece, and the walk goes on from there. Attribute values come
 * through TagAttrValue; names and values are entity-decoded as well, while the type stays as
 * written.
 */
#include "crawl/formcontrols.h"

#include "crawl/parseutils.h"
#include "crawl/tagscan.h"
#include "platform/strings.h"

namespace prowl {

size_t FindTextFrom(std::string_view text, std::string_view needle, size_t from) {
    if (from >= text.size()) return std::string::npos;
    // PosText counts from 1 and gives 0 for no match. With from 10 and a match at 3 in the
    // remainder, the result is 10 + 3 - 1 = 12.
    int p = plat::PosText(needle, text.substr(from));
    return p == 0 ? std::string::npos : from + static_cast<size_t>(p) - 1;
}

std::string TagAttrValue(const plat::TStringList& attrs, std::string_view name, bool* found) {
    int i = attrs.IndexOfName(name);
    if (found) *found = i >= 0;
    if (i < 0) return {};
    // The added space puts a character after a bare value that would otherwise end the string.
    std::string text = attrs.ValueFromIndex(i) + " ";
    std::string value;
    ExtractAttrValue(text, value);
    return plat::Trim(value);
}

namespace {

constexpr size_t npos = std::string::npos;

struct Tag {
    std::string name;  // lower case
    plat::TStringList attrs;
    size_t next = 0;   // index just after the tag
};

// Reads the next tag of text at or after index pos. False when no tag is left; a malformed
// tag is returned with an empty name so the walk steps over its "<".
bool NextTag(std::string_view text, size_t pos, Tag& tag) {
    if (pos >= text.size()) return false;
    std::string_view rest = text.substr(pos);
    bool selfClosing = false, commentFound = false;
    int commentPos = 0, end = 0, start = 0;
    std::string name;
    bool ok = ParseTag(rest, name, tag.attrs, selfClosing, commentFound, commentPos, end, start);
    if (start < 1) return false;
    // start counts from 1 within rest, so with pos 10 and start 3 the "<" is at index 12 and
    // afterLt is 13.
    size_t afterLt = pos + static_cast<size_t>(start);  // index just after the tag's "<"
    if (!ok) {
        tag.name.clear();
        tag.attrs.Clear();
        tag.next = afterLt;
        return true;
    }
    tag.name = plat::LowerCase(name);
    size_t next = pos + static_cast<size_t>(end) - 1;
    // The lower bound makes each step move forward, so the walk ends; the upper bound keeps next
    // usable as a substr position.
    tag.next = next < afterLt ? afterLt : (next > text.size() ? text.size() : next);
    return true;
}

// Gives the first option marked selected, else the first option, else an empty string. This is how
// a drop-down without a marked option starts out in a browser.
std::string SelectedOption(std::string_view body) {
    std::string first, chosen;
    bool haveFirst = false, haveChosen = false;
    Tag tag;
    for (size_t pos = 0; NextTag(body, pos, tag); pos = tag.next) {
        if (tag.name != "option") continue;
        bool hasValue = false;
        std::string value = TagAttrValue(tag.attrs, "value", &hasValue);
        if (!hasValue) {
            // An option without a value attribute stands for its own text, read up to the next "<"
            // or the end of the body. A value attribute that is present but empty stays empty.
            size_t lt = body.find('<', tag.next);
            value = plat::Trim(body.substr(tag.next, lt == npos ? npos : lt - tag.next));
        }
        value = DecodeEntities(value);
        if (!haveFirst) {
            first = value;
            haveFirst = true;
        }
        if (!haveChosen && tag.attrs.IndexOfName("selected") >= 0) {
            chosen = value;
            haveChosen = true;
        }
    }
    return haveChosen ? chosen : first;
}

}  // namespace

std::vector<TFormControl> ListFormControls(std::string_view markup) {
    std::string text;
    BlankComments(markup, text);
    BlankScripts(text);

    std::vector<TFormControl> controls;
    Tag tag;
    size_t pos = 0;
    while (NextTag(text, pos, tag)) {
        pos = tag.next;
        if (tag.name != "input" && tag.name != "textarea" && tag.name != "select") continue;
        TFormControl c;
        c.Name = DecodeEntities(TagAttrValue(tag.attrs, "name", nullptr));
        c.TypeAttr = TagAttrValue(tag.attrs, "type", nullptr);
        if (tag.name == "input") {
            std::string t = plat::LowerCase(c.TypeAttr);
            bool oneLine = t.empty() || t == "text" || t == "password" || t == "email" || t == "search" ||
                           t == "tel" || t == "url" || t == "number";
            c.Kind = oneLine ? TFormControlKind::OneLineEdit : TFormControlKind::Other;
            c.Value = DecodeEntities(TagAttrValue(tag.attrs, "value", nullptr));
        } else if (tag.name == "textarea") {
            c.Kind = TFormControlKind::MultiLineEdit;
            // The content is taken as text and stepped over, so tags written inside it are not
            // listed as controls. Without a closing tag it runs to the end of the markup.
            size_t close = FindTextFrom(text, "</textarea", pos);
            size_t stop = close == npos ? text.size() : close;
            c.Value = DecodeEntities(std::string_view(text).substr(pos, stop - pos));
            pos = stop;
        } else {
            // Either the multiple attribute or a size above 1 makes a list box. Size "4" gives
            // ListBox; size "1", a missing size or one that is no number gives ComboBox.
            bool list = tag.attrs.IndexOfName("multiple") >= 0 ||
                        plat::StrToIntDef(TagAttrValue(tag.attrs, "size", nullptr), 1) > 1;
            c.Kind = list ? TFormControlKind::ListBox : TFormControlKind::ComboBox;
            size_t close = FindTextFrom(text, "</select", pos);
            size_t stop = close == npos ? text.size() : close;
            c.Value = SelectedOption(std::string_view(text).substr(pos, stop - pos));
            pos = stop;
        }
        controls.push_back(std::move(c));
    }
    return controls;
}

std::string ControlFieldType(const TFormControl& control) {
    switch (control.Kind) {
        case TFormControlKind::MultiLineEdit: return "textarea";
        case TFormControlKind::ComboBox:
        case TFormControlKind::ListBox: return "select";
        // An edit that has a type attribute, such as "email", leaves the switch and is shown with
        // that attribute as written.
        case TFormControlKind::OneLineEdit:
            if (control.TypeAttr.empty()) return "text";
            break;
        case TFormControlKind::Other: break;
    }
    return control.TypeAttr;
}

}  // namespace prowl
