// The controls of one form's markup, as a browser without scripts would list them: inputs,
// multi-line edits and selects in document order, each with its name, "type" attribute, kind
// and current value. Nothing runs and nothing is fetched; comments and scripts are ignored.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "platform/stringlist.h"

namespace prowl {

// 0-based index of needle in text at or after from, compared ASCII case-insensitively;
// std::string::npos when absent.
size_t FindTextFrom(std::string_view text, std::string_view needle, size_t from);

// The value of attribute name (ASCII case-insensitive) in an attribute list made by ParseTag,
// quoted or bare, trimmed; found (when given) tells whether the attribute is there at all.
std::string TagAttrValue(const plat::TStringList& attrs, std::string_view name, bool* found);

enum class TFormControlKind { OneLineEdit, MultiLineEdit, ComboBox, ListBox, Other };

struct TFormControl {
    std::string Name;      // the name attribute, entities decoded ("" for a nameless control)
    std::string TypeAttr;  // the type attribute as written, trimmed ("" when there is none)
    TFormControlKind Kind = TFormControlKind::Other;
    std::string Value;     // value attribute, text of a multi-line edit, or the selected option
};

// Controls of the markup in document order, nameless ones included.
std::vector<TFormControl> ListFormControls(std::string_view markup);

// The field type shown for a control: its type attribute; "textarea" for a multi-line edit,
// "select" for a combo or list box, "text" for a one-line edit without a type attribute.
std::string ControlFieldType(const TFormControl& control);

}  // namespace prowl
