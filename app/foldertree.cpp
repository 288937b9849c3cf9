#include "app/foldertree.h"

#include <algorithm>
#include <deque>
#include <exception>
#include <set>
#include <stdexcept>

#include "app/linkreport.h"
#include "crawl/DirUtils.h"
#include "crawl/parseutils.h"
#include "crawl/urlresolve.h"
#include "platform/errors.h"
#include "platform/thread.h"

namespace prowl {

namespace {

constexpr std::string_view kCrLf = "\r\n";

struct TextLess {
    bool operator()(const std::string& a, const std::string& b) const { return plat::CompareText(a, b) < 0; }
};
// Keys sorted without regard to letter case, each held once.
using KeySet = std::set<std::string, TextLess>;

bool IsHttp(std::string_view url) { return url.size() >= 4 && plat::SameText(url.substr(0, 4), "http"); }

std::string_view AfterScheme(std::string_view text) {
    const size_t sep = text.find("://");
    return sep == std::string_view::npos ? text : text.substr(sep + 3);
}

void SortQuietly(TResultList& list, const DateParser& parseDate) {
    plat::Quietly([&] { SortResultList(list, parseDate); });
}

// Sorts the list by URL ascending (sortColumn 0) and lets take read it in that order; a list that
// was sorted by another column gets that column and direction back before any window event runs.
void ReadListByUrl(TFolderViewContext& ctx, const std::function<void(const TResultList&)>& take) {
    TResultList& list = ctx.list;
    const int column = list.SortColumn();
    const bool descending = list.SortDescending();
    const int mainColumn = ctx.sortColumn;
    ctx.sortColumn = 0;
    list.SetSortColumn(0);
    list.SetSortDescending(false);
    SortQuietly(list, ctx.parseDate);
    take(list);
    if (column > 0) {
        ctx.sortColumn = mainColumn;
        list.SetSortColumn(column);
        list.SetSortDescending(descending);
        SortQuietly(list, ctx.parseDate);
    }
}

// The key with "/" made "\", its trailing "\" dropped.
std::string BackslashForm(std::string_view key) {
    std::string k(key);
    std::replace(k.begin(), k.end(), '/', '\\');
    if (k.empty() || k.back() != '\\') k += '\\';
    k.pop_back();
    return k;
}

}  // namespace

std::string FolderKey(std::string_view url, bool treatAsDir) {
    std::string dir;
    UrlDirectory(url, treatAsDir, dir);
    const size_t sep = dir.find("://");
    if (sep == std::string::npos) return "";
    std::string rest = plat::LowerCase(std::string_view(dir).substr(sep + 3));
    std::replace(rest.begin(), rest.end(), '/', '\\');
    if (rest.empty() || rest.back() != '\\') rest += '\\';
    return dir.substr(0, sep) + "://" + rest;
}

std::string RowFolder(const ResultItem& row, bool treatAsDir) {
    const std::string_view url = IsHttp(row.Caption) ? std::string_view(row.Caption)
                                                     : ReferrerUrl(row.SubItem(siFirstReferrer));
    std::string dir;
    UrlDirectory(url, treatAsDir, dir);
    return plat::LowerCase(AddUrlSlash(plat::Trim(dir)));
}

// ---------------------------------------------------------------- the tree

void TFolderTree::Clear() {
    byPath_.clear();
    top_.clear();
}

TFolderTree::Node* TFolderTree::FindNode(std::string_view key) const {
    auto it = byPath_.find(key);
    return it == byPath_.end() ? nullptr : it->second;
}

TFolderTree::Node* TFolderTree::FindTopNode(std::string_view text) const {
    if (text.find('\\') != std::string_view::npos) return nullptr;
    return FindNode(std::string(text) + '\\');
}

const TFolderTree::Node* TFolderTree::Find(std::string_view key) const { return FindNode(key); }
const TFolderTree::Node* TFolderTree::FindTop(std::string_view text) const { return FindTopNode(text); }

TFolderTree::Node* TFolderTree::AddNode(Node* parent, std::string text) {
    auto node = std::make_unique<Node>();
    node->Text = std::move(text);
    node->Parent = parent;
    Node* n = node.get();
    (parent ? parent->Children : top_).push_back(std::move(node));
    byPath_.emplace(PathOf(*n), n);
    return n;
}

const TFolderTree::Node* TFolderTree::Insert(std::string_view key) {
    // Node texts hold no "\", so a path names at most one node and the look-up by the folded path
    // is the level-by-level comparison.
    Node* node = FindNode(key);
    std::string k(key);
    std::deque<std::string> pending;
    while (!node && !k.empty()) {
        k.pop_back();
        const size_t last = k.rfind('\\');
        if (last == std::string::npos) {
            node = FindTopNode(k);
            break;
        }
        // Split at "\" only: a segment may hold ":" ("a:b") and stays one folder.
        if (last + 1 < k.size()) pending.push_front(k.substr(last + 1));
        k.erase(last + 1);
        node = FindNode(k);
    }
    if (!node) {
        if (k.empty()) {
            if (pending.empty()) return nullptr;
            k = std::move(pending.front());
            pending.pop_front();
        }
        node = AddNode(nullptr, std::move(k));
    }
    for (std::string& segment : pending) node = AddNode(node, std::move(segment));
    return node;
}

std::string TFolderTree::PathOf(const Node& node) {
    std::vector<const Node*> chain;
    for (const Node* n = &node; n; n = n->Parent) chain.push_back(n);
    std::string path;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        path += (*it)->Text;
        path += '\\';
    }
    return path;
}

void TFolderTree::ForEachBelow(const Node& node, const std::function<void(const Node&)>& visit) {
    for (const auto& child : node.Children) {
        visit(*child);
        ForEachBelow(*child, visit);
    }
}

int FolderNodeImageIndex(bool topNode, bool selected) {
    if (topNode) return 0;
    return selected ? 2 : 1;
}

std::string StartHost(std::string_view startUrl) {
    const std::string start = plat::LowerCase(plat::TrimView(startUrl));
    const std::string_view rest = AfterScheme(start);
    return std::string(rest.substr(0, std::min(rest.find('/'), rest.size())));
}

void RebuildFolderTree(TFolderTree& tree, TFolderViewContext& ctx) {
    tree.Clear();
    if (ctx.list.Count() == 0) return;
    std::vector<std::string> urls;
    ReadListByUrl(ctx, [&](const TResultList& list) {
        urls.reserve(static_cast<size_t>(list.Count()));
        for (int i = 0; i < list.Count(); ++i) urls.emplace_back(list.Caption(i));
    });
    // Window events may load the settings again: the tree is built with the values it began with.
    const bool treatAsDir = ctx.settings.treatasdir;
    const std::string host = StartHost(ctx.startUrl);
    KeySet onSite, offSite;
    for (const std::string& url : urls) {
        plat::PacingPause();
        try {
            if (!IsHttp(url)) continue;
            std::string key = FolderKey(url, treatAsDir);
            if (key.empty()) continue;
            const bool on = plat::StartsText(host, AfterScheme(key));
            (on ? onSite : offSite).insert(std::move(key));
        } catch (const std::exception&) {
        }
    }
    for (const KeySet* keys : {&onSite, &offSite}) {
        for (const std::string& key : *keys) {
            plat::PacingPause();
            plat::Quietly([&] { tree.Insert(key); });
        }
    }
}

void FillFolderList(const TResultList& list, std::string_view nodePath, bool treatAsDir, int sortColumn,
                    const DateParser& parseDate, TResultList& folder) {
    folder.Clear();
    if (nodePath.empty() || list.Count() == 0) return;
    std::string wanted(nodePath);
    std::replace(wanted.begin(), wanted.end(), '\\', '/');
    wanted = plat::LowerCase(wanted);
    for (int i = 0; i < list.Count(); ++i) {
        try {
            const ResultItem& row = list.Items(i);
            if (RowFolder(row, treatAsDir) == wanted) folder.AddItem(row);
        } catch (const std::exception&) {
        }
    }
    if (sortColumn >= 0 && sortColumn < kListColumns) {
        folder.SetSortColumn(sortColumn);
        SortQuietly(folder, parseDate);
    }
}

// ---------------------------------------------------------------- site map

int SiteMapKeyDepth(std::string_view key) {
    std::string rest(AfterScheme(key));
    if (rest.empty() || rest.back() != '/') rest += '/';
    rest.pop_back();
    return static_cast<int>(std::count(rest.begin(), rest.end(), '/')) + 2;
}

std::string SiteMapKeyName(std::string_view key) {
    const std::string k = BackslashForm(key);
    const size_t last = k.rfind('\\');
    return last == std::string::npos ? k : k.substr(last + 1);
}

std::string SiteMapBody(const std::vector<TSiteMapKey>& keys) {
    std::string out;
    auto line = [&out](std::string_view text) {
        out += text;
        out += kCrLf;
    };
    auto links = [&](const TSiteMapKey& k) {
        for (const std::string& link : k.links) line("<dd>" + link + "</dd>");
    };
    if (keys.empty()) return out;
    line("<ul><li>" + HtmlEscape(SiteMapKeyName(keys[0].key)));
    if (!keys[0].links.empty()) {
        line("<dl>");
        links(keys[0]);
    }
    int previous = 1;
    for (size_t i = 1; i < keys.size(); ++i) {
        plat::PacingPause();
        const int depth = keys[i].depth;
        const int closing = previous > depth ? previous - depth + 1 : previous == depth ? 1 : 0;
        for (int c = 0; c < closing; ++c) line("</dl>");
        line("<dl>" + HtmlEscape(SiteMapKeyName(keys[i].key)));
        links(keys[i]);
        previous = depth;
    }
    if (previous > 1) {
        for (int c = 0; c < previous; ++c) line("</dl>");
        line("</li>");
    }
    line("</ul>");
    return out;
}

std::string BuildSiteMap(const TFolderTree& tree, TFolderViewContext& ctx) {
    // 1
    if (ctx.list.Count() == 0) throw std::runtime_error(kNoResultsToOutput);
    // 3: window events may load the settings again; the map keeps the values it started with.
    const std::string templ = LoadReportTemplate(ctx.settings.UseTemplates, ctx.settings.RptTemplate);
    const bool treatAsDir = ctx.settings.treatasdir;
    // 6, 7: the start site's folders, from the tree as it is now.
    const std::string start = plat::Trim(ctx.startUrl);
    const std::string lowered = plat::LowerCase(start);
    const size_t sep = lowered.find("://");
    const std::string host = StartHost(start);
    const std::string root = sep == std::string::npos ? host : lowered.substr(0, sep) + "://" + host;
    const TFolderTree::Node* rootNode = tree.FindTop(root);
    if (!rootNode) throw std::runtime_error(kNoStartSiteFolder + root);
    KeySet sorted;
    TFolderTree::ForEachBelow(*rootNode, [&](const TFolderTree::Node& node) {
        std::string path = TFolderTree::PathOf(node);
        std::replace(path.begin(), path.end(), '\\', '/');
        sorted.insert(plat::LowerCase(path));
    });
    std::vector<TSiteMapKey> keys;
    keys.reserve(sorted.size() + 1);
    keys.push_back({AddUrlSlash(root), 1, {}});
    std::unordered_map<std::string, size_t, plat::TFoldedHasher, plat::TFoldedEqual> keyIndex;
    keyIndex.emplace(keys[0].key, 0);
    for (const std::string& key : sorted) {
        if (plat::SameText(key, keys[0].key)) continue;
        keyIndex.emplace(key, keys.size());
        // 8
        keys.push_back({key, SiteMapKeyDepth(key), {}});
    }
    // 4: the rows in URL order, copied before any window event runs.
    std::vector<ResultItem> rows;
    ReadListByUrl(ctx, [&](const TResultList& list) { rows = list.Snapshot(); });
    // 9
    for (const ResultItem& row : rows) {
        plat::PacingPause();
        try {
            if (!plat::StartsText(host, AfterScheme(row.Caption))) continue;
            if (row.ImageIndex >= 2 && row.ImageIndex <= 6) continue;
            if (IsBrokenStatus(row.SubItem(siStatus))) continue;
            std::string dir;
            UrlDirectory(row.Caption, treatAsDir, dir);
            auto it = keyIndex.find(dir);
            if (it == keyIndex.end()) continue;
            // The description is escaped as the link report's description cell is: the entity
            // references a page title holds stay as they are.
            const std::string_view description = plat::TrimView(row.SubItem(siDescription));
            std::string link = "<a href=\"";
            AppendHtmlEscaped(link, row.Caption);
            link += "\">";
            if (description.empty()) {
                AppendHtmlEscaped(link, row.Caption);
            } else {
                link += EncodeEntitiesHtml(description);
            }
            link += "</a>";
            keys[it->second].links.push_back(std::move(link));
        } catch (const std::exception&) {
        }
    }
    // 10, 11
    TReportParts parts;
    parts.title = kSiteMapTitle + HtmlEscape(ReportTitleText(start));
    parts.style = ReportStyleBlock();
    parts.heading = ReportHeadingBanner(ReportKind::SiteMap);
    parts.header = ReportHeaderParagraph("Starting URL", start, start, ctx.now, std::nullopt);
    parts.detail = SiteMapBody(keys);
    parts.detail += ReportFooter(ctx.footer);
    parts.detail += kCrLf;
    return FillReportTemplate(templ, parts);
}

void WriteSiteMap(const std::string& fileName, const TFolderTree& tree, TFolderViewContext& ctx) {
    WriteReportFile(fileName, BuildSiteMap(tree, ctx));
}

std::string GenerateSiteMap(bool hasTree, bool hasRows, bool defaultNames, const std::string& appFolder,
                            TReportSaveDialog& dialog, const TReportCommandHooks& hooks,
                            const std::function<void(const std::string&)>& information,
                            const std::function<void(const std::string&)>& write) {
    if (!hasTree) {
        if (information) information(kBuildTreeFirst);
        return "";
    }
    if (!hasRows) {
        if (hooks.error) hooks.error(kNoResultsToOutput);
        return "";
    }
    return RunReportCommand(defaultNames, appFolder, kSiteMapName, kSiteMapError, dialog, hooks, write);
}

}  // namespace prowl
