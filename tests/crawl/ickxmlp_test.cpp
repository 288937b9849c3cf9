/*
 * Tests TickXMLp, an event-driven markup parser, by comparing the events it fires with expected
 * lists. Recorder hooks the handlers and turns each call into a line of text; its Parse feeds the
 * pieces of a document between two flushes and returns those lines. Tables of small documents pin
 * down the rules for tags, text, line breaks and entities. Other tests check that neither
 * splitting the input nor the faster scanning of runs changes the events, and that the parser
 * survives a handler that throws.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "crawl/ickxmlp.h"

using namespace prowl;

namespace {

// The defaults here are those of a new TickXMLp, as a later test confirms.
struct Options {
    bool flushOnEOL = true;
    bool preserveWhiteSpace = false;
};

// Records every event as one line: B/Y start or empty element with its attributes, E end tag,
// T text, C comment, M declaration, P processing instruction, S section, N entity reference.
struct Recorder {
    TickXMLp parser;
    std::vector<std::string> events;

    explicit Recorder(Options o = {}) {
        parser.SetFlushOnEOL(o.flushOnEOL);
        parser.SetPreserveWhiteSpace(o.preserveWhiteSpace);
        // The handlers keep the address of this recorder, so a copied Recorder would go on
        // reporting into the original.
        auto element = [this](const char* kind) {
            return [this, kind](TickXMLp& sender, const std::string& name) {
                EXPECT_EQ(&sender, &parser);
                std::string e = std::string(kind) + name + "{";
                // Attributes are numbered from 1 and can be read only while the element's event
                // runs, so they are put into the line at once: <a x=1 y=2> becomes "B:a{x=1,y=2}".
                for (int i = 1; i <= sender.AttrCount(); ++i) {
                    e += (i > 1 ? "," : "") + sender.AttrName(i) + "=" + sender.AttrValue(i);
                }
                events.push_back(e + "}");
            };
        };
        parser.OnBeginElement = element("B:");
        parser.OnEmptyElement = element("Y:");
        auto plain = [this](const char* kind) {
            return [this, kind](TickXMLp&, const std::string& s) { events.push_back(kind + s); };
        };
        parser.OnEndElement = plain("E:");
        parser.OnText = plain("T:");
        parser.OnComment = plain("C:");
        parser.OnMeta = plain("M:");
        parser.OnPI = plain("P:");
        parser.OnSpecialSection = [this](TickXMLp&, const std::string& id, const std::string& body) {
            events.push_back("S:" + id + "|" + body);
        };
        // value arrives holding the reference as written, such as "&amp;". The handler leaves it
        // alone, so the same text goes on into the document.
        parser.OnEvalEntity = [this](TickXMLp&, const std::string& name, std::string& value) {
            events.push_back("N:" + name + "=" + value);
        };
    }

    std::vector<std::string> Parse(std::initializer_list<std::string_view> pieces) {
        events.clear();
        // Drops what an earlier document or an exception may have left half read. The flush after
        // the loop is needed too, since text at the very end is reported only then.
        parser.Flush(true);
        for (std::string_view piece : pieces) parser.Input(piece);
        parser.Flush(true);
        // Returned as a copy, so a caller can keep it while the same recorder parses again.
        return events;
    }
};

using Events = std::vector<std::string>;

Events ParseWith(const std::string& doc, Options o = {}) { return Recorder(o).Parse({doc}); }

// Drops the entity-reference lines, for cases where they do not matter.
Events WithoutEntities(Events ev) {
    // rfind with position 0 looks only at the start of the line, so "N:" further inside a text
    // does not count.
    std::erase_if(ev, [](const std::string& e) { return e.rfind("N:", 0) == 0; });
    return ev;
}

// Besides ordinary markup these hold broken and unfinished pieces, since a split in the middle of
// such a piece is the hardest to resume. Each one has to yield at least one event.
const std::vector<std::string>& Fixtures() {
    static const std::vector<std::string> docs = {
        "<a href=x>Home</a>",
        "<br/><img src=x /><img src=x/><a href=/ >",
        "<br clear /><br clear/><input checked><a href=>",
        "a < b and x <= y, <3>",
        "<o:p></o:p></></a foo>",
        "<!DOCTYPE html><!-- x --><!----><!--><!-x>",
        "<?xml version=\"1.0\"?>text<?>",
        "<![CDATA[a<b]]]><![ X [y]]>z",
        "Tom &amp; Jerry, AT&T rocks, &#39;&x",
        "one\ntwo\n</p>\n<p>\n\nthree\n\n<b>\nfour</b>\n",
        "<a href=\"a.asp?x=1&amp;y=2\" title='it&apos;s' id=&x; data=v&w>q</a>",
        "<!DOCTYPE a \"x>y\" 'p>q' [<!ENTITY z>]>after",
        "<div\nclass = \"c d\"\n\tid='i'   >x</div\n>\r\nline\r\n",
        "<table><tr><td bgcolor=#ffffff background=\"bg.gif\">&nbsp;</td></tr></table>",
        "<script>if (a<b && c>d) x = '</p>';</script>",
        "<p>unfinished <a href=\"x",
    };
    return docs;
}

}  // namespace

TEST(TickXMLp, SplitInputGivesTheSameEventsAsWholeInput) {
    for (Options o : {Options{true, false}, Options{false, true}, Options{true, true}}) {
        // One recorder serves all documents, so state that leaked from one into the next would
        // show as well.
        Recorder r(o);
        for (const std::string& doc : Fixtures()) {
            const Events whole = r.Parse({doc});
            // Two empty lists would compare equal and prove nothing.
            ASSERT_FALSE(whole.empty()) << doc;
            // Runs from 0 up to and including the size, so an empty first or last piece is tried
            // too.
            for (size_t i = 0; i <= doc.size(); ++i) {
                std::string_view v(doc);
                ASSERT_EQ(r.Parse({v.substr(0, i), v.substr(i)}), whole) << doc << " split at " << i;
            }
            // One character per call as well.
            std::vector<std::string> chars;
            for (char c : doc) chars.emplace_back(1, c);
            r.events.clear();
            r.parser.Flush(true);
            for (const auto& c : chars) r.parser.Input(c);
            r.parser.Flush(true);
            EXPECT_EQ(r.events, whole) << doc << " one character at a time";
        }
    }
}

TEST(TickXMLp, ElementsAndAttributes) {
    struct Case {
        const char* doc;
        // A '/' before '>' makes an empty element and is cut from an unquoted value: src=x/ gives
        // x, and href=/ alone gives an empty value. Followed by a space it stays, as in "1/".
        // After a bare name it adds an attribute of its own, named "/" in "<br clear />" and
        // without a name in "<br clear/>". A ':' or '-' ends a name, so "<o:p>" is element o with
        // attribute p.
        Events events;
    } cases[] = {
        {"<a href=x>Home</a>", {"B:a{href=x}", "T:Home", "E:a"}},
        {"<br/>", {"Y:br{}"}},
        {"<img src=x />", {"Y:img{src=x}"}},
        {"<img src=x/>", {"Y:img{src=x}"}},
        {"<a href=/ >", {"B:a{href=/}"}},
        {"<a href=/>", {"Y:a{href=}"}},
        {"<br clear />", {"Y:br{clear=,/=}"}},
        {"<br clear/>", {"Y:br{clear=,=}"}},
        {"<input checked>", {"B:input{checked=}"}},
        {"<a href=>", {"B:a{href=}"}},
        {"<a href = \"x y\" b='1' c=2 d>", {"B:a{href=x y,b=1,c=2,d=}"}},
        {"<A HREF=\"X.htm\">", {"B:A{HREF=X.htm}"}},
        {"<a href=\"1\" href=\"2\">", {"B:a{href=1,href=2}"}},
        {"<a\tx\r\n=\n'v'>", {"B:a{x=v}"}},
        {"<a x=1/ y=2>", {"B:a{x=1/,y=2}"}},
        {"<a/b>", {"B:a{b=}"}},
        {"<o:p>", {"B:o{p=}"}},
        {"<3>", {"B:3{}"}},
        {"</o:p>", {"E:o"}},
        {"</>", {"E:"}},
        {"</a foo>", {"E:a"}},
        {"</a\n>x", {"E:a", "T:x"}},
        {"<a href=\"a.asp?x=1&amp;y=2\">", {"B:a{href=a.asp?x=1&amp;y=2}"}},
        {"<a t='&lt;' u=&x v=\"&#39;\">", {"B:a{t=&lt;,u=&x,v=&#39;}"}},
        {"<p>\xe9t\xe9</p>", {"B:p{}", "T:\xe9t\xe9", "E:p"}},
        {"<my-tag x>", {"B:my{tag=,x=}"}},  // "-" only ends the name
    };
    // References in these values stay as written. Their N lines are dropped, as entities have
    // their own test.
    for (const auto& c : cases) EXPECT_EQ(WithoutEntities(ParseWith(c.doc)), c.events) << c.doc;
}

TEST(TickXMLp, CharacterDataAndMarkupItems) {
    struct Case {
        const char* doc;
        // A '<' before a space, '=' or '>' is plain text, but one at the very end is dropped. In a
        // DOCTYPE, a '>' within quotes or brackets does not close the item. A section's id loses
        // its blanks, so " X Y " becomes "XY", and a single ']' stays in its body.
        Events events;
    } cases[] = {
        {"a < b", {"T:a < b"}},
        {"x <= y", {"T:x <= y"}},
        {"<>", {"T:<>"}},
        {"a<", {"T:a"}},
        {"<!DOCTYPE html>", {"M:DOCTYPE html"}},
        {"<!DOCTYPE a \"x>y\" [<!ENTITY z>]>", {"M:DOCTYPE a \"x>y\" [<!ENTITY z>]"}},
        {"<!-x>", {"M:-x"}},
        {"<!-- x -->", {"C: x "}},
        {"<!---->", {"C:"}},
        {"<!-->", {"C:"}},
        {"<!-- a -- b > c -->", {"C: a -- b > c "}},
        {"<?xml version=\"1.0\"?>", {"P:xml version=\"1.0\""}},
        {"<?>", {"P:"}},
        {"<![CDATA[a<b]]>", {"S:CDATA|a<b"}},
        {"<![ X Y [a]b]]>", {"S:XY|a]b"}},
        {"pre<!-- c -->post", {"T:pre", "C: c ", "T:post"}},
        {"pre<![CDATA[x]]>post", {"T:pre", "S:CDATA|x", "T:post"}},
        {"x<b>y</b>z", {"T:x", "B:b{}", "T:y", "E:b", "T:z"}},
    };
    for (const auto& c : cases) EXPECT_EQ(WithoutEntities(ParseWith(c.doc)), c.events) << c.doc;
}

TEST(TickXMLp, LineBreaksFollowFlushOnEOLAndPreserveWhiteSpace) {
    struct Case {
        const char* doc;
        // Given as flushOnEOL, then preserveWhiteSpace. The first ends a text event after each
        // line break; the second keeps the breaks next to tags. So "one\ntwo\n</p>" gives "one\n"
        // and "two" with the first alone, and the single text "one\ntwo\n" with the second alone.
        // A break before a start tag is kept either way.
        Options o;
        Events events;
    } cases[] = {
        {"one\ntwo\n</p>", {true, false}, {"T:one\n", "T:two", "E:p"}},
        {"one\ntwo\n</p>", {true, true}, {"T:one\n", "T:two\n", "E:p"}},
        {"one\ntwo\n</p>", {false, false}, {"T:one\ntwo", "E:p"}},
        {"one\ntwo\n</p>", {false, true}, {"T:one\ntwo\n", "E:p"}},
        // The line break after a start tag: dropped, every one of them, unless preserved.
        {"<p>\nx", {true, false}, {"B:p{}", "T:x"}},
        {"<p>\n\n\nx", {true, false}, {"B:p{}", "T:x"}},
        {"<p>\nx", {true, true}, {"B:p{}", "T:\n", "T:x"}},
        {"<p>\nx", {false, true}, {"B:p{}", "T:\nx"}},
        {"<br/>\n<!--c-->\n<!d>\n<?p?>\nx", {true, false}, {"Y:br{}", "C:c", "M:d", "P:p", "T:x"}},
        // After an end tag or a section the line break stays.
        {"</p>\nx", {true, false}, {"E:p", "T:\n", "T:x"}},
        {"<![S[b]]>\nx", {true, false}, {"S:S|b", "T:\n", "T:x"}},
        {"a\n\nb", {true, false}, {"T:a\n", "T:\n", "T:b"}},
        {"a\n<b>", {true, false}, {"T:a\n", "B:b{}"}},
        {"a\n<b>", {false, false}, {"T:a\n", "B:b{}"}},
        {"a\n< b", {true, false}, {"T:a\n", "T:< b"}},
        // Only LF breaks lines; CR is text.
        {"a\r\nb\rc", {true, false}, {"T:a\r\n", "T:b\rc"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ParseWith(c.doc, c.o), c.events)
            << c.doc << " FlushOnEOL=" << c.o.flushOnEOL << " PreserveWhiteSpace=" << c.o.preserveWhiteSpace;
    }
}

TEST(TickXMLp, EntityReferences) {
    struct Case {
        const char* doc;
        // Text is cut in front of a reference, and the N line comes before the text that holds its
        // value. A name ends at ';' or at the first character that cannot belong to it, so "AT&T
        // rocks" asks for "T", and a lone '&' asks for an empty name. References in attributes are
        // asked for before the element is reported.
        Events events;
    } cases[] = {
        {"Tom &amp; Jerry", {"T:Tom ", "N:amp=&amp;", "T:&amp; Jerry"}},
        {"AT&T rocks", {"T:AT", "N:T=&T", "T:&T rocks"}},
        {"&#39;x", {"N:#39=&#39;", "T:&#39;x"}},
        {"a & b", {"T:a ", "N:=&", "T:& b"}},
        {"&x<b>", {"N:x=&x", "T:&x", "B:b{}"}},
        {"&x\ny", {"N:x=&x", "T:&x\n", "T:y"}},
        {"<a h=\"&q;\" i='&r' j=&s>", {"N:q=&q;", "N:r=&r", "N:s=&s", "B:a{h=&q;,i=&r,j=&s}"}},
    };
    for (const auto& c : cases) EXPECT_EQ(ParseWith(c.doc), c.events) << c.doc;

    // Without a handler the references stay as written.
    TickXMLp bare;
    std::vector<std::string> texts;
    bare.OnText = [&](TickXMLp&, const std::string& t) { texts.push_back(t); };
    bare.Input("Tom &amp; Jerry");
    bare.Flush(true);
    EXPECT_EQ(texts, (std::vector<std::string>{"Tom ", "&amp; Jerry"}));

    // The handler's value replaces the reference, in text and in attribute values.
    Recorder r;
    // Takes the place of the recording handler, so no N lines are expected below. Names it does
    // not know would keep their text.
    r.parser.OnEvalEntity = [](TickXMLp&, const std::string& name, std::string& value) {
        if (name == "amp") value = "&";
        if (name == "lt") value = "<";
    };
    EXPECT_EQ(r.Parse({"Tom &amp; Jerry"}), (Events{"T:Tom ", "T:& Jerry"}));
    EXPECT_EQ(r.Parse({"<a href=\"?a=1&amp;b=&lt;\">"}), (Events{"B:a{href=?a=1&b=<}"}));
}

TEST(TickXMLp, AttributeTableKeepsTheFirst64) {
    std::string tag = "<t";
    // Builds a1=v1 up to a70=v70, six more than the table holds. The surplus is dropped without an
    // error and the tag is still reported.
    for (int i = 1; i <= 70; ++i) tag += " a" + std::to_string(i) + "=v" + std::to_string(i);
    tag += ">";
    // A count of -1 after Input would mean that the handler never ran.
    int count = -1;
    std::string last;
    TickXMLp p;
    p.OnBeginElement = [&](TickXMLp& s, const std::string&) {
        count = s.AttrCount();
        last = s.AttrName(count) + "=" + s.AttrValue(count);
        EXPECT_THROW(s.AttrName(65), EickXMLp);
    };
    // No flush is needed, since the event fires as soon as the closing '>' is read.
    p.Input(tag);
    EXPECT_EQ(count, 64);
    EXPECT_EQ(last, "a64=v64");
    // The next tag starts with an empty table.
    p.Input("<u b=1>");
    EXPECT_EQ(count, 1);
    EXPECT_EQ(last, "b=1");
}

TEST(TickXMLp, AttributeAccessOutsideAnElementOrOutOfRangeRaises280) {
    TickXMLp p;
    // Runs a call that should fail and returns its message. When nothing is thrown it returns "no
    // error", so the comparison at the caller fails and shows it.
    auto message = [](auto&& call) {
        try {
            call();
        } catch (const EickXMLp& e) {
            EXPECT_EQ(e.Code(), 280);
            return std::string(e.what());
        }
        return std::string("no error");
    };
    const std::string nameErr = "280: Invalid array index value for AttrName";
    const std::string valueErr = "280: Invalid array index value for AttrValue";
    int texts = 0;
    // Runs for "x" before any tag and for "y" after one with two attributes, so the second call
    // shows that the table is emptied once the event is over.
    p.OnText = [&](TickXMLp& s, const std::string&) {
        ++texts;
        EXPECT_EQ(s.AttrCount(), 0);
        EXPECT_EQ(message([&] { s.AttrName(1); }), nameErr);
        EXPECT_EQ(message([&] { s.AttrValue(1); }), valueErr);
    };
    int elements = 0;
    p.OnBeginElement = [&](TickXMLp& s, const std::string& name) {
        ++elements;
        const int n = name == "a" ? 2 : 0;
        ASSERT_EQ(s.AttrCount(), n);
        // Index 0 is wrong too, as counting starts at 1. The last value is one past the end: 3 for
        // a and 1 for b.
        for (int bad : {0, -1, n + 1}) {
            EXPECT_EQ(message([&] { s.AttrName(bad); }), nameErr) << bad;
            EXPECT_EQ(message([&] { s.AttrValue(bad); }), valueErr) << bad;
        }
    };
    // The copy refers to the same counter, so <b/> is counted together with <a>.
    p.OnEmptyElement = p.OnBeginElement;
    p.Input("x<a h=1 i=2>y<b/>");
    p.Flush(true);
    EXPECT_EQ(texts, 2);
    EXPECT_EQ(elements, 2);
    EXPECT_EQ(p.AttrCount(), 0);
    EXPECT_EQ(message([&] { p.AttrName(1); }), nameErr);
}

TEST(TickXMLp, InputStopsAtTheFirstNulOfEachCall) {
    Recorder r;
    using namespace std::string_literals;
    // The s suffix keeps the NUL inside the string; a plain literal would end there. Of the first
    // piece only "ab" is read and of the second only "d", and as a new call does not end the text
    // they join to "abd". The temporary strings live until Parse returns, so the views stay valid.
    EXPECT_EQ(r.Parse({"ab\0<c>"s, "d\0e"s, "<f>"}), (Events{"T:abd", "B:f{}"}));
}

TEST(TickXMLp, FlushReportsPendingTextAndDropsUnfinishedConstructs) {
    struct Case {
        std::vector<std::string> pieces;  // Flush(true) after each
        // After the flush the parser is back in plain text, so the rest of a broken tag, "ef=x>",
        // is read as text. An unfinished reference such as "&amp" is lost, and so is a line break
        // at the end of the pending text: "one\n" gives "one".
        Events events;
    } cases[] = {
        {{"text<a hr", "ef=x>"}, {"T:text", "T:ef=x>"}},
        {{"x<a href=\"y", "z\">"}, {"T:x", "T:z\">"}},
        {{"<!-- c", "d -->"}, {"T:d -->"}},
        {{"<![CDATA[abc", "ok"}, {"T:ok"}},
        {{"<!DOCTYPE", "x>"}, {"T:x>"}},
        {{"a &amp", "b"}, {"T:a ", "T:b"}},
        {{"one\n", "two"}, {"T:one", "T:two"}},
    };
    for (const auto& c : cases) {
        // Input is called directly, since Parse flushes only around the whole set and not between
        // the pieces.
        Recorder r;
        for (const auto& piece : c.pieces) {
            r.parser.Input(piece);
            r.parser.Flush(true);
        }
        EXPECT_EQ(WithoutEntities(r.events), c.events) << c.pieces[0];
    }
    // Flush(false) changes nothing.
    Recorder r;
    // The tag is left open here and has to go on in the next Input, with c=1 as its attribute.
    r.parser.Input("a<b ");
    r.parser.Flush(false);
    r.parser.Input("c=1>");
    r.parser.Flush(true);
    EXPECT_EQ(r.events, (Events{"T:a", "B:b{c=1}"}));
}

TEST(TickXMLp, ExtraCharacterSets) {
    struct Case {
        // Added name characters join what would otherwise be split: with '-' the name is "my-tag",
        // not "my" with an attribute "tag". They count for attribute and entity names as well,
        // hence "b_c".
        const char* nameChars;
        // Added space characters separate attributes and end unquoted values, so "1,y=2" becomes
        // the value 1 and a second attribute.
        const char* spaceChars;
        const char* doc;
        Events events;
    } cases[] = {
        {"-:", "", "<my-tag o:x>", {"B:my-tag{o:x=}"}},
        {"-", "", "</my-tag>", {"E:my-tag"}},
        {"", ",", "<a x=1,y=2>", {"B:a{x=1,y=2}"}},
        {"", "|", "<a x|y>", {"B:a{x=,y=}"}},
        {"_", "", "a&b_c;d", {"T:a", "N:b_c=&b_c;", "T:&b_c;d"}},
    };
    for (const auto& c : cases) {
        Recorder r;
        r.parser.SetExtraNameChars(c.nameChars);
        r.parser.SetExtraSpaceChars(c.spaceChars);
        EXPECT_EQ(r.parser.ExtraNameChars(), c.nameChars);
        EXPECT_EQ(r.parser.ExtraSpaceChars(), c.spaceChars);
        EXPECT_EQ(r.Parse({c.doc}), c.events) << c.doc;
    }
}

TEST(TickXMLp, DefaultsAndSettingsTakeEffectAtTheNextCharacter) {
    TickXMLp p;
    EXPECT_TRUE(p.FlushOnEOL());
    EXPECT_FALSE(p.PreserveWhiteSpace());
    EXPECT_EQ(p.ExtraNameChars(), "");
    EXPECT_EQ(p.ExtraSpaceChars(), "");
    std::vector<std::string> texts;
    p.OnText = [&](TickXMLp&, const std::string& t) { texts.push_back(t); };
    p.Input("a\nb");
    // "a\n" has already been reported and "b" is still pending. From here on line breaks no longer
    // cut the text, so "b" grows to "b\nc\nd".
    p.SetFlushOnEOL(false);
    p.Input("\nc\nd");
    p.Flush(true);
    EXPECT_EQ(texts, (std::vector<std::string>{"a\n", "b\nc\nd"}));
}

TEST(TickXMLp, HandlerExceptionLeavesTheParserUsable) {
    Recorder r;
    // A copy of the recording handler, kept before it is replaced, so that events can be recorded
    // again once fail is false.
    auto record = r.parser.OnBeginElement;
    bool fail = true;
    r.parser.OnBeginElement = [&](TickXMLp& s, const std::string& name) {
        if (fail) throw std::runtime_error("handler failed on " + name);
        record(s, name);
    };
    EXPECT_THROW(r.parser.Input("x<a href=1>"), std::runtime_error);
    // The text before the tag was reported before the failing event.
    EXPECT_EQ(r.events, (Events{"T:x"}));
    // The exception left Input in the middle of its work, so the parser is put back to plain text
    // before the next tag.
    r.parser.Flush(true);
    // EXPECT_THROW would check only the type; the message shows that the handler's own exception
    // arrived.
    try {
        r.parser.Input("<b i=2>rest");
        FAIL() << "the handler's exception did not reach the caller";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "handler failed on b");
    }
    // The attribute table is emptied even when the handler throws.
    EXPECT_EQ(r.parser.AttrCount(), 0);
    EXPECT_THROW(r.parser.AttrName(1), EickXMLp);
    fail = false;
    // Parse clears the events and then flushes, so if "rest" had been taken in after the failed
    // tag, "T:rest" would come first here.
    EXPECT_EQ(r.Parse({"<c j=3>t</c>"}), (Events{"B:c{j=3}", "T:t", "E:c"}));

    // Also a std::bad_alloc thrown by a handler reaches the caller as it is.
    r.parser.OnText = [](TickXMLp&, const std::string&) { throw std::bad_alloc(); };
    // "x" is reported when the '<' of the tag is found, so the exception comes out of Input within
    // Parse.
    EXPECT_THROW(r.Parse({"x<p>"}), std::bad_alloc);
}

TEST(EickXMLp, MessageIsCodeColonText) {
    EickXMLp e(200, "Out of memory.");
    // The code is available as a number as well, so callers need not read it out of the message.
    EXPECT_EQ(e.Code(), 200);
    EXPECT_STREQ(e.what(), "200: Out of memory.");
    EXPECT_STREQ(EickXMLp(-1, "ICK ickXMLp: Error creating component").what(),
                 "-1: ICK ickXMLp: Error creating component");
}

TEST(TickXMLp, LongTokensAreNotLimited) {
    // The name serves for both the element and its attribute. The text has no line break, so all
    // 300000 characters have to arrive in one event.
    const std::string longName(5000, 'n'), longValue(100000, 'v'), longText(300000, 't');
    Recorder r;
    Events ev = r.Parse({"<" + longName + " " + longName + "=\"" + longValue + "\">" + longText});
    EXPECT_EQ(ev, (Events{"B:" + longName + "{" + longName + "=" + longValue + "}", "T:" + longText}));
}

TEST(TickXMLp, RunScanningMatchesTheStateTableOnRandomMarkup) {
    // The fixed seed makes a failure repeatable. The standard fixes the output of mt19937 but not
    // that of its distributions, hence the plain remainders below.
    std::mt19937 rng(20240611);
    // Characters given twice, such as '<', '>' and '&', are drawn twice as often, so that more of
    // the text turns into markup.
    const std::string alphabet = "<<>>//==&&;#!?--[]]\"'  \n\n\t\rax:b_3";
    // Most variants make characters with a meaning of their own, such as '&', '>' or '=', into
    // name or space characters too. Both parsers then have to agree on which role wins.
    struct Variant {
        Options o;
        const char* nameChars;
        const char* spaceChars;
    } variants[] = {
        {{true, false}, "", ""},
        {{false, true}, "-_:", ","},
        {{true, true}, "&>", ">"},
        {{false, false}, "/=#", "=/"},
        {{true, false}, "<!", "&;"},
    };
    for (const auto& v : variants) {
        Recorder fast(v.o), slow(v.o);
        for (Recorder* r : {&fast, &slow}) {
            r->parser.SetExtraNameChars(v.nameChars);
            r->parser.SetExtraSpaceChars(v.spaceChars);
        }
        // Switches run scanning off in one parser only, whose events are then the measure for the
        // other.
        slow.parser.SetScanRuns(false);
        for (int n = 0; n < 3000; ++n) {
            // Lengths run from 1 to 60, short enough for a failing document to be read in the
            // message.
            std::string doc(1 + rng() % 60, ' ');
            for (char& c : doc) c = alphabet[rng() % alphabet.size()];
            const Events expected = slow.Parse({doc});
            ASSERT_EQ(fast.Parse({doc}), expected) << doc;
            // The cut may fall at either end, which gives one empty piece. The split has to match
            // the same list, so scanning a run must also stop and resume correctly between calls.
            const size_t cut = rng() % (doc.size() + 1);
            std::string_view d(doc);
            ASSERT_EQ(fast.Parse({d.substr(0, cut), d.substr(cut)}), expected) << doc << " cut at " << cut;
        }
    }
}
