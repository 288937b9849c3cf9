/*
 * Checks the crawler's text, file and list helpers, mostly by running tables of inputs through one
 * helper and comparing the results. Output arguments often start as "stale", so a helper that
 * leaves its result unwritten fails instead of passing by luck. The file tests work in a TempDir
 * of their own and build each situation on disk before the call. Two things outlive a single test:
 * the UI thread set by the message test and the Counted::alive counter, which has to be back at
 * zero when its test ends.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>
#include <thread>

#include "crawl/parseutils.h"
#include "platform/thread.h"
#include "tests/support/tempdir.h"

using namespace prowl;
using testsupport::TempDir;

// SplitAt uses text as both input and output: head gets the part before the first separator and
// text keeps what follows it. "a,b,c" gives "a" and leaves "b,c". When the separator is empty or
// not found, the whole text moves into head and text becomes empty, which is what lets a caller
// loop until nothing is left.
TEST(SplitAt, CutsFieldsOneByOne) {
    struct Case {
        const char* sep;
        const char* text;
        bool caseSensitive;
        const char* head;
        const char* rest;
    } cases[] = {
        {",", "a,b", true, "a", "b"},
        {",", "b", true, "b", ""},
        {",", ",b", true, "", "b"},
        {",", "a,", true, "a", ""},
        {",", "a,b,c", true, "a", "b,c"},
        {"", "a,b", true, "a,b", ""},
        {";", "a,b", true, "a,b", ""},
        {"<|IMG|>", "x<|img|>", false, "x", ""},
        {"<|IMG|>", "x<|img|>", true, "x<|img|>", ""},
        {"<||>", "http://h/<||>a,b", true, "http://h/", "a,b"},
        {",", "", true, "", ""},
    };
    for (const auto& c : cases) {
        std::string text = c.text, head = "stale";
        SplitAt(c.sep, text, c.caseSensitive, head);
        EXPECT_EQ(head, c.head) << c.sep << " on " << c.text;
        EXPECT_EQ(text, c.rest) << c.sep << " on " << c.text;
    }
}

// The loop ends on an empty text, so a trailing separator adds no last empty field, while the
// empty field between two separators is kept: "one,,three," gives three fields. The guard of 10
// rounds ends the test if a cut ever stops shortening the text.
TEST(SplitAt, WalksAllFieldsUntilTextIsEmpty) {
    std::string text = "one,,three,", head;
    std::vector<std::string> fields;
    for (int guard = 0; !text.empty() && guard < 10; ++guard) {
        SplitAt(",", text, true, head);
        fields.push_back(head);
    }
    EXPECT_EQ(fields, (std::vector<std::string>{"one", "", "three"}));
}

// SplitAtPipe treats a missing separator the opposite way to SplitAt: "abc" stays whole in rest
// and head is empty. Its source text is a separate argument, and rest comes before head in the
// call, so the two outputs are easy to swap.
TEST(SplitAtPipe, HeadIsEmptyWithoutPipe) {
    struct Case {
        const char* text;
        const char* head;
        const char* rest;
    } cases[] = {
        {"a|b|c", "a", "b|c"},
        {"abc", "", "abc"},
        {"|x", "", "x"},
        {"x|", "x", ""},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        std::string rest = "stale", head = "stale";
        SplitAtPipe(c.text, rest, head);
        EXPECT_EQ(head, c.head) << c.text;
        EXPECT_EQ(rest, c.rest) << c.text;
    }
}

// The number goes before the extension and starts at 1. Each step occupies the name just returned,
// so the next call has to move on by one: x.log, x1.log, x2.log, x3.log.
TEST(UniqueFileName, FirstFreeNameOfTheSeries) {
    TempDir d;
    EXPECT_EQ(UniqueFileName(d.file("x.log")), d.file("x.log"));
    d.write("x.log", "");
    EXPECT_EQ(UniqueFileName(d.file("x.log")), d.file("x1.log"));
    d.write("x1.log", "");
    EXPECT_EQ(UniqueFileName(d.file("x.log")), d.file("x2.log"));
    // A folder takes a name as well as a file does.
    std::filesystem::create_directory(d.file("x2.log"));
    EXPECT_EQ(UniqueFileName(d.file("x.log")), d.file("x3.log"));
}

// With no extension the number is appended at the end. Once 1 to 9 are taken, "~0" is followed by
// "10", giving "~010"; the zero belongs to the base name and is not padding.
TEST(UniqueFileName, NameWithoutExtensionCountsOnPastNine) {
    TempDir d;
    std::string base = d.file("~0");
    d.write("~0", "");
    EXPECT_EQ(UniqueFileName(base), d.file("~01"));
    for (int i = 1; i <= 9; ++i) d.write("~0" + std::to_string(i), "");
    EXPECT_EQ(UniqueFileName(base), d.file("~010"));
}

// The extension is looked for in the last path part only. Splitting at the dot of "v1.2" would put
// the number into the folder's name and point to a folder that does not exist.
TEST(UniqueFileName, DotInFolderIsNotAnExtension) {
    TempDir d;
    d.write("v1.2/readme", "");
    EXPECT_EQ(UniqueFileName(d.file("v1.2/readme")), d.file("v1.2/readme1"));
}

TEST(SaveStringToFile, WritesBytesAsTheyAre) {
    TempDir d;
    // The length of 9 has to be given because the text holds a NUL, at which a plain literal would
    // end. The mix of CR LF, lone LF, NUL and 0xFF shows that saving translates nothing.
    std::string bytes("a\r\nb\nc\0d\xff", 9);
    ASSERT_TRUE(SaveStringToFile(d.file("f.txt"), bytes));
    EXPECT_EQ(d.read("f.txt"), bytes);
    // Saving an empty string cuts the existing file to zero bytes; it neither skips the write nor
    // removes the file.
    ASSERT_TRUE(SaveStringToFile(d.file("f.txt"), ""));
    EXPECT_EQ(d.read("f.txt"), "");
    EXPECT_TRUE(std::filesystem::exists(d.file("f.txt")));
}

TEST(SaveStringToFile, FailureIsFalseAndLeavesTheOldFile) {
    TempDir d;
    EXPECT_FALSE(SaveStringToFile(d.file("missing/f.txt"), "x"));
    // A folder in the way is not replaced.
    std::filesystem::create_directory(d.file("sub"));
    d.write("sub/keep", "k");
    EXPECT_FALSE(SaveStringToFile(d.file("sub"), "x"));
    EXPECT_EQ(d.read("sub/keep"), "k");
    // Root is not bound by permission bits, so this part runs for other users only. Just the
    // folder is made read-only, and f.txt keeps its own mode: rewriting it in place would still be
    // allowed. The expected refusal therefore shows that a save needs to change entries of the
    // folder itself.
    if (::geteuid() != 0) {
        d.write("ro/f.txt", "old");
        ::chmod(d.file("ro").c_str(), 0555);
        EXPECT_FALSE(SaveStringToFile(d.file("ro/f.txt"), "new"));
        EXPECT_EQ(d.read("ro/f.txt"), "old");
        ::chmod(d.file("ro").c_str(), 0755);
    }
    // After a successful save nothing but the file itself is in its folder.
    d.write("w/f.txt", "old");
    ASSERT_TRUE(SaveStringToFile(d.file("w/f.txt"), "new"));
    EXPECT_EQ(d.read("w/f.txt"), "new");
    // A helper file left behind by the save would raise this count to 2.
    int entries = 0;
    for (auto& e : std::filesystem::directory_iterator(d.file("w"))) (void)e, ++entries;
    EXPECT_EQ(entries, 1);
}

// NUL bytes are dropped first, then CR LF, a lone CR and a lone LF each become one CR LF. The
// order LF CR is two breaks, so "y\n\rz" loads with an empty line between y and z.
TEST(LoadFile, DropsNulsAndMakesEveryLineBreakCrLf) {
    TempDir d;
    struct Case {
        std::string bytes;
        std::string text;
    } cases[] = {
        {std::string("a\0b\nc\r", 6), "ab\r\nc\r\n"},
        {"x\r\ny\n\rz", "x\r\ny\r\n\r\nz"},
        {"\n\n", "\r\n\r\n"},
        {"", ""},
        {std::string("\r\0\n", 3), "\r\n"},  // the NUL goes first, so CR LF is one break
    };
    for (const auto& c : cases) {
        d.write("f.txt", c.bytes);
        std::string text = "stale";
        ASSERT_TRUE(LoadFileToString(d.file("f.txt"), text));
        EXPECT_EQ(text, c.text);
    }
}

// The loader has to remember a CR that ends a block. Otherwise the LF opening the next block would
// count as a break of its own, and the list would get an empty entry between its two lines.
TEST(LoadFile, CrLfSplitAcrossTheBlockBoundaryIsOneLineBreak) {
    TempDir d;
    // CR is byte 2048 (the last of the first block), LF byte 2049 (the first of the next).
    std::string bytes = std::string(2047, 'a') + "\r\n" + "tail";
    d.write("f.txt", bytes);
    std::string text;
    ASSERT_TRUE(LoadFileToString(d.file("f.txt"), text));
    EXPECT_EQ(text, std::string(2047, 'a') + "\r\ntail");
    TStringList list;
    ASSERT_TRUE(LoadFileToList(d.file("f.txt"), list));
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list[0], std::string(2047, 'a'));
    EXPECT_EQ(list[1], "tail");
}

// Two breaks in a row keep their empty entry, but the break that ends the file starts no further
// one. The load also replaces what the list held before.
TEST(LoadFile, ListHasOneEntryPerLine) {
    TempDir d;
    d.write("l.lls", std::string("one\rtwo\n\nthr\0ee\r\n", 18));
    TStringList list;
    list.Add("stale");
    ASSERT_TRUE(LoadFileToList(d.file("l.lls"), list));
    EXPECT_EQ(list.ToVector(), (std::vector<std::string>{"one", "two", "", "three"}));
}

TEST(LoadFile, ListLoadProcessesMessagesOnlyOnTheUiThread) {
    namespace App = plat::Application;
    App::SetUiThread();
    TempDir d;
    // 5000 bytes need three blocks of 2048, so a list load has block boundaries at which it can
    // process messages.
    d.write("f.txt", std::string(5000, 'x'));
    int ran = 0;
    App::QueueCall([&] { ++ran; });
    std::string text;
    ASSERT_TRUE(LoadFileToString(d.file("f.txt"), text));
    EXPECT_EQ(ran, 0) << "a string load does not process messages";
    // The queued call can run only once, so the loads that must not trigger it come first and the
    // list load on the UI thread last. Joining the thread before reading ran keeps the two threads
    // from touching it at the same time.
    std::thread job([&] {
        TStringList list;
        EXPECT_TRUE(LoadFileToList(d.file("f.txt"), list));
    });
    job.join();
    EXPECT_EQ(ran, 0) << "a job thread has no messages to process";
    TStringList list;
    ASSERT_TRUE(LoadFileToList(d.file("f.txt"), list));
    EXPECT_EQ(ran, 1) << "the UI thread processes pending messages between blocks";
}

// A missing file is an ordinary answer, false with an emptied result, whereas a file that exists
// but cannot be read raises ELoadFileError.
TEST(LoadFile, MissingFileIsFalseAndEmptiesTheResult) {
    TempDir d;
    std::string text = "stale";
    EXPECT_FALSE(LoadFileToString(d.file("none.txt"), text));
    EXPECT_EQ(text, "");
    TStringList list;
    list.Add("stale");
    EXPECT_FALSE(LoadFileToList(d.file("none.txt"), list));
    EXPECT_EQ(list.Count(), 0);
}

TEST(LoadFile, UnreadableFileRaisesWithPathAndCause) {
    TempDir d;
    std::string path = d.write("secret.txt", "x");
    ::chmod(path.c_str(), 0);
    // root opens every file; reading this process's memory at offset 0 fails for anyone.
    if (::geteuid() == 0) path = "/proc/self/mem";
    const std::string prefix = "** Error Loading File: " + path + "\r\n";
    std::string text = "stale";
    try {
        LoadFileToString(path, text);
        ADD_FAILURE() << "no error raised";
    } catch (const ELoadFileError& e) {
        std::string msg = e.what();
        // rfind with position 0 can match only at the very start, so this is a "begins with" test.
        // The next check asks for text after the prefix, because the message must also carry the
        // cause.
        EXPECT_EQ(msg.rfind(prefix, 0), 0u) << msg;
        EXPECT_GT(msg.size(), prefix.size()) << "the cause is missing";
    }
    TStringList list;
    EXPECT_THROW(LoadFileToList(path, list), ELoadFileError);
}

// The 3000 lines come to 31890 bytes, nearly 16 blocks. Their breaks are CR LF already, so the
// loaded text must equal the bytes, and a byte lost or doubled at a block boundary would show.
TEST(LoadFile, LargeFileRoundTrips) {
    TempDir d;
    std::string bytes;
    for (int i = 0; i < 3000; ++i) bytes += "line " + std::to_string(i) + "\r\n";
    d.write("big.txt", bytes);
    std::string text;
    ASSERT_TRUE(LoadFileToString(d.file("big.txt"), text));
    EXPECT_EQ(text, bytes);
}

// What "&amp;" turns into is not decoded again, so "&amp;lt;" stops at "&lt;" and does not go on
// to "<". Names are matched by exact case, which leaves "&AMP;" as it is.
TEST(Entities, DecodeInFixedOrder) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"&amp;lt;", "&lt;"},
        {"&lt;b&gt;", "<b>"},
        {"&apos;&#39;&quot;", "''\""},
        {"&AMP;&Lt;", "&AMP;&Lt;"},
        {"a &amp; b &amp; c", "a & b & c"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(DecodeEntities(c.in), c.out) << c.in;
}

// EncodeEntities escapes every "&", even one that already starts a reference: "&amp;lt;" becomes
// "&amp;amp;lt;". That is what makes decoding give back exactly the text that went in.
TEST(Entities, EncodeThenDecodeGivesTheTextBack) {
    for (std::string s : {"Tom & Jerry", "<a href=\"x\">'q'</a>", "&amp;lt;", "&&<<>>", "", "plain"}) {
        std::string enc = EncodeEntities(s);
        EXPECT_EQ(enc.find_first_of("<>'\""), std::string::npos) << enc;
        EXPECT_EQ(DecodeEntities(enc), s);
    }
    EXPECT_EQ(EncodeEntities("a&<>'\""), "a&amp;&lt;&gt;&apos;&quot;");
}

// Here "&" is escaped only before a space, tab, CR or LF or at the end of the text; otherwise it
// may start a reference and stays. In "&&" the first is followed by "&" and is kept, the second
// ends the text and becomes "&amp;". The apostrophe is written as "&#39;", not "&apos;" as in
// EncodeEntities.
TEST(Entities, EncodeForHtmlLeavesReferencesAlone) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"Tom & Jerry", "Tom &amp; Jerry"},
        {"R&D", "R&D"},
        {"a&", "a&amp;"},
        {"&", "&amp;"},
        {"<b>'x'", "&lt;b&gt;&#39;x&#39;"},
        {"&nbsp;\"q\"", "&nbsp;&quot;q&quot;"},
        {"a&\tb&\rc&\nd", "a&amp;\tb&amp;\rc&amp;\nd"},
        {"&&", "&&amp;"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(EncodeEntitiesHtml(c.in), c.out) << c.in;
}

TEST(Selections, IfThenStrAndBoolTo01) {
    EXPECT_EQ(IfThenStr(true, "yes", "no"), "yes");
    EXPECT_EQ(IfThenStr(false, "yes", "no"), "no");
    EXPECT_EQ(BoolTo01(true), "1");
    EXPECT_EQ(BoolTo01(false), "0");
}

// The name is trimmed before it is measured, so 50 characters with blanks around them pass and 51
// do not. Control characters inside a name get the same message as the listed ones, while a byte
// such as 0xE9 is accepted. Success empties the message.
TEST(ValidateProjectName, AcceptsAndRefusesWithItsMessages) {
    const std::string blank = "A project name cannot be blank.";
    const std::string tooLong = "A project name cannot be more than 50 characters in length.";
    const std::string chars =
        "A project name cannot contain any of the following characters: ?!.*|\"<>:/\\%=&#()[]{};@";
    struct Case {
        std::string name;
        bool ok;
        std::string message;
    } cases[] = {
        {"  My Project  ", true, ""},
        {"My Project", true, ""},
        {std::string(50, 'x'), true, ""},
        {"  " + std::string(50, 'x') + "\t", true, ""},
        {std::string(51, 'x'), false, tooLong},
        {"", false, blank},
        {" \t\r\n ", false, blank},
        {"a.b", false, chars},
        {"x/y", false, chars},
        {"x\\y", false, chars},
        {"a\tb", false, chars},
        {std::string("a\x7f" "b"), false, chars},
        {"caf\xe9", true, ""},
    };
    for (const auto& c : cases) {
        std::string message = "stale";
        EXPECT_EQ(ValidateProjectName(c.name, message), c.ok) << c.name;
        EXPECT_EQ(message, c.message) << c.name;
    }
    // Each forbidden character is tried in the middle of a name, where trimming cannot remove it,
    // so the check covers the full list that the message shows.
    for (char c : std::string("?!.*|\"<>:/\\%=&#()[]{};@")) {
        std::string message;
        EXPECT_FALSE(ValidateProjectName(std::string("ab") + c + "cd", message)) << c;
        EXPECT_EQ(message, chars) << c;
    }
}

namespace {
// Counts its living objects, so the test can tell whether the destructors of objects attached to a
// list have really run.
struct Counted {
    static inline int alive = 0;
    Counted() { ++alive; }
    ~Counted() { --alive; }
};
}  // namespace

// FreeListObjects takes the type as its template argument so that the right destructor runs. It
// skips entries without an object and sets the freed slots to null; without that, the second call
// would delete the same objects again.
TEST(FreeListObjects, DeletesAttachedObjectsAndKeepsStrings) {
    TStringList list;
    list.AddObject("a", new Counted);
    list.Add("b");
    list.AddObject("c", new Counted);
    ASSERT_EQ(Counted::alive, 2);
    FreeListObjects<Counted>(list);
    EXPECT_EQ(Counted::alive, 0);
    ASSERT_EQ(list.Count(), 3);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(list.Objects(i), nullptr);
    FreeListObjects<Counted>(list);  // a second walk finds nothing to free
    EXPECT_EQ(Counted::alive, 0);
}

// Unlike DecodeEntities this ignores the case of names, reads decimal and hex numbers and writes
// the character as UTF-8. Zero, surrogates and numbers beyond the Unicode range become U+FFFD;
// 99999999999 does not fit 32 bits, so it must not wrap round to some valid character. Unknown
// names and references without digits stay as text.
TEST(ParseUtils, CharacterReferencesAsABrowserReadsThem) {
    struct Case { const char* in; const char* out; } cases[] = {
        {"a&#46;htm", "a.htm"},
        {"a&#x2E;htm", "a.htm"},
        {"a&#X2e;htm", "a.htm"},
        {"a&#46htm", "a.htm"},                       // the ";" of a numeric reference is optional
        {"x=1&amp;y=2&AMP;z=3&Amp;w", "x=1&y=2&z=3&w"},
        {"&lt;&GT;&quot;&apos;", "<>\"'"},
        {"&amp;lt;", "&lt;"},                        // one pass: no double decoding
        {"caf&#233;", "caf\xC3\xA9"},
        {"&#x2014;", "\xE2\x80\x94"},
        {"&#x1F600;", "\xF0\x9F\x98\x80"},
        {"&#0;&#xD800;&#99999999999;", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"&#10;", "\n"},
        {"AT&T &nbsp; &#; &#x; & &", "AT&T &nbsp; &#; &#x; & &"},
        {"no references", "no references"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(DecodeCharRefs(c.in), c.out) << c.in;
}

// Decoding is a single pass: "%2541" gives "%41", not "A". A percent sign without two hex digits
// is copied as it is and reading goes on behind it, so "%zz%41" still decodes its second part.
TEST(ParseUtils, PercentDecodeTakesEveryEscapeAndKeepsStrayPercents) {
    struct Case { const char* in; const char* out; } cases[] = {
        {"a%7Cb", "a|b"}, {"a%7cb", "a|b"}, {"%C3%A9", "\xC3\xA9"}, {"50%", "50%"},
        {"%2", "%2"}, {"%zz%41", "%zzA"}, {"%2541", "%41"}, {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(PercentDecode(c.in), c.out) << c.in;
}
