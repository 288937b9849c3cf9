/*
 * Splits markup, given in pieces of any size, into events for text, tags, entities, comments,
 * declarations, processing instructions and bracketed sections. TickXMLp is a thin front; its
 * Engine holds the parsing state, so a construct may begin in one Input call and end in a later
 * one. Feed takes runs of plain characters in bulk and sends the rest one by one to Step, a state
 * machine that fills the buffers and calls the handlers. Flush hands over the remaining text and
 * resets. The run tables of FillClasses must agree with Step, because they decide which characters
 * bypass it.
 */
#include "crawl/ickxmlp.h"

#include <cstring>
#include <new>

namespace prowl {

// The code leads the message: code 200 with the text "Out of memory." reads "200: Out of memory."
EickXMLp::EickXMLp(int code, const std::string& text)
    : std::runtime_error(std::to_string(code) + ": " + text), code_(code) {}

namespace {

// Attributes of a tag beyond this number are still parsed, but CommitAttr does not store them.
constexpr int kMaxAttrs = 64;
constexpr size_t kInitialRoom = 100;

const char kOutOfMemory[] = "Out of memory.";

struct Attr {
    std::string name, value;
};

}  // namespace

namespace {

// The character classes of the tokenizer and, per state, the characters taken in runs.
void FillClasses(bool (&nameChar)[256], bool (&spaceChar)[256], bool (&runs)[29][256],
                 const std::string& extraName, const std::string& extraSpace) {
    for (int c = 0; c < 256; ++c) {
        // Only ASCII letters and digits are name characters by default. Others, such as "-", ":"
        // or "_", end a name unless they are passed in extraName.
        nameChar[c] = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        spaceChar[c] = (c >= 9 && c <= 13) || c == ' ';
    }
    // The unsigned loop variable keeps bytes above 127 as indexes 128 to 255 instead of negative
    // ones.
    for (unsigned char c : extraName) nameChar[c] = true;
    for (unsigned char c : extraSpace) spaceChar[c] = true;
    // States that get no row below (2, 8, 9, 10, 19, 22 and 25) stay all false, so each of their
    // characters goes through Step.
    std::memset(runs, 0, sizeof runs);
    for (int c = 0; c < 256; ++c) {
        const bool name = nameChar[c], space = spaceChar[c];
        // A character may be true in a row only if Step, in that state, would append or ignore it
        // and stay there. A change to a case in Step needs the same change here, or the two paths
        // give different results.
        runs[0][c] = c != '\n' && c != '&' && c != '<';
        runs[1][c] = name;
        runs[3][c] = space || c == '/';
        runs[4][c] = !space && c != '/' && c != '=' && c != '>';
        runs[5][c] = space;
        runs[6][c] = space;
        runs[7][c] = c != '&' && !space && c != '>';
        runs[11][c] = c != '&' && c != '\'';
        runs[12][c] = c != '"' && c != '&';
        runs[13][c] = name;
        for (int st : {14, 15, 16, 17}) runs[st][c] = name || c == '#';
        runs[18][c] = c != '>';
        // Here and in the rows for 21 and 24, ">" is left to Step, which checks the characters
        // before it to tell whether it closes the construct.
        runs[20][c] = c != '>';
        runs[21][c] = c != '>';
        runs[23][c] = c != '>' && c != '[' && c != '"' && c != '\'';
        runs[24][c] = c != '>';
        runs[26][c] = c != '\'';
        runs[27][c] = c != '"';
        runs[28][c] = c != ']';
    }
    runs[0][0] = false;  // never fed: Input stops at NUL
}

struct DefaultClasses {
    bool nameChar[256];
    bool spaceChar[256];
    bool runs[29][256];
    DefaultClasses() { FillClasses(nameChar, spaceChar, runs, std::string(), std::string()); }
};

}  // namespace

// The tokenizer: one state code, the last two characters seen, six text buffers and the
// attribute table, all reused from tag to tag so that parsing allocates only when a buffer
// outgrows its room.
struct TickXMLp::Engine {
    explicit Engine(TickXMLp& owner) : p(owner) {
        for (std::string* b : {&text, &entName, &token, &entValue, &elemName, &attrName}) {
            b->reserve(kInitialRoom);
        }
        // Attribute slots get their room when first used: most pages use only a few of them.
        BuildClasses();
    }

    TickXMLp& p;
    // State 0 is character data, 1 and 2 the start of a tag, 3 to 7 attributes and bare values, 8
    // the spot after a tag, 9 and 10 a held-back line feed, 11 and 12 quoted values, 13 an end
    // tag's name and 18 the rest of that tag, 14 to 17 entity names, 19, 22 and 23 declarations,
    // 20 comments, 21 processing instructions, 24 and 25 bracketed sections, 26 to 28 quoted or
    // bracketed parts of a declaration.
    int state = 0;
    unsigned char last = 0, prev = 0;
    std::string text, entName, token, entValue, elemName, attrName;
    Attr attrs[kMaxAttrs];
    int attrCount = 0;
    bool attrsVisible = false;  // true only while a start-tag event runs
    bool handlerFailed = false; // the exception in flight came from a handler
    std::string extraName, extraSpace;
    bool flushOnEOL = true, preserveWhiteSpace = false;
    // When false, Feed passes each character through Step and the run tables are not used.
    bool scanRuns = true;
    bool nameChar[256];
    bool spaceChar[256];

    // Per state, the characters whose whole handling is "append to a buffer (or ignore) and stay":
    // a run of them is taken in one piece. Derived from the state table, row order included.
    bool runs[29][256];
    // The buffer a run is appended to. States 3, 5, 6 and 18 have runs but no buffer: their runs
    // are skipped.
    std::string* runBuf[29] = {};

    // Has to run after each change of extraName or extraSpace, as the tables are not derived from
    // them on the fly.
    void BuildClasses() {
        if (extraName.empty() && extraSpace.empty()) {
            // The usual case: tables made once for the process, copied into each parser.
            static const DefaultClasses d;
            std::memcpy(nameChar, d.nameChar, sizeof nameChar);
            std::memcpy(spaceChar, d.spaceChar, sizeof spaceChar);
            std::memcpy(runs, d.runs, sizeof runs);
        } else {
            FillClasses(nameChar, spaceChar, runs, extraName, extraSpace);
        }
        // These pointers lead into this very object, so they are set per engine and are not part
        // of the shared tables. Copying or moving an Engine would leave them aimed at the old one.
        runBuf[0] = &text;
        runBuf[24] = &text;
        for (int st : {1, 4, 7, 11, 12, 13, 20, 21, 23, 26, 27, 28}) runBuf[st] = &token;
        for (int st : {14, 15, 16, 17}) runBuf[st] = &entName;
    }

    bool IsName(unsigned char c) const { return nameChar[c]; }
    bool IsSpace(unsigned char c) const { return spaceChar[c]; }

    // Runs a handler; an exception it throws passes through untouched (even std::bad_alloc).
    template <class F, class... A>
    void Raise(const F& handler, A&&... args) {
        if (!handler) return;
        try {
            handler(p, std::forward<A>(args)...);
        } catch (...) {
            // Lets Input tell a handler's std::bad_alloc, which passes through, from one of the
            // parser itself, which becomes an EickXMLp.
            handlerFailed = true;
            throw;
        }
    }

    void FlushText() {
        if (text.empty()) return;
        if (p.OnText) {
            // The buffer is emptied before the handler runs, so a handler that throws does not get
            // the same text again later.
            const std::string copy(text);
            text.clear();
            Raise(p.OnText, copy);
        } else {
            text.clear();
        }
    }

    void CommitAttr() {
        // An attribute without a value arrives with an empty token and is stored with an empty
        // value. The buffers are cleared even when the table is full, so the next attribute starts
        // fresh.
        if (attrCount < kMaxAttrs) {
            attrs[attrCount].name.assign(attrName);
            attrs[attrCount].value.assign(token);
            ++attrCount;
        }
        attrName.clear();
        token.clear();
    }

    void EndOfTag() {
        // Step updates last only after its switch, so here it is still the character before ">". A
        // slash directly before ">" selects the empty-element event.
        const bool empty = last == '/';
        const auto& handler = empty ? p.OnEmptyElement : p.OnBeginElement;
        if (handler) {
            const std::string element(elemName);
            struct Visible {
                bool& flag;
                explicit Visible(bool& f) : flag(f) { flag = true; }
                ~Visible() { flag = false; }
            } visible(attrsVisible);
            Raise(handler, element);
        }
        // The attribute slots keep their strings; resetting the count is enough, and the next tag
        // reuses their room.
        elemName.clear();
        attrCount = 0;
        state = 8;
    }

    void EntityEnd(unsigned char c) {
        // Text before the entity is delivered first. For "a&x;b" with no entity handler, the text
        // events are "a" and then "&x;b".
        FlushText();
        entValue.assign(1, '&');
        entValue += entName;
        if (c == ';') entValue += ';';
        // The handler gets the entity as written, for example "&x;", and may replace it. Left
        // alone, the entity passes through unchanged.
        if (p.OnEvalEntity) {
            const std::string name(entName);
            std::string value(entValue);
            Raise(p.OnEvalEntity, name, value);
            entValue = value;
        }
        entName.clear();
    }

    void RaiseToken(const TTextEvent& handler) {
        FlushText();
        if (handler) {
            const std::string copy(token);
            Raise(handler, copy);
        }
        token.clear();
    }

    // Processes one character; "continue" re-dispatches it in the new state.
    void Step(unsigned char c) {
        for (;;) {
            switch (state) {
            case 0:
                if (c == '\n') {
                    // The line feed is not stored yet: states 9 and 10 look at what follows,
                    // because one directly before an end tag is dropped unless white space is
                    // preserved.
                    state = 9;
                } else if (c == '&') {
                    entName.clear();
                    state = 14;
                } else if (c == '<') {
                    token.clear();
                    state = 2;
                } else {
                    text += static_cast<char>(c);
                }
                break;
            case 1:
                if (IsName(c)) {
                    token += static_cast<char>(c);
                } else if (c == '!') {
                    token.clear();
                    FlushText();
                    state = 22;
                } else if (c == '?') {
                    token.clear();
                    FlushText();
                    state = 21;
                } else if (c == '/' && last == '<') {
                    // last is "<" only for the first character after it, so this slash begins an
                    // end tag. A slash after a name, as in "br/", ends the name instead and goes
                    // to state 3.
                    state = 13;
                } else {
                    FlushText();
                    elemName.assign(token);
                    token.clear();
                    attrName.clear();
                    if (c == '>') {
                        EndOfTag();
                    } else {
                        state = 3;
                    }
                }
                break;
            case 2:
                // Only these characters can begin a tag. In "a < b" the space after "<" fails the
                // test, so "<" is put back as text and the space is handled again in state 0.
                if (IsName(c) || c == '!' || c == '/' || c == '?') {
                    state = 1;
                } else {
                    text += '<';
                    state = 0;
                }
                continue;
            case 3:
                if (IsSpace(c) || c == '/') {
                } else if (c == '>') {
                    EndOfTag();
                } else {
                    token += static_cast<char>(c);
                    state = 4;
                }
                break;
            case 4:
                if (!IsSpace(c) && c != '/' && c != '=' && c != '>') {
                    token += static_cast<char>(c);
                } else {
                    attrName.assign(token);
                    token.clear();
                    if (IsSpace(c)) {
                        state = 5;
                    } else if (c == '=') {
                        state = 6;
                    } else if (c == '/') {
                        CommitAttr();
                        state = 5;
                    } else {
                        CommitAttr();
                        EndOfTag();
                    }
                }
                break;
            // The name is complete but its value may still come: "a = b" is read like "a=b".
            // Another character means the name had no value, and that character begins the next
            // name.
            case 5:
                if (IsSpace(c)) {
                } else if (c == '=') {
                    state = 6;
                } else if (c == '>') {
                    CommitAttr();
                    EndOfTag();
                } else {
                    CommitAttr();
                    token += static_cast<char>(c);
                    state = 4;
                }
                break;
            case 6:
                if (IsSpace(c)) {
                } else if (c == '"') {
                    state = 12;
                } else if (c == '&') {
                    entName.clear();
                    state = 15;
                } else if (c == '\'') {
                    state = 11;
                } else if (c == '>') {
                    // Nothing follows the equals sign, so the attribute is stored with an empty
                    // value.
                    CommitAttr();
                    EndOfTag();
                } else {
                    token += static_cast<char>(c);
                    state = 7;
                }
                break;
            case 7:
                if (c == '&') {
                    entName.clear();
                    state = 15;
                } else if (!IsSpace(c) && c != '>') {
                    token += static_cast<char>(c);
                } else if (IsSpace(c)) {
                    CommitAttr();
                    state = 3;
                } else {
                    // State 7 has already taken the slash of a closing "/>" into the value. For a
                    // bare value "a/" before ">" the value becomes "a", and EndOfTag still sees
                    // the slash in last and raises the empty-element event.
                    if (last == '/' && !token.empty()) token.pop_back();
                    CommitAttr();
                    EndOfTag();
                }
                break;
            case 8:
                // Line feeds in a row after a start tag, comment, instruction or declaration are
                // dropped. The first other character, a carriage return included, is handled again
                // in state 0.
                if (c == '\n' && !preserveWhiteSpace) break;
                state = 0;
                continue;
            case 9:
                if (c == '<') {
                    token.clear();
                    state = 10;
                    break;
                }
                // No tag follows, so the held line feed belongs to the text. With flushOnEOL the
                // text goes out line by line, each piece ending in its line feed.
                text += '\n';
                if (flushOnEOL) FlushText();
                state = 0;
                continue;
            case 10:
                // c is the character after "<". A slash means an end tag, before which the line
                // feed is dropped; before anything else it is kept. State 2 then handles c as
                // usual.
                if (!(c == '/' && !preserveWhiteSpace)) {
                    text += '\n';
                    if (flushOnEOL) FlushText();
                }
                state = 2;
                continue;
            case 11:
                if (c == '&') {
                    entName.clear();
                    state = 16;
                } else if (c == '\'') {
                    CommitAttr();
                    state = 3;
                } else {
                    token += static_cast<char>(c);
                }
                break;
            case 12:
                if (c == '"') {
                    CommitAttr();
                    state = 3;
                } else if (c == '&') {
                    entName.clear();
                    state = 17;
                } else {
                    token += static_cast<char>(c);
                }
                break;
            case 13:
                if (IsName(c)) {
                    token += static_cast<char>(c);
                } else {
                    FlushText();
                    if (p.OnEndElement) {
                        const std::string element(token);
                        Raise(p.OnEndElement, element);
                    }
                    token.clear();
                    // Whatever stands between the name and ">" is skipped in state 18. Both ways
                    // lead to state 0 and not 8, so a line feed after an end tag is not swallowed
                    // there.
                    state = c == '>' ? 0 : 18;
                }
                break;
            case 14:
                if (IsName(c) || c == '#') {
                    entName += static_cast<char>(c);
                    break;
                }
                EntityEnd(c);
                text += entValue;
                state = 0;
                // A semicolon belongs to the entity and is used up. Any other character is handled
                // again in state 0, so the "<" in "&x<" still begins a tag.
                if (c == ';') break;
                continue;
            case 15:
            case 16:
            case 17:
                if (IsName(c) || c == '#') {
                    entName += static_cast<char>(c);
                    break;
                }
                EntityEnd(c);
                token += entValue;
                // EntityEnd leaves state alone, so it still tells which kind of value the entity
                // stood in: 15 bare, 16 single-quoted, 17 double-quoted.
                state = state == 15 ? 7 : state == 16 ? 11 : 12;
                if (c == ';') break;
                continue;
            case 18:
                if (c == '>') state = 0;
                break;
            case 19:
                if (c == '-') {
                    // The second dash makes it a comment. Clearing the token removes the first
                    // dash, which state 22 had stored.
                    token.clear();
                    state = 20;
                } else {
                    token += static_cast<char>(c);
                    state = 23;
                }
                break;
            case 20:
                if (c == '>' && last == '-' && prev == '-') {
                    // The two closing dashes are already in the token: "note--" becomes "note".
                    // The opening dashes count for last and prev too, so a ">" right after them
                    // ends an empty comment, and the size check covers that case.
                    token.resize(token.size() >= 2 ? token.size() - 2 : 0);
                    RaiseToken(p.OnComment);
                    state = 8;
                } else {
                    token += static_cast<char>(c);
                }
                break;
            case 21:
                if (c == '>' && last == '?') {
                    // Removes the closing question mark. When ">" follows the opening one
                    // directly, the token is empty and there is nothing to remove.
                    if (!token.empty()) token.pop_back();
                    RaiseToken(p.OnPI);
                    state = 8;
                } else {
                    token += static_cast<char>(c);
                }
                break;
            case 22:
                if (c == '[') {
                    // A bracket right after "!" opens a section: state 25 collects its identifier
                    // up to the second bracket, and state 24 its body.
                    state = 25;
                } else {
                    token += static_cast<char>(c);
                    state = c == '-' ? 19 : 23;
                }
                break;
            case 23:
                if (c == '>') {
                    RaiseToken(p.OnMeta);
                    state = 8;
                } else {
                    token += static_cast<char>(c);
                    // Quotes and brackets lead to states of their own, where ">" is ordinary. Thus
                    // a ">" inside a quoted part does not end the declaration.
                    if (c == '[') {
                        state = 28;
                    } else if (c == '"') {
                        state = 27;
                    } else if (c == '\'') {
                        state = 26;
                    }
                }
                break;
            case 24:
                if (c == '>' && last == ']' && prev == ']') {
                    // The body was gathered in the text buffer, which state 1 had flushed
                    // beforehand. The two closing brackets are cut off, so "a]]" gives the body
                    // "a".
                    text.resize(text.size() >= 2 ? text.size() - 2 : 0);
                    if (p.OnSpecialSection) {
                        const std::string id(token), body(text);
                        Raise(p.OnSpecialSection, id, body);
                    }
                    token.clear();
                    text.clear();
                    state = 0;
                } else {
                    text += static_cast<char>(c);
                }
                break;
            case 25:
                if (c == '[') {
                    state = 24;
                } else if (!IsSpace(c)) {
                    // White space around the identifier is left out, so only its own characters
                    // reach the handler.
                    token += static_cast<char>(c);
                }
                break;
            case 26:
                token += static_cast<char>(c);
                if (c == '\'') state = 23;
                break;
            case 27:
                token += static_cast<char>(c);
                if (c == '"') state = 23;
                break;
            case 28:
                token += static_cast<char>(c);
                if (c == ']') state = 23;
                break;
            }
            break;
        }
        // This runs once per input character, after any handling again in a new state, so the
        // cases above see the characters before c.
        prev = last;
        last = c;
    }

    void Feed(const unsigned char* s, const unsigned char* end) {
        while (s < end) {
            const bool* run = runs[state];
            if (scanRuns && run[*s]) {
                const unsigned char* from = s;
                while (s < end && run[*s]) ++s;
                if (std::string* buf = runBuf[state]) {
                    buf->append(reinterpret_cast<const char*>(from), static_cast<size_t>(s - from));
                }
                // Both must end up as Step would leave them. After a run "ab", prev is "a" and
                // last is "b". For a run of one character prev takes the old last, since the
                // character before it is not part of the run and may belong to an earlier Input
                // call.
                prev = s - from >= 2 ? s[-2] : last;
                last = s[-1];
                continue;
            }
            Step(*s++);
        }
    }

    // Drops an unfinished construct but keeps the options, the extra characters and the class
    // tables.
    void Reset() {
        state = 0;
        text.clear();
        entName.clear();
        token.clear();
        entValue.clear();
        elemName.clear();
        attrName.clear();
        attrCount = 0;
    }
};

TickXMLp::TickXMLp() {
    try {
        e_ = std::make_unique<Engine>(*this);
    } catch (const std::bad_alloc&) {
        throw EickXMLp(-1, "ICK ickXMLp: Error creating component");
    }
}

// Defaulted here because destroying the Engine needs its complete type, which only this source
// file has.
TickXMLp::~TickXMLp() = default;

// May be called repeatedly with consecutive pieces, as state and buffers carry over. Reading stops
// at the first NUL byte, and the rest of that piece is ignored.
void TickXMLp::Input(std::string_view text) {
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const void* nul = text.empty() ? nullptr : std::memchr(s, 0, text.size());
    const auto* end = nul ? static_cast<const unsigned char*>(nul) : s + text.size();
    e_->handlerFailed = false;
    try {
        e_->Feed(s, end);
    } catch (const std::bad_alloc&) {
        // A handler's own exception keeps its type; only a failure of the parser's buffers is
        // turned into code 200.
        if (e_->handlerFailed) throw;
        throw EickXMLp(200, kOutOfMemory);
    }
}

void TickXMLp::Flush(bool doFlush) {
    if (!doFlush) return;
    // Inside a bracketed section the text buffer holds the section's body, not character data:
    // the unfinished section is dropped like any other unfinished construct.
    std::string pending;
    if (e_->state != 24) pending.swap(e_->text);
    e_->Reset();
    // The swap gave the buffer's room away together with the text, so it is reserved again.
    e_->text.reserve(kInitialRoom);
    // The handler runs last, when the parser is already reset. An exception from it goes straight
    // to the caller and leaves the parser ready for new input.
    if (!pending.empty() && OnText) OnText(*this, pending);
}

// The table counts only during a start-tag or empty-element event; at other times the count reads
// 0 and the accessors below throw.
int TickXMLp::AttrCount() const { return e_->attrsVisible ? e_->attrCount : 0; }

const std::string& TickXMLp::AttrName(int Index) const {
    if (!e_->attrsVisible || Index < 1 || Index > e_->attrCount) {
        throw EickXMLp(280, "Invalid array index value for AttrName");
    }
    // Index runs from 1 to AttrCount. The reference leads into a slot that later tags overwrite,
    // so a handler that wants to keep the name must copy it.
    return e_->attrs[Index - 1].name;
}

const std::string& TickXMLp::AttrValue(int Index) const {
    if (!e_->attrsVisible || Index < 1 || Index > e_->attrCount) {
        throw EickXMLp(280, "Invalid array index value for AttrValue");
    }
    return e_->attrs[Index - 1].value;
}

const std::string& TickXMLp::ExtraNameChars() const { return e_->extraName; }
const std::string& TickXMLp::ExtraSpaceChars() const { return e_->extraSpace; }

void TickXMLp::SetExtraNameChars(const std::string& chars) {
    try {
        // The copy is made before anything changes, so running out of memory here leaves the old
        // set in place.
        std::string copy(chars);
        e_->extraName.swap(copy);
    } catch (const std::bad_alloc&) {
        throw EickXMLp(200, kOutOfMemory);
    }
    e_->BuildClasses();
}

void TickXMLp::SetExtraSpaceChars(const std::string& chars) {
    try {
        std::string copy(chars);
        e_->extraSpace.swap(copy);
    } catch (const std::bad_alloc&) {
        throw EickXMLp(200, kOutOfMemory);
    }
    // The tables are built anew rather than added to, so characters missing from the new set lose
    // their white-space role.
    e_->BuildClasses();
}

bool TickXMLp::FlushOnEOL() const { return e_->flushOnEOL; }
// This switch and the two below are read while parsing and are not part of the class tables, so a
// change needs no rebuild.
void TickXMLp::SetFlushOnEOL(bool v) { e_->flushOnEOL = v; }
bool TickXMLp::PreserveWhiteSpace() const { return e_->preserveWhiteSpace; }
void TickXMLp::SetPreserveWhiteSpace(bool v) { e_->preserveWhiteSpace = v; }
void TickXMLp::SetScanRuns(bool v) { e_->scanRuns = v; }

}  // namespace prowl
