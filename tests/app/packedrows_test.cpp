// Rows keep their caption and sub-items packed in one block: every edit must read back as a
// list of separate texts would.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/anchorstore.h"
#include "app/packedtexts.h"
#include "app/resultlist.h"
#include "tests/support/tempdir.h"

using prowl::ResultItem;
using prowl::TPackedTexts;
using prowl::TResultList;

namespace {

// Copies each text into a string, so a result stays valid after the block is edited again. Reading
// through both Get and GetAll means each caller of Read checks the two ways against each other.
std::vector<std::string> Read(const TPackedTexts& t) {
    std::vector<std::string> out;
    for (size_t i = 0; i < t.Count(); ++i) out.emplace_back(t.Get(i));
    // The one-pass read gives the same texts.
    std::vector<std::string_view> all(t.Count());
    // GetAll receives only a pointer, so the buffer must already hold Count() elements.
    t.GetAll(all.data());
    EXPECT_EQ(std::vector<std::string>(all.begin(), all.end()), out);
    return out;
}

// Each row read whole in one pass is its caption and then its sub-items one by one.
void ExpectRowTextsAsSubItems(const TResultList& list) {
    // The vector starts with a leftover text and is reused for all rows, so RowTexts has to
    // replace its contents. Appending, or leaving the tail of a longer row, would show up as a
    // mismatch.
    std::vector<std::string_view> texts{"stale"};
    for (int r = 0; r < list.Count(); ++r) {
        std::vector<std::string> want{std::string(list.Caption(r))};
        for (int k = 0; k < list.SubItemCount(r); ++k) want.emplace_back(list.SubItem(r, k));
        list.RowTexts(r, texts);
        EXPECT_EQ(std::vector<std::string>(texts.begin(), texts.end()), want) << "row " << r;
    }
    // Count() is one past the last row. Such a row must give an empty vector, not the texts left
    // from the row before.
    list.RowTexts(list.Count(), texts);
    EXPECT_TRUE(texts.empty());
}

using Texts = std::vector<std::string>;

TEST(PackedTexts, EditsReadBackAsSeparateTexts) {
    const std::string big(70000, 'x');   // past 64 KB: the block's offsets widen
    struct Case {
        const char* what;
        Texts start;
        size_t index;
        std::string text;
        Texts want;
    };
    // 255 and 256 bytes stand on both sides of the largest number one byte can hold. In "past the
    // end", setting index 3 of a single text gives four texts, with empty ones at 1 and 2. In
    // "after a long one" the edited text is short but begins beyond 70000 bytes, so its position
    // is large, not its length.
    const Case cases[] = {
        {"empty between filled", {"a", "", "c"}, 1, "", {"a", "", "c"}},
        {"fill an empty one", {"a", "", "c"}, 1, "bb", {"a", "bb", "c"}},
        {"longer", {"a", "b", "c"}, 1, "longer text", {"a", "longer text", "c"}},
        {"shorter", {"a", "a long text", "c"}, 1, "s", {"a", "s", "c"}},
        {"same length", {"a", "bbb", "c"}, 1, "xyz", {"a", "xyz", "c"}},
        {"emptied", {"a", "bbb", "c"}, 1, "", {"a", "", "c"}},
        {"last", {"a", "b"}, 1, "zz", {"a", "zz"}},
        {"past the end", {"a"}, 3, "d", {"a", "", "", "d"}},
        {"255 bytes", {"a", "b", "c"}, 1, std::string(255, 'y'), {"a", std::string(255, 'y'), "c"}},
        {"256 bytes", {"a", "b", "c"}, 1, std::string(256, 'y'), {"a", std::string(256, 'y'), "c"}},
        {"back to short", {"a", std::string(300, 'y'), "c"}, 1, "b", {"a", "b", "c"}},
        {"over 64 KB", {"a", "b", "c"}, 1, big, {"a", big, "c"}},
        {"back under 64 KB", {"a", big, "c"}, 1, "b", {"a", "b", "c"}},
        {"after a long one", {big, "b"}, 1, "bbbb", {big, "bbbb"}},
    };
    for (const Case& c : cases) {
        TPackedTexts t;
        std::vector<std::string_view> views(c.start.begin(), c.start.end());
        t.Assign(views.data(), views.size());
        // The start is checked before the edit, so a failure here points to Assign and one below
        // points to Set.
        ASSERT_EQ(Read(t), c.start) << c.what;
        t.Set(c.index, c.text);
        EXPECT_EQ(Read(t), c.want) << c.what;
    }
}

TEST(PackedTexts, TextsMayComeFromTheBlockItselfAndSeveralChangeAtOnce) {
    TPackedTexts t;
    const std::string_view start[] = {"caption", "one", "two", "three"};
    t.Assign(start, 4);
    // The list becomes caption, three, two, three. The new text is a view into the block that is
    // being rewritten, so its bytes must survive the move of the texts around it.
    t.Set(1, t.Get(3));                      // longer, from the same block
    t.Set(3, t.Get(0).substr(0, 3));          // shorter, from the same block
    EXPECT_EQ(Read(t), (Texts{"caption", "three", "two", "cap"}));
    // Get(2) is a view of "two", taken before the call, while the same call replaces text 2 with
    // "2". Index 0 must still end up as "two", so the edits read the old texts and not each
    // other's results. The indexes are out of order, and index 5 leaves a new empty text at 4.
    const std::pair<size_t, std::string_view> many[] = {{2, "2"}, {0, t.Get(2)}, {5, "five"}};
    t.SetMany(many, 3);
    EXPECT_EQ(Read(t), (Texts{"two", "three", "2", "cap", "", "five"}));
    t.GrowTo(7);
    t.GrowTo(2);   // never shrinks
    EXPECT_EQ(Read(t), (Texts{"two", "three", "2", "cap", "", "five", ""}));
    // Reading past the end gives an empty text and is not an error.
    EXPECT_EQ(t.Get(99), "");
    TPackedTexts moved = std::move(t);
    EXPECT_EQ(moved.Get(1), "three");
    // A block that was moved from counts as empty, so its old texts can't be reached through it.
    EXPECT_EQ(t.Count(), 0u);
}

class PackedRows : public ::testing::Test {
protected:
    testsupport::TempDir dir;
    // Members are built in the order they are declared, so dir must stay above list, which takes
    // its path.
    TResultList list{dir.path() + "/"};
};

TEST_F(PackedRows, SubItemsSetPastTheRowsEndAndReplacedKeepTheirNeighbours) {
    ResultItem item;
    item.Caption = "http://h/a.htm";
    item.SubItems = {"desc", "", "http"};
    list.AddItem(item);
    EXPECT_EQ(list.SubItemCount(0), 3);
    // The row has three sub-items and siSize is index 4, so the row grows to five and
    // siContentType at 3 is filled with an empty text.
    list.SetSubItem(0, prowl::siSize, "1234");
    EXPECT_EQ(list.SubItemCount(0), prowl::siSize + 1);
    EXPECT_EQ(list.SubItem(0, prowl::siStatus), "");
    EXPECT_EQ(list.SubItem(0, prowl::siContentType), "");
    list.SetSubItem(0, prowl::siStatus, "A much longer status text than before");
    list.SetSubItem(0, prowl::siDescription, "d");
    // 100000 bytes push the sub-items behind siProtocol beyond 64 KB, so the positions of
    // siContentType and siSize have to be kept right as well.
    const std::string huge(100000, 'q');
    list.SetSubItem(0, prowl::siProtocol, huge);
    const ResultItem back = list.Items(0);
    EXPECT_EQ(back.Caption, "http://h/a.htm");
    EXPECT_EQ(back.SubItems, (std::vector<std::string>{"d", "A much longer status text than before", huge, "", "1234"}));
    // The URL lookup ignores case, and edits to the sub-items must not disturb it.
    EXPECT_EQ(list.FindUrl("HTTP://H/A.HTM"), 0);
    // A referrer entry set by number fills the sub-items before it.
    list.SetSubItem(0, prowl::siFirstReferrer + 1, "http://h/r<|>");
    // The count is the highest index set plus one: index siFirstReferrer + 1 gives siFirstReferrer
    // + 2 sub-items.
    EXPECT_EQ(list.SubItemCount(0), prowl::siFirstReferrer + 2);
    EXPECT_EQ(list.SubItem(0, prowl::siFirstReferrer), "");
    EXPECT_EQ(list.SubItem(0, prowl::siFirstReferrer + 1), "http://h/r<|>");
    EXPECT_EQ(list.SubItem(0, prowl::siProtocol), huge);
    ExpectRowTextsAsSubItems(list);
}

TEST_F(PackedRows, ARowWithThousandsOfReferrersCountsEachPageOnce) {
    const std::string link = "http://h/home.htm";
    constexpr int kPages = 3000;
    // The second round names the same 3000 pages with the extension in capitals. Pages are
    // compared without regard to case, so none of them may be counted again.
    for (int round = 0; round < 2; ++round)
        for (int i = 0; i < kPages; ++i)
            list.AddFoundLink(nullptr, link, "htm", "http://h/p" + std::to_string(i) + (round ? ".HTM" : ".htm"), "h",
                              ".htm", "home.htm");
    // All 6000 calls report the same link, so they must meet in one row. The checks below read row
    // 0 and mean nothing otherwise.
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list.SubItem(0, prowl::siLinksIn), std::to_string(kPages));
    // Each referrer takes a sub-item of its own, from siFirstReferrer on.
    EXPECT_EQ(list.SubItemCount(0), prowl::siFirstReferrer + kPages);
    // Entries stay in the order in which the pages were first seen and keep the first spelling,
    // ".htm", despite the second round.
    for (int i : {0, 1, 2, 999, kPages - 1})
        EXPECT_EQ(list.SubItem(0, prowl::siFirstReferrer + i), "http://h/p" + std::to_string(i) + ".htm<|>");
    EXPECT_EQ(list.RowsReferredBy("http://h/P2999.htm"), std::vector<int>{0});
    ExpectRowTextsAsSubItems(list);
}

TEST_F(PackedRows, SortingAndReorderingMoveWholeRows) {
    for (int i = 0; i < 5; ++i) {
        const std::string url = "http://h/" + std::to_string(i) + ".htm";
        // Row 0 has no referrer and the other four name it as theirs, which is where its count of
        // 4 outgoing links comes from.
        list.AddFoundLink(nullptr, url, "htm", i ? "http://h/0.htm" : "", "h", ".htm", std::to_string(i) + ".htm");
        // The length of the size text is the sort key: row 0 gets "99999" and row 4 gets "9", so
        // an ascending sort turns the order round.
        list.SetSubItem(i, prowl::siSize, std::string(static_cast<size_t>(5 - i), '9'));
    }
    list.SortRows([](const ResultItem& a, const ResultItem& b) {
        return a.SubItem(prowl::siSize).size() < b.SubItem(prowl::siSize).size();
    });
    for (int r = 0; r < 5; ++r) {
        const std::string url = "http://h/" + std::to_string(4 - r) + ".htm";
        EXPECT_EQ(list.Caption(r), url);
        // The lookup by URL must follow the rows to their new places.
        EXPECT_EQ(list.FindUrl(url), r);
        EXPECT_EQ(list.SubItem(r, prowl::siSize), std::string(static_cast<size_t>(r + 1), '9'));
        EXPECT_EQ(list.SubItem(r, prowl::siDescription), std::to_string(4 - r) + ".htm");
    }
    EXPECT_EQ(list.SubItem(4, prowl::siLinksOut), "4");   // the start page, raised per new link
    // A second full turn brings the start page from row 4 back to row 0, with its count and the
    // referrers of the others intact.
    list.ReorderRows({4, 3, 2, 1, 0});
    EXPECT_EQ(list.Caption(0), "http://h/0.htm");
    EXPECT_EQ(list.SubItem(0, prowl::siLinksOut), "4");
    EXPECT_EQ(list.SubItem(1, prowl::siFirstReferrer), "http://h/0.htm<|>");
    // Referrer lookups report the present row numbers, so they too must follow a reorder.
    EXPECT_EQ(list.RowsReferredBy("http://h/0.htm"), (std::vector<int>{1, 2, 3, 4}));
}

TEST_F(PackedRows, CountsGainADigitInPlaceOfTheirNines) {
    list.AddFoundLink(nullptr, "http://h/x.htm", "htm", "", "h", ".htm", "x.htm");
    // Three new links found on this page raise the count from 99 through 100 and 101 to 102. The
    // first step makes the stored text one character longer.
    list.SetSubItem(0, prowl::siLinksOut, "99");
    for (int i = 0; i < 3; ++i)
        list.AddFoundLink(nullptr, "http://h/y" + std::to_string(i) + ".htm", "htm", "http://h/x.htm", "h", ".htm", "y");
    EXPECT_EQ(list.SubItem(0, prowl::siLinksOut), "102");
    EXPECT_EQ(list.SubItem(0, prowl::siAnchorFile + 1), ".htm");   // its neighbours stay put
    EXPECT_EQ(list.SubItem(0, prowl::siKind), "htm");
}

}  // namespace

namespace {

TEST(AnchorStore, NamesAreFoundPerFileUntilTheFileIsReplacedOrRemoved) {
    prowl::TAnchorStore store;
    const uint32_t a = store.Put("~0", "#top#part1#a#b#top");
    const uint32_t b = store.Put("~01", "#other");
    EXPECT_EQ(store.Find("~0"), a);
    // "~0" is the beginning of "~01", so names must be compared whole.
    EXPECT_EQ(store.Find("~01"), b);
    EXPECT_EQ(store.Find("~02"), -1);
    struct Case {
        const char* name;
        bool inA;
    };
    // A name is held when it stands after a '#' and ends at the next '#' or at the end of the
    // list, with case respected. So "a#b" is found across two entries and "b#top" at the end,
    // while "b#to" stops inside a name. "#top" would need "##top", and an empty name would need
    // two '#' side by side.
    for (Case c : {Case{"top", true}, Case{"part1", true}, Case{"part", false}, Case{"other", false},
                   Case{"TOP", false}, Case{"a#b", true}, Case{"b#top", true}, Case{"b#to", false},
                   Case{"#top", false}, Case{"", false}})
        EXPECT_EQ(store.Holds(a, c.name), c.inA) << c.name;
    EXPECT_TRUE(store.Holds(b, "other"));
    EXPECT_FALSE(store.Holds(b, "top"));
    // Written again under the same name: only the new list counts.
    const uint32_t again = store.Put("~0", "#new");
    EXPECT_EQ(store.Find("~0"), again);
    EXPECT_TRUE(store.Holds(again, "new"));
    EXPECT_FALSE(store.Holds(again, "top"));
    store.Remove("~01");
    EXPECT_EQ(store.Find("~01"), -1);
    EXPECT_EQ(store.Find("~0"), again);
    store.Clear();
    EXPECT_EQ(store.Find("~0"), -1);
}

}  // namespace

namespace {

// Texts that repeat from row to row are kept once: any text, even one that looks like the
// stored form of a shared text, must read back as it was set.
TEST_F(PackedRows, SharedSubItemTextsReadBackAsSet) {
    const std::string longHost(100, 'h');
    // The two three-byte texts hold zero bytes, so their length is given; otherwise the string
    // would end at the first zero. "\xFF" stands apart from "escaped" because the 'e' would be
    // read as another hex digit.
    const std::vector<std::string> texts = {
        "127.0.0.1:18050", "text/html", std::string("\xFE\x01\x00", 3), std::string("\xFE\x00\x00", 3),
        "\xFF" "escaped", "\xFE" "longer than three", "", "OK", longHost, "Fri, 01 Jan 2027 00:17:50 GMT"};
    for (size_t i = 0; i < texts.size(); ++i) {
        ResultItem item;
        item.Caption = "http://h/" + std::to_string(i);
        // Gives the row all its fixed sub-items, so the indexes below are within range.
        item.SubItems.assign(prowl::siFirstReferrer, "");
        for (int sub : {prowl::siStatus, prowl::siHost, prowl::siContentType, prowl::siLastModified, prowl::siExtension})
            item.SubItems[static_cast<size_t>(sub)] = texts[i];
        list.AddItem(item);
    }
    // More distinct texts than references can name: the rest are kept in their rows.
    for (int i = 0; i < 70000; ++i) list.SetSubItem(0, prowl::siKind, "kind number " + std::to_string(i));
    // Steps of 997 take 71 samples from 0 to 69790, so both early and late texts are set again in
    // another row.
    for (int i = 0; i < 70000; i += 997) {
        list.SetSubItem(1, prowl::siKind, "kind number " + std::to_string(i));
        ASSERT_EQ(list.SubItem(1, prowl::siKind), "kind number " + std::to_string(i));
    }
    EXPECT_EQ(list.SubItem(0, prowl::siKind), "kind number 69999");
    for (size_t i = 0; i < texts.size(); ++i) {
        const ResultItem back = list.Items(static_cast<int>(i));
        for (int sub : {prowl::siStatus, prowl::siHost, prowl::siContentType, prowl::siLastModified, prowl::siExtension}) {
            EXPECT_EQ(list.SubItem(static_cast<int>(i), sub), texts[i]) << i << " " << sub;
            // The same texts must come back when the whole row is unpacked by Items as when one
            // sub-item is read.
            EXPECT_EQ(back.SubItem(sub), texts[i]) << i << " " << sub;
        }
    }
    ExpectRowTextsAsSubItems(list);
    // A host used before the clear is set again in a new row, so nothing from the old rows may be
    // needed to read it back.
    list.Clear();
    list.AddFoundLink(nullptr, "http://h/x.htm", "htm", "", "127.0.0.1:18050", ".htm", "x.htm");
    EXPECT_EQ(list.SubItem(0, prowl::siHost), "127.0.0.1:18050");
    EXPECT_EQ(list.SubItem(0, prowl::siLastModified), "Unknown");
}

}  // namespace

namespace {

// A page of many anchors: its names are looked up through an index, with the same answers as
// the search of a short list.
TEST(AnchorStore, ALongListAnswersAsAShortOne) {
    std::string longText;
    for (int i = 0; i < 2000; ++i) longText += "#n" + std::to_string(i);
    // The doubled '#' puts an empty name between "n1999" and "last", which is why "" counts as
    // held here.
    longText += "##last";
    prowl::TAnchorStore store;
    const uint32_t big = store.Put("~0", longText);
    const uint32_t small = store.Put("~01", "#n5#n1999##last");
    // "n1#n2" covers two neighbouring entries, and "n1999#" ends just before the second '#' of the
    // pair. Lookup through an index must accept these as a plain search does.
    for (const char* name : {"n0", "n5", "n1999", "last", "", "n1#n2", "n1999#"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(store.Holds(big, name));
    }
    // Each of these fails for its own reason: an absent number, a beginning only, wrong case,
    // entries that are not neighbours, a leading '#', and a start inside a name.
    for (const char* name : {"n2000", "n", "N5", "n5#n7", "#n5", "ast"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(store.Holds(big, name));
        EXPECT_FALSE(store.Holds(small, name));
    }
    EXPECT_TRUE(store.Holds(small, "n1999"));
    // "n0" is in the long list only, so the two lists must not answer for each other.
    EXPECT_FALSE(store.Holds(small, "n0"));
}

}  // namespace
