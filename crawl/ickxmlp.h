// The markup parser: a push parser fed text in pieces that raises events for start tags (with
// their attributes), empty elements, end tags, character data, comments, processing
// instructions, declarations, bracketed sections and entity references. It never rejects its
// input: broken markup becomes text or is skipped, so every page yields a stream of events.
#pragma once
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace prowl {

// The parser's error: a numeric code and a text; what() is "<code>: <text>".
class EickXMLp : public std::runtime_error {
public:
    EickXMLp(int code, const std::string& text);
    int Code() const { return code_; }

private:
    int code_;
};

class TickXMLp;

// Event handlers. Sender is the parser; the texts are valid for the call (copy them to keep them).
using TBeginElementEvent = std::function<void(TickXMLp& Sender, const std::string& Element)>;
using TEmptyElementEvent = std::function<void(TickXMLp& Sender, const std::string& Element)>;
using TEndElementEvent = std::function<void(TickXMLp& Sender, const std::string& Element)>;
using TCommentEvent = std::function<void(TickXMLp& Sender, const std::string& Text)>;
using TMetaEvent = std::function<void(TickXMLp& Sender, const std::string& Text)>;
using TPIEvent = std::function<void(TickXMLp& Sender, const std::string& Text)>;
using TTextEvent = std::function<void(TickXMLp& Sender, const std::string& Text)>;
using TSpecialSectionEvent =
    std::function<void(TickXMLp& Sender, const std::string& SectionID, const std::string& Text)>;
// Value arrives as the reference's own text ("&amp;" or "&T"); what the handler leaves in it
// replaces the reference.
using TEvalEntityEvent =
    std::function<void(TickXMLp& Sender, const std::string& Entity, std::string& Value)>;
// Declared for handlers that expect it; the parser reports failures as EickXMLp instead.
using TErrorEvent =
    std::function<void(TickXMLp& Sender, int ErrorCode, const std::string& Description)>;

class TickXMLp {
public:
    // Throws EickXMLp -1 "ICK ickXMLp: Error creating component" when the engine cannot be made.
    TickXMLp();
    ~TickXMLp();
    TickXMLp(const TickXMLp&) = delete;
    TickXMLp& operator=(const TickXMLp&) = delete;

    // Feeds text up to its end or its first NUL; the state carries over to the next call, so a
    // document may be split anywhere. Events fire inside the call. A handler's exception leaves
    // at once; Flush(true) then restores a clean state. Throws EickXMLp 200 when out of memory.
    void Input(std::string_view text);
    // With true: reports pending character data, then drops any unfinished construct and
    // returns to the start state. With false: nothing.
    void Flush(bool doFlush);

    // The attributes of the element being reported, 1-based in document order (at most 64);
    // only inside OnBeginElement / OnEmptyElement. A bad index or a call outside those events
    // throws EickXMLp 280.
    int AttrCount() const;
    const std::string& AttrName(int Index) const;
    const std::string& AttrValue(int Index) const;

    const std::string& ExtraNameChars() const;
    void SetExtraNameChars(const std::string& chars);
    const std::string& ExtraSpaceChars() const;
    void SetExtraSpaceChars(const std::string& chars);
    // End a text event at every line break of character data (default true).
    bool FlushOnEOL() const;
    void SetFlushOnEOL(bool v);
    // Keep the line break right after a markup item or right before an end tag (default false).
    bool PreserveWhiteSpace() const;
    void SetPreserveWhiteSpace(bool v);
    // Runs of characters that only extend a buffer are taken in one piece (default true); false
    // feeds every character through the state table on its own. The events are the same.
    void SetScanRuns(bool v);

    TBeginElementEvent OnBeginElement;
    TCommentEvent OnComment;
    TEndElementEvent OnEndElement;
    TEmptyElementEvent OnEmptyElement;
    TErrorEvent OnError;
    TEvalEntityEvent OnEvalEntity;
    TMetaEvent OnMeta;
    TPIEvent OnPI;
    TSpecialSectionEvent OnSpecialSection;
    TTextEvent OnText;

private:
    struct Engine;
    std::unique_ptr<Engine> e_;
    friend struct Engine;
};

}  // namespace prowl
