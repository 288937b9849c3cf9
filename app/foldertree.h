// The folder view of the result list: the tree of the folders its URLs live in (one top node per
// scheme and host, one node per path segment below), the rows of one folder, and the HTML site
// map of the start site's folders built from that tree. No window code: the window mirrors the
// tree and passes its hooks.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "app/reporttemplate.h"
#include "app/resultlist.h"
#include "app/scansettings.h"
#include "app/sortfind.h"
#include "platform/strings.h"

namespace prowl {

// The folder key of an http or https URL: its folder (UrlDirectory under treatAsDir) with the
// scheme as written, "://", then the rest lower-cased with every "/" made "\" and a trailing "\"
// ("http://H/Docs/a.htm" gives "http://h\docs\"). "" when the folder has no "://".
std::string FolderKey(std::string_view url, bool treatAsDir);

// The folder a row is listed in ("/" form, lower-cased, ending with "/"): that of its URL for an
// http row, else that of its first referring page, so a mail or ftp link sits in the folder of
// the page that links to it. A row without a referring page gives "/", which is no folder.
std::string RowFolder(const ResultItem& row, bool treatAsDir);

class TFolderTree {
public:
    struct Node {
        std::string Text;     // one segment; a top node holds the scheme and host ("http://h:81")
        Node* Parent = nullptr;
        std::vector<std::unique_ptr<Node>> Children;
        bool IsTop() const { return Parent == nullptr; }
    };

    const std::vector<std::unique_ptr<Node>>& TopNodes() const { return top_; }
    bool Empty() const { return top_.empty(); }
    int NodeCount() const { return static_cast<int>(byPath_.size()); }
    void Clear();

    // The node whose path equals key (texts compared level by level without regard to letter
    // case); null when there is none.
    const Node* Find(std::string_view key) const;
    // The top node with this text (ignoring case); null when there is none.
    const Node* FindTop(std::string_view text) const;
    // Adds the folder of key, creating the folders missing above it on the way; the node of key
    // (null for an empty key).
    const Node* Insert(std::string_view key);

    // The texts from the top node down to node, each followed by "\": the key node stands for.
    static std::string PathOf(const Node& node);
    // Every node below node in pre-order (first child, its children, then the next sibling).
    static void ForEachBelow(const Node& node, const std::function<void(const Node&)>& visit);

private:
    Node* AddNode(Node* parent, std::string text);
    Node* FindNode(std::string_view key) const;
    Node* FindTopNode(std::string_view text) const;
    std::vector<std::unique_ptr<Node>> top_;
    std::unordered_map<std::string, Node*, plat::TFoldedHasher, plat::TFoldedEqual> byPath_;
};

// Node images: 0 a site (top node, also while selected), 1 a folder, 2 an open (selected) folder.
int FolderNodeImageIndex(bool topNode, bool selected);

// What the rebuild and the site map read besides the rows.
struct TFolderViewContext {
    TResultList& list;
    int& sortColumn;              // the window's; saved and restored around the sort by URL
    ScanSettings& settings;       // treatasdir; the site map's template settings
    std::string startUrl;         // the text of the start-URL box
    DateParser parseDate;         // Tdb::ParseHttpDate, for a list sorted by last change
    plat::TDateTime now = 0;      // the site map's date
    TReportFooterLink footer = ReportFooterLink();
};

// The start host of a start-URL text: trimmed, lower-cased, after its first "://", up to its
// first "/" (the host, with its port when it has one).
std::string StartHost(std::string_view startUrl);

// Tmain.RebuildFolderTree: the tree of the list's http folders, those of the start host first,
// each group in sorted order. The list ends sorted by URL ascending, or by its former column and
// direction when that was another column. Window events run (the pacing hook) between rows and
// keys, over a copy of the URLs, never over the live list.
void RebuildFolderTree(TFolderTree& tree, TFolderViewContext& ctx);

// FolderTreeViewChange: copies of the rows of the folder that nodePath stands for, into folder,
// sorted by sortColumn in folder's own direction (0 to 8; another value leaves the list's order).
void FillFolderList(const TResultList& list, std::string_view nodePath, bool treatAsDir, int sortColumn,
                    const DateParser& parseDate, TResultList& folder);

// ---------------------------------------------------------------- site map

// One folder of the site map: its key ("/" form), depth and link lines.
struct TSiteMapKey {
    std::string key;
    int depth = 1;
    std::vector<std::string> links;
};
// The depth of a key below the root: the segments of the key after "://" (the host counts) plus 1.
int SiteMapKeyDepth(std::string_view key);
// The name a key shows: its last segment; the root's is the host, with its port ("h:8080").
std::string SiteMapKeyName(std::string_view key);
// The body lines of the keys (the root first), each followed by CR LF, up to "</ul>".
std::string SiteMapBody(const std::vector<TSiteMapKey>& keys);

inline constexpr const char* kSiteMapTitle = "Site Map for ";
// Raised when the tree has no folders of the start site (the start URL changed since the build).
inline constexpr const char* kNoStartSiteFolder = "The folder tree holds no folder of the start site ";

// The page of the site map from the tree and the rows. Throws kNoResultsToOutput when the list
// has no rows and kNoStartSiteFolder + the site when the tree lacks the start site.
std::string BuildSiteMap(const TFolderTree& tree, TFolderViewContext& ctx);
// Tmain.WriteSiteMap: the page written to fileName; errors pass to the caller.
void WriteSiteMap(const std::string& fileName, const TFolderTree& tree, TFolderViewContext& ctx);

inline constexpr const char* kSiteMapName = "SiteMap.htm";
inline constexpr const char* kSiteMapError = "Error Creating Site Map Report File: ";
// The information box when the tree was never built (its breaks are LF CR, in that order).
inline constexpr const char* kBuildTreeFirst =
    "Cannot create site map report file unless Folder View has been built, you can do this by:"
    "\n\r\n\r1. Selecting Results | Build Folder Tree\n\r2. Enable build folder tree from the settings.";

// BtnExportClick: without a tree the information box, without rows the error box; else the file
// (default name or the save dialog), the site map written by write and opened. Returns the file
// written ("" when none).
std::string GenerateSiteMap(bool hasTree, bool hasRows, bool defaultNames, const std::string& appFolder,
                            TReportSaveDialog& dialog, const TReportCommandHooks& hooks,
                            const std::function<void(const std::string&)>& information,
                            const std::function<void(const std::string&)>& write);

}  // namespace prowl
