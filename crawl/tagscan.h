// A small string-based tag scanner for login pages and form-data files: find a tag, cut it into
// a name and its attributes, blank out comments and scripts in place, take a quoted or bare value
// off the front of a text. Positions are 1-based; no routine reads past the end of its text.
#pragma once
#include <string>
#include <string_view>

#include "platform/stringlist.h"

namespace prowl {

// Position of the "<" that opens the first tag, skipping "<!--...-->" and "<%...%>"; 0 when none.
// When no further "<" follows, the last "<" examined is returned even though it opens no tag.
int FindTagStart(std::string_view text);

// text starts at a tag's "<". Returns the position of the tag's closing ">", text length + 1
// when there is none, -2 for a malformed tag. A comment inside the tag sets commentFound and
// commentPos (its "<") and the position of the comment's ">" is returned.
int FindTagEnd(std::string_view text, bool& commentFound, int& commentPos);

// Reads the first tag of text: its name and one attribute entry per item ("name=value" with
// the value's quotes kept, "name=", "=" + a nameless quoted string, "<%...%>" or "<!--...-->").
// start is the tag's "<" (0 when none), end the position after its ">" (-2 when malformed),
// commentPos the position of a comment inside the tag (all positions in text).
bool ParseTag(std::string_view text, std::string& name, plat::TStringList& attrs, bool& selfClosing,
              bool& commentFound, int& commentPos, int& end, int& start);

// The text with every character strictly inside "<!--" ... "-->" other than CR, LF and blank
// made a blank; same length and line breaks.
void BlankComments(std::string_view text, std::string& result);

// Blanks the body of every script element in place ("<script" in any case): the character after
// "<script" becomes ">", the rest up to "</script>" blanks except CR, LF and blank.
void BlankScripts(std::string& text);

// The text between the first startMarker and the following endMarker. position is the first
// character after the result, -1 when a marker is missing. An empty start marker starts at 1,
// an empty end marker runs to the end of the text.
void ExtractBetween(std::string_view text, std::string_view startMarker, std::string_view endMarker,
                    std::string& result, bool caseSensitive, bool includeMarkers, int& position);

// Removes the leading characters with codes 1 to 32.
void TrimLeftCtl(std::string& text);

// Takes a leading quoted string (after blanks and control characters) off text; value is what
// lay between the quotes. Without a closing quote the text stays unchanged and value is empty.
void ExtractQuoted(std::string& text, std::string& value);

// Takes a leading attribute value, quoted or bare, off text (callers append one blank first).
void ExtractAttrValue(std::string& text, std::string& value);

}  // namespace prowl
