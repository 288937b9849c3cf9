#include "platform/registry.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "platform/configdir.h"
#include "platform/files.h"
#include "platform/strings.h"

namespace plat {

std::string DefaultRegistryFile() { return QnbkConfigFolder() + "registry"; }

namespace {

constexpr const char* kMagic = "QNBK registry 1";
constexpr int kLockWaitMs = 10000;

// Orders subkeys, so names that CompareText finds equal are one key, and GetKeyNames lists them in
// this order.
struct TextLess {
    bool operator()(const std::string& a, const std::string& b) const {
        return CompareText(a, b) < 0;
    }
};

struct Node {
    std::vector<std::pair<std::string, std::string>> values;  // name as written, value
    std::map<std::string, std::unique_ptr<Node>, TextLess> kids;

    int ValueIndex(const std::string& name) const {
        for (size_t i = 0; i < values.size(); ++i)
            if (SameText(values[i].first, name)) return static_cast<int>(i);
        return -1;
    }
};

using Path = std::vector<std::string>;

// One queued change. It names its key by path and not by Node pointer, because it is replayed on
// freshly loaded trees whose nodes are new.
struct Op {
    enum Kind { CreateKey, SetValue, DeleteValue, DeleteKey } kind;
    Path path;
    std::string name, value;
};

// An empty path gives the root. The pointer dies when Refresh or Commit replaces the tree, so use
// it only while the Shared mutex is held.
Node* Find(Node& root, const Path& path) {
    Node* n = &root;
    for (const std::string& seg : path) {
        auto it = n->kids.find(seg);
        if (it == n->kids.end()) return nullptr;
        n = it->second.get();
    }
    return n;
}

Node& Make(Node& root, const Path& path) {
    Node* n = &root;
    for (const std::string& seg : path) {
        auto& slot = n->kids[seg];  // an existing key keeps its first spelling
        if (!slot) slot = std::make_unique<Node>();
        n = slot.get();
    }
    return *n;
}

// Also runs on a tree that another program has changed since the change was recorded, so a missing
// key or value must not be an error here. SetValue then creates the key again, while the two
// deletions do nothing.
void Apply(Node& root, const Op& op) {
    switch (op.kind) {
    case Op::CreateKey:
        Make(root, op.path);
        break;
    case Op::SetValue: {
        Node& n = Make(root, op.path);
        int i = n.ValueIndex(op.name);
        if (i >= 0)
            n.values[static_cast<size_t>(i)].second = op.value;
        else
            n.values.emplace_back(op.name, op.value);
        break;
    }
    case Op::DeleteValue:
        if (Node* n = Find(root, op.path)) {
            int i = n->ValueIndex(op.name);
            if (i >= 0) n->values.erase(n->values.begin() + i);
        }
        break;
    case Op::DeleteKey:
        // The root cannot be deleted, and end() - 1 below needs at least one segment.
        if (op.path.empty()) break;
        if (Node* parent = Find(root, Path(op.path.begin(), op.path.end() - 1)))
            parent->kids.erase(op.path.back());
        break;
    }
}

// A key segment may not be empty nor hold "\", "/", "..", or control bytes.
bool BadSegment(const std::string& seg) {
    if (seg.empty() || seg.find('/') != std::string::npos || seg.find('\\') != std::string::npos ||
        seg.find("..") != std::string::npos)
        return true;
    for (unsigned char c : seg)
        if (c < 0x20 || c == 0x7f) return true;
    return false;
}

// Splits a key name into segments after trimming backslashes at both ends: "\A\B\" gives {A, B},
// and "" or "\" gives the empty path, which is the root. A doubled backslash inside, as in "A\\B",
// makes an empty segment and throws.
Path ParseKey(const std::string& key) {
    Path path;
    size_t b = 0, e = key.size();
    while (b < e && key[b] == '\\') ++b;
    while (e > b && key[e - 1] == '\\') --e;
    if (b == e) return path;
    std::string_view body(key.data() + b, e - b);
    size_t start = 0;
    while (true) {
        size_t sep = body.find('\\', start);
        std::string seg(body.substr(start, sep == std::string_view::npos ? std::string_view::npos : sep - start));
        if (BadSegment(seg)) throw ERegistryError("Invalid registry key name \"" + key + "\"");
        path.push_back(std::move(seg));
        if (sep == std::string_view::npos) break;
        start = sep + 1;
    }
    return path;
}

// ---- file format: a magic line, then "K <path>" lines each followed by its "V name=value"
// lines (values before the first K line belong to the root). Names and values escape "\",
// "=" and control bytes, so any bytes survive; every line ends with LF.

std::string Escape(const std::string& s) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    out.reserve(s.size());
    // Unsigned, so that bytes from 0x80 up pass unchanged instead of comparing as negative, and
    // the shifts below index hex correctly: "=" is 0x3D and becomes "\x3D".
    for (unsigned char c : s) {
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '=' || c < 0x20 || c == 0x7f) {
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Strict inverse of Escape: a raw control byte, a raw "=" or an incomplete escape gives false, and
// out then holds only the part decoded so far.
bool Unescape(std::string_view s, std::string& out) {
    out.clear();
    for (size_t i = 0; i < s.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c < 0x20 || c == 0x7f || c == '=') return false;
        if (c != '\\') {
            out += static_cast<char>(c);
            continue;
        }
        if (i + 1 < s.size() && s[i + 1] == '\\') {
            out += '\\';
            ++i;
        } else if (i + 3 < s.size() && s[i + 1] == 'x' && HexDigit(s[i + 2]) >= 0 &&
                   HexDigit(s[i + 3]) >= 0) {
            out += static_cast<char>(HexDigit(s[i + 2]) * 16 + HexDigit(s[i + 3]));
            // Skips "x" and both digits; the loop's own ++i moves past the backslash.
            i += 3;
        } else {
            return false;
        }
    }
    return true;
}

void WriteNode(const Node& n, const std::string& path, std::string& out) {
    // Written even for a key without values, so that empty keys survive. A parent must come before
    // its kids: Parse creates missing parents, and would then reject the parent's own line as
    // repeated. The path needs no escaping, since BadSegment keeps line breaks and backslashes out
    // of segments.
    if (!path.empty()) out += "K " + path + "\n";
    for (const auto& [name, value] : n.values) out += "V " + Escape(name) + "=" + Escape(value) + "\n";
    for (const auto& [name, kid] : n.kids) WriteNode(*kid, path.empty() ? name : path + "\\" + name, out);
}

std::string Serialize(const Node& root) {
    std::string out = std::string(kMagic) + "\n";
    WriteNode(root, "", out);
    return out;
}

[[noreturn]] void Damaged(const std::string& file, size_t line, const std::string& why) {
    throw ERegistryError("The registry file \"" + file + "\" is damaged (line " +
                         std::to_string(line) + "): " + why);
}

std::unique_ptr<Node> Parse(const std::string& file, const std::string& data) {
    auto root = std::make_unique<Node>();
    // A missing final LF shows a cut-off file. The check also guarantees that the find of LF in
    // the loop succeeds, so nl is never npos.
    if (data.empty() || data.back() != '\n') Damaged(file, 1, "incomplete file");
    Node* cur = root.get();
    size_t lineNo = 0, pos = 0;
    while (pos < data.size()) {
        size_t nl = data.find('\n', pos);
        std::string_view line(data.data() + pos, nl - pos);
        pos = nl + 1;
        ++lineNo;
        if (lineNo == 1) {
            if (line != kMagic) Damaged(file, lineNo, "not a registry file");
            continue;
        }
        if (line.substr(0, 2) == "K ") {
            Path path;
            try {
                path = ParseKey("\\" + std::string(line.substr(2)));
            } catch (const ERegistryError&) {
                Damaged(file, lineNo, "bad key name");
            }
            if (path.empty() || Find(*root, path)) Damaged(file, lineNo, "bad or repeated key");
            cur = &Make(*root, path);
        } else if (line.substr(0, 2) == "V ") {
            std::string_view rest = line.substr(2);
            // The first "=" is the separator, because Escape writes one inside a name as "\x3D".
            size_t eq = rest.find('=');
            std::string name, value;
            if (eq == std::string_view::npos || !Unescape(rest.substr(0, eq), name) ||
                !Unescape(rest.substr(eq + 1), value))
                Damaged(file, lineNo, "bad value line");
            if (cur->ValueIndex(name) >= 0) Damaged(file, lineNo, "repeated value name");
            cur->values.emplace_back(std::move(name), std::move(value));
        } else {
            Damaged(file, lineNo, "unknown line");
        }
    }
    return root;
}

// Closes a descriptor when it goes (for the lock file: releases the lock).
struct FdCloser {
    int fd;
    ~FdCloser() { ::close(fd); }
};

std::mutex g_hookMutex;
std::function<void()> g_commitHook;

}  // namespace

// Applies to the commits of all registry files in the process. A commit that has already copied
// the old hook still uses that one.
void SetRegistryCommitHook(std::function<void()> hook) {
    std::lock_guard<std::mutex> lock(g_hookMutex);
    g_commitHook = std::move(hook);
}

// The process-wide view of one registry file: the tree as last read plus the pending changes.
struct TRegistry::Shared {
    std::mutex m;
    std::string file;
    std::unique_ptr<Node> tree;  // null until first read
    std::vector<Op> pending;
    struct stat stamp {};
    bool stampExists = false;
    bool sync = true;   // false for a scratch copy: its commits skip the sync to disk

    // Reads the file when it changed since the last read, then re-applies the pending changes.
    void Refresh() {
        struct stat st {};
        bool exists = ::stat(file.c_str(), &st) == 0;
        // A file that does not exist is normal and reads as an empty registry; other stat errors
        // throw.
        if (!exists && errno != ENOENT)
            throw ERegistryError("Cannot read the registry file \"" + file + "\". " + std::strerror(errno));
        if (tree && exists == stampExists &&
            (!exists || (st.st_ino == stamp.st_ino && st.st_dev == stamp.st_dev &&
                         st.st_size == stamp.st_size && st.st_mtim.tv_sec == stamp.st_mtim.tv_sec &&
                         st.st_mtim.tv_nsec == stamp.st_mtim.tv_nsec)))
            return;
        // The new tree is built completely before it replaces the old one, so a damaged file
        // throws and leaves tree and stamp as they were. The stamp was taken before reading: a
        // write that slips in between leaves a stamp that no longer matches, and the next Refresh
        // reads again.
        auto fresh = Load(exists);
        for (const Op& op : pending) Apply(*fresh, op);
        tree = std::move(fresh);
        stamp = st;
        stampExists = exists;
    }

    std::unique_ptr<Node> Load(bool exists) {
        if (!exists) return std::make_unique<Node>();
        std::string data;
        try {
            data = ReadFileBytes(file);
        } catch (const EFileError& e) {
            if (errno == ENOENT) return std::make_unique<Node>();
            throw ERegistryError(e.what());
        }
        return Parse(file, data);
    }

    // Loads on first use but does not look for a newer file; callers that need the current state
    // call Refresh first.
    Node& Tree() {
        if (!tree) Refresh();
        return *tree;
    }

    // The change shows in the tree at once, and stays in pending so that a reload does not lose
    // it.
    void Record(Op op) {
        Apply(Tree(), op);
        pending.push_back(std::move(op));
    }

    void RemoveStaleTempFiles() {
        std::filesystem::path p(file);
        const std::string prefix = p.filename().string() + ".tmp-";
        // Errors are ignored throughout: a leftover that cannot be removed must not stop the
        // commit.
        std::error_code ec;
        for (auto it = std::filesystem::directory_iterator(p.parent_path().empty() ? "." : p.parent_path(), ec);
             !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
            if (it->path().filename().string().rfind(prefix, 0) == 0) {
                std::error_code rec;
                std::filesystem::remove(it->path(), rec);
            }
        }
    }

    // Takes the exclusive lock that every writer of the file holds; returns the lock's
    // descriptor (closing it releases the lock). Makes the file's folder when missing.
    int LockFile() {
        std::filesystem::path parent = std::filesystem::path(file).parent_path();
        std::error_code ec;
        if (!parent.empty() && !std::filesystem::exists(parent, ec)) {
            std::filesystem::create_directories(parent, ec);
            std::filesystem::permissions(parent, std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::replace, ec);
        }
        std::string lockName = file + ".lock";
        int lfd = ::open(lockName.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (lfd < 0)
            throw ERegistryError("Cannot lock the registry file \"" + file + "\". " + std::strerror(errno));
        auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kLockWaitMs);
        while (::flock(lfd, LOCK_EX | LOCK_NB) != 0) {
            if ((errno != EWOULDBLOCK && errno != EINTR) || std::chrono::steady_clock::now() > until) {
                const int err = errno;
                ::close(lfd);
                throw ERegistryError("Cannot lock the registry file \"" + file + "\". " +
                                     (err == EWOULDBLOCK ? "It stays locked by another program."
                                                         : std::strerror(err)));
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return lfd;
    }

    // Under the lock: a file that cannot be read or parsed is renamed aside.
    std::string SetAsideDamaged() {
        FdCloser lock{LockFile()};
        std::string cause;
        try {
            struct stat st {};
            if (::stat(file.c_str(), &st) != 0 && errno == ENOENT) return "";
            Load(true);
            return "";
        } catch (const ERegistryError& e) {
            cause = e.what();
        }
        // An older damaged copy is kept too: the first free of "<file>.damaged", ".damaged.2"...
        std::string aside = file + ".damaged";
        for (int n = 2; ::access(aside.c_str(), F_OK) == 0 || errno != ENOENT; ++n) {
            if (n > 1000) throw ERegistryError(cause);
            aside = file + ".damaged." + std::to_string(n);
        }
        if (::rename(file.c_str(), aside.c_str()) != 0)
            throw ERegistryError(cause + "\r\nIt could not be kept aside as \"" + aside + "\": " +
                                 std::strerror(errno));
        tree.reset();
        stampExists = false;
        return cause + "\r\nIt has been kept as \"" + aside +
               "\"; the settings start from their defaults and the next save writes a new file.";
    }

    void Commit() {
        if (pending.empty()) return;
        FdCloser lock{LockFile()};
        // Under the lock: the file as the other programs left it, plus our changes. Temp files
        // are only written under this lock, so any left now are from a writer that died.
        RemoveStaleTempFiles();
        tree.reset();
        Refresh();
        std::function<void()> hook;
        {
            std::lock_guard<std::mutex> lock(g_hookMutex);
            hook = g_commitHook;
        }
        try {
            TReplacingFile out(file, 0600);
            out.Write(Serialize(*tree));
            out.Commit(sync, hook);
        } catch (const EFileError& e) {
            throw ERegistryError(e.what());
        }
        pending.clear();
        stampExists = ::stat(file.c_str(), &stamp) == 0;
    }
};

namespace {

std::shared_ptr<TRegistry::Shared> SharedFor(const std::string& file);

}  // namespace

std::string SetAsideDamagedRegistry(const std::string& file) {
    std::shared_ptr<TRegistry::Shared> shared = SharedFor(file);
    std::lock_guard<std::mutex> lock(shared->m);
    try {
        return shared->SetAsideDamaged();
    } catch (const ERegistryError& e) {
        return e.what();
    }
}

namespace {

// Keyed by the name as given: two spellings of one path get separate states, which then meet only
// through the lock file.
std::shared_ptr<TRegistry::Shared> SharedFor(const std::string& file) {
    static std::mutex m;
    static std::map<std::string, std::shared_ptr<TRegistry::Shared>> all;  // kept for the process
    std::lock_guard<std::mutex> lock(m);
    auto& s = all[file];
    if (!s) {
        s = std::make_shared<TRegistry::Shared>();
        s->file = file;
    }
    return s;
}

}  // namespace

void SetRegistryScratch(const std::string& file) {
    std::shared_ptr<TRegistry::Shared> shared = SharedFor(file);
    std::lock_guard<std::mutex> lock(shared->m);
    shared->sync = false;
}

// shared_ is built from file_, so file_ must be declared before it in the class.
TRegistry::TRegistry(std::string file) : file_(std::move(file)), shared_(SharedFor(file_)) {}

TRegistry::~TRegistry() {
    // Flush can throw, and an exception leaving a destructor would end the program.
    try {
        Flush();
    } catch (...) {
        // The changes stay pending in the process and go out with its next commit.
    }
}

// When it returns false or throws, the key opened before stays open. A created key is pending
// until the next commit.
bool TRegistry::OpenKey(const std::string& key, bool canCreate) {
    Path path = ParseKey(key);
    std::lock_guard<std::mutex> lock(shared_->m);
    shared_->Refresh();
    if (!Find(shared_->Tree(), path)) {
        if (!canCreate) return false;
        // Copies path, which is still needed for path_ below.
        shared_->Record({Op::CreateKey, path, {}, {}});
    }
    path_ = std::move(path);
    open_ = true;
    readOnly_ = false;
    return true;
}

// Never creates a key. WriteString then throws and DeleteValue returns false until another key is
// opened with OpenKey.
bool TRegistry::OpenKeyReadOnly(const std::string& key) {
    Path path = ParseKey(key);
    std::lock_guard<std::mutex> lock(shared_->m);
    shared_->Refresh();
    if (!Find(shared_->Tree(), path)) return false;
    path_ = std::move(path);
    open_ = true;
    readOnly_ = true;
    return true;
}

void TRegistry::CloseKey() {
    // Reset before Flush, so the key is closed even when writing fails and throws; the changes
    // then stay pending.
    open_ = false;
    readOnly_ = false;
    path_.clear();
    Flush();
}

bool TRegistry::KeyExists(const std::string& key) {
    Path path = ParseKey(key);
    std::lock_guard<std::mutex> lock(shared_->m);
    shared_->Refresh();
    return Find(shared_->Tree(), path) != nullptr;
}

// The key is counted from the root, whatever key is open, and goes with all its subkeys and
// values.
bool TRegistry::DeleteKey(const std::string& key) {
    Path path = ParseKey(key);
    if (path.empty()) return false;
    std::lock_guard<std::mutex> lock(shared_->m);
    shared_->Refresh();
    if (!Find(shared_->Tree(), path)) return false;
    shared_->Record({Op::DeleteKey, path, {}, {}});
    return true;
}

void TRegistry::GetKeyNames(TStringList& names) {
    names.Clear();
    std::lock_guard<std::mutex> lock(shared_->m);
    // With no key open this lists the top-level keys, unlike GetValueNames, which then gives an
    // empty list.
    Node* n = Find(shared_->Tree(), open_ ? path_ : Path());
    if (!n) return;
    for (const auto& kid : n->kids) names.Add(kid.first);
}

void TRegistry::GetValueNames(TStringList& names) {
    names.Clear();
    if (!open_) return;
    std::lock_guard<std::mutex> lock(shared_->m);
    Node* n = Find(shared_->Tree(), path_);
    if (!n) return;
    for (const auto& v : n->values) names.Add(v.first);
}

bool TRegistry::ValueExists(const std::string& name) {
    if (!open_) return false;
    std::lock_guard<std::mutex> lock(shared_->m);
    Node* n = Find(shared_->Tree(), path_);
    return n && n->ValueIndex(name) >= 0;
}

// Gives "" for a missing value, a deleted key or no open key, just as for an empty value;
// ValueExists tells them apart.
std::string TRegistry::ReadString(const std::string& name) {
    if (!open_) return "";
    std::lock_guard<std::mutex> lock(shared_->m);
    Node* n = Find(shared_->Tree(), path_);
    if (!n) return "";
    int i = n->ValueIndex(name);
    return i < 0 ? std::string() : n->values[static_cast<size_t>(i)].second;
}

void TRegistry::WriteString(const std::string& name, const std::string& value) {
    if (!open_) throw ERegistryError("Failed to set data for '" + name + "': no key is open");
    if (readOnly_) throw ERegistryError("Failed to set data for '" + name + "': the key is read-only");
    std::lock_guard<std::mutex> lock(shared_->m);
    // Needed because applying SetValue would quietly create the deleted key again.
    if (!Find(shared_->Tree(), path_))
        throw ERegistryError("Failed to set data for '" + name + "': the key has been deleted");
    shared_->Record({Op::SetValue, path_, name, value});
}

bool TRegistry::DeleteValue(const std::string& name) {
    if (!open_ || readOnly_) return false;
    std::lock_guard<std::mutex> lock(shared_->m);
    Node* n = Find(shared_->Tree(), path_);
    if (!n || n->ValueIndex(name) < 0) return false;
    shared_->Record({Op::DeleteValue, path_, name, {}});
    return true;
}

// Writes the pending changes of all objects on this file name, not just those of this one.
void TRegistry::Flush() {
    std::lock_guard<std::mutex> lock(shared_->m);
    shared_->Commit();
}

// {A, B} gives "\A\B", the open root "\", and no open key "".
std::string TRegistry::CurrentPath() const {
    if (!open_) return "";
    std::string s;
    for (const std::string& seg : path_) s += "\\" + seg;
    return s.empty() ? "\\" : s;
}

}  // namespace plat
