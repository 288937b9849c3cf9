/*
 * Lists, deletes and dates entries on a POSIX file system. Listings are built from lines of
 * relative path, "=" and kind, which DeleteTree splits into files and folders and removes through
 * one shared retry routine, files first. A symbolic link inside a tree is handled as an entry of
 * its own and is not followed by the tree walk or the deletion. Results go into string lists owned
 * by the caller, and the deletion takes each removed path out of its list, so what remains is what
 * was not removed.
 */
#include "crawl/DirUtils.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/datetime.h"
#include "platform/strings.h"

namespace prowl {

namespace {

// linkToFile is a link whose target is a regular file; otherLink covers links to folders, to
// special files and to nothing. Keeping links to folders apart from folder is what stops ListTree
// from descending through them.
enum class Kind { folder, file, linkToFile, otherLink, special };

struct Entry {
    std::string name;
    Kind kind;
};

// The entries of a folder without "." and "..", sorted; false when it cannot be opened.
// Only stat calls are made on the entries, so a FIFO is never opened.
bool ReadFolder(const std::string& folder, std::vector<Entry>& out) {
    DIR* d = ::opendir(folder.c_str());
    if (!d) return false;
    const int fd = ::dirfd(d);
    while (dirent* e = ::readdir(d)) {
        std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        struct stat st;
        // AT_SYMLINK_NOFOLLOW describes the link itself; without it a link to a folder would be
        // classed as a folder and its target's contents would be listed for deletion.
        if (::fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;  // vanished meanwhile
        Kind k = Kind::special;
        if (S_ISDIR(st.st_mode)) {
            k = Kind::folder;
        } else if (S_ISREG(st.st_mode)) {
            k = Kind::file;
        } else if (S_ISLNK(st.st_mode)) {
            struct stat target;
            // The second call follows the link. A dangling link makes it fail and so becomes
            // otherLink.
            k = ::fstatat(fd, e->d_name, &target, 0) == 0 && S_ISREG(target.st_mode) ? Kind::linkToFile : Kind::otherLink;
        }
        out.push_back({std::move(name), k});
    }
    ::closedir(d);
    // readdir gives no fixed order. Names are compared without case first, and the exact
    // comparison settles names that differ only in case, so the result is repeatable.
    std::sort(out.begin(), out.end(), [](const Entry& a, const Entry& b) {
        int c = plat::CompareText(a.name, b.name);
        return c != 0 ? c < 0 : plat::CompareStr(a.name, b.name) < 0;
    });
    return true;
}

// pick decides whether an entry is listed and may fill line with a suffix for it. Lines are
// appended to what list already holds: prefix "sub" and entry "a.txt" give "sub/a.txt", while an
// empty prefix gives the bare name. A folder that exists but cannot be opened returns 0, the same
// as an empty one.
template <class Pick>
int ListWith(const std::string& prefix, const std::string& folder, TStringList& list, Pick pick) {
    if (!IsDirectory(folder)) return kNoSuchFolder;
    std::vector<Entry> entries;
    if (!ReadFolder(folder, entries)) return 0;
    const std::string lead = AddBackslash(prefix);
    int added = 0;
    for (const auto& e : entries) {
        std::string line;
        if (pick(e, line)) {
            list.Add(lead + e.name + line);
            ++added;
        }
    }
    return added;
}

// The local date and time now in the default text, as every log line begins.
std::string Stamp() { return plat::DateTimeToStr(plat::Now()); }

void LogLine(TStringList& log, const std::string& text) { log.Add(Stamp() + "\t" + text); }

// The text before and after the last "=" of a listing line.
void SplitKind(const std::string& line, std::string& rel, std::string& kind) {
    // The last "=" is the separator because a name may hold one itself: "a=b=File" splits into
    // "a=b" and "File".
    size_t eq = line.rfind('=');
    rel = eq == std::string::npos ? line : line.substr(0, eq);
    kind = eq == std::string::npos ? std::string() : line.substr(eq + 1);
}

enum class Gone { removed, failed };

// Removing an entry needs the write bit of the folder that holds it, not its own: a read-only
// folder inside the tree being deleted is made writable first (its contents go anyway). The
// folder the deletion was asked for, and anything outside it, keep their modes.
void OpenParentInTree(const std::string& root, const std::string& path) {
    const std::string base = AddBackslash(root);
    size_t slash = path.rfind('/');
    // An entry directly in the root stops here: with root "/a" the base is "/a/" of length 3, and
    // the last slash of "/a/x" is at 2. For "/a/b/x" it is at 4, so parent "/a/b" goes on to the
    // checks.
    if (base.empty() || slash == std::string::npos || slash < base.size()) return;
    const std::string parent = path.substr(0, slash);
    if (parent.compare(0, base.size(), base) != 0) return;
    // Every step below the root must be a real folder: a link may lead out of the tree.
    for (size_t pos = base.size();;) {
        const size_t next = parent.find('/', pos);
        const std::string name = parent.substr(pos, next == std::string::npos ? std::string::npos : next - pos);
        struct stat st;
        if (name.empty() || name == "." || name == ".." || ::lstat(parent.substr(0, next).c_str(), &st) != 0 ||
            !S_ISDIR(st.st_mode))
            return;
        if (next == std::string::npos) break;
        pos = next + 1;
    }
    ClearReadOnly(parent);
}

// Up to 5 attempts to remove one entry (a folder with rmdir, anything else with unlink);
// the last failure is logged.
Gone RemoveEntry(const std::string& root, const std::string& path, bool folder, TStringList& log) {
    int err = 0;
    for (int attempt = 0; attempt < 5; ++attempt) {
        ClearReadOnly(path);
        OpenParentInTree(root, path);
        // ENOENT counts as removed, since the entry is gone either way. errno is read straight
        // after the failing call, before anything else can change it.
        if ((folder ? ::rmdir(path.c_str()) : ::unlink(path.c_str())) == 0 || errno == ENOENT) return Gone::removed;
        err = errno;
    }
    LogLine(log, std::string(folder ? "Cannot remove directory \"" : "Cannot delete file \"") + path + "\". " +
                     std::strerror(err));
    return Gone::failed;
}

// Walks the list backwards for two reasons: deleting index i does not shift the indexes still to
// come, and ListTree puts a folder before its contents, so nested folders go before their parents,
// as rmdir needs. Paths that could not be removed stay in the list.
int DeleteListed(const std::string& folder, TStringList& paths, TStringList& log, bool countNeither) {
    if (!IsDirectory(folder)) return kNoSuchFolder;
    int removed = 0;
    for (int i = paths.Count() - 1; i >= 0; --i) {
        const std::string path = paths[i];
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0) {
            // With countNeither set, a path that no longer exists counts as removed and leaves the
            // list; otherwise it stays there uncounted. Other lstat errors leave it in the list in
            // both cases.
            if (countNeither && (errno == ENOENT || errno == ENOTDIR)) {
                paths.Delete(i);
                ++removed;
            }
            continue;
        }
        // The type comes from lstat at this moment, not from the listing, so a link to a folder is
        // unlinked and its target is left alone.
        if (RemoveEntry(folder, path, S_ISDIR(st.st_mode), log) == Gone::removed) {
            paths.Delete(i);
            ++removed;
        }
    }
    return removed;
}

// Local time of t in the two-second file-date form (1980-2107) and back; false outside.
bool FileDateValue(std::time_t t, plat::TDateTime& value) {
    uint32_t fileDate;
    if (!plat::TryDateTimeToFileDate(plat::UnixToLocalDateTime(t), fileDate)) return false;
    // A packed date that cannot be converted back gives 0 but still counts as success; only a time
    // outside the range returns false.
    if (!plat::TryFileDateToDateTime(fileDate, value)) value = 0;
    return true;
}

}  // namespace

// An empty path stays empty; a slash added to it would turn a relative name into one under the
// file system root.
std::string AddBackslash(const std::string& path) {
    if (path.empty() || path.back() == '/') return path;
    return path + "/";
}

std::string AddSearchMask(const std::string& folder) { return AddBackslash(folder) + "*.*"; }

std::string AddUrlSlash(const std::string& url) {
    if (url.empty() || url.back() == '/' || url.back() == '\\') return url;
    return url + "/";
}

// Follows links, so a link to a folder passes; an empty or missing path gives false.
bool IsDirectory(const std::string& path) {
    struct stat st;
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Looks only at the owner's write bit. Links and missing paths are reported as not read-only.
bool IsReadOnly(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 && !S_ISLNK(st.st_mode) && !(st.st_mode & S_IWUSR);
}

// Returns true when the owner may write afterwards, changing only that bit: 0444 becomes 0644 and
// 0555 becomes 0755. A link is left as it is, because chmod would follow it and alter the target,
// possibly outside the tree.
bool ClearReadOnly(const std::string& path) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) return false;
    if (S_ISLNK(st.st_mode) || (st.st_mode & S_IWUSR)) return true;
    return ::chmod(path.c_str(), (st.st_mode & 07777) | S_IWUSR) == 0;
}

int ListFiles(const std::string& prefix, const std::string& folder, TStringList& list) {
    return ListWith(prefix, folder, list, [](const Entry& e, std::string&) {
        return e.kind == Kind::file || e.kind == Kind::linkToFile;
    });
}

// Skips folders whose name begins with a dot, and links to folders; ListEntries leaves out
// neither.
int ListSubfolders(const std::string& prefix, const std::string& folder, TStringList& list) {
    return ListWith(prefix, folder, list,
                    [](const Entry& e, std::string&) { return e.kind == Kind::folder && e.name[0] != '.'; });
}

int ListEntries(const std::string& prefix, const std::string& folder, TStringList& list) {
    return ListWith(prefix, folder, list, [](const Entry& e, std::string& line) {
        line = e.kind == Kind::folder ? "=Directory" : e.kind == Kind::special ? "=Other" : "=File";
        return true;
    });
}

// Lists the tree to its full depth. Lines already in list are skipped as input but are included in
// the returned count.
int ListTree(const std::string& folder, TStringList& list) {
    if (!IsDirectory(folder)) return kNoSuchFolder;
    const std::string base = AddBackslash(folder);
    const int start = list.Count();
    ListEntries("", folder, list);
    // The upper bound is fixed before lines are appended, so the outer loop expands the top-level
    // folders only and none is listed twice.
    const int topEnd = list.Count();
    std::string rel, kind;
    for (int i = start; i < topEnd; ++i) {
        SplitKind(list[i], rel, kind);
        if (kind != "Directory") continue;
        int next = list.Count();
        ListEntries(rel, base + rel, list);
        // Count is read afresh on each pass, so lines appended by this loop are visited too. For
        // top folder "a", finding "a/b=Directory" appends "a/b/c=Directory", which is expanded in
        // its turn.
        for (; next < list.Count(); ++next) {
            SplitKind(list[next], rel, kind);
            if (kind == "Directory") ListEntries(rel, base + rel, list);
        }
    }
    return list.Count();
}

int DeleteFiles(const std::string& folder, TStringList& paths, TStringList& log) {
    return DeleteListed(folder, paths, log, true);
}

int DeleteFolders(const std::string& folder, TStringList& paths, TStringList& log) {
    return DeleteListed(folder, paths, log, false);
}

// Empties the folder but keeps the folder itself. When there is nothing to delete, or an exception
// cuts the work short, the found counts stay 0 and the left counts -1; all four are set only at
// the end of a full run.
void DeleteTree(const std::string& folder, TStringList& log, int& filesFound, int& filesLeft, int& foldersLeft,
                int& foldersFound) {
    filesFound = 0;
    foldersFound = 0;
    filesLeft = -1;
    foldersLeft = -1;
    try {
        TStringList entries;
        if (ListTree(folder, entries) <= 0) {
            LogLine(log, "Nothing to delete.");
            return;
        }
        LogLine(log, "Deleting Entries...");
        const std::string base = AddBackslash(folder);
        TStringList files, folders;
        std::string rel, kind;
        for (int i = 0; i < entries.Count(); ++i) {
            SplitKind(entries[i], rel, kind);
            (kind == "Directory" ? folders : files).Add(base + rel);
        }
        const int filesTotal = files.Count(), foldersTotal = folders.Count();
        // Files go first because rmdir refuses a folder that still has contents. max keeps a
        // kNoSuchFolder result, possible if the folder vanishes after the listing, from being
        // logged as a negative count.
        const int filesDeleted = std::max(0, DeleteFiles(folder, files, log));
        const int foldersDeleted = std::max(0, DeleteFolders(folder, folders, log));
        if (files.Count() > 0) {
            LogLine(log, "Failed to delete following files...");
            for (int i = 0; i < files.Count(); ++i) log.Add(files[i]);
        }
        if (folders.Count() > 0) {
            LogLine(log, "Failed to delete following directories...");
            for (int i = 0; i < folders.Count(); ++i) log.Add(folders[i]);
        }
        LogLine(log, "Deleted " + plat::IntToStr(filesDeleted) + " of " + plat::IntToStr(filesTotal) + " Files.");
        LogLine(log, "Deleted " + plat::IntToStr(foldersDeleted) + " of " + plat::IntToStr(foldersTotal) +
                         " Directories.");
        filesFound = filesTotal;
        foldersFound = foldersTotal;
        filesLeft = files.Count();
        foldersLeft = folders.Count();
    } catch (...) {
        // A failure ends the deletion silently; what was done stays done.
    }
}

// Returns 0 for a regular file, 1 for a folder and -1 for anything else, a failed stat or a date
// outside the file-date range. The three outputs are written only when 0 is returned.
int GetFileInfo(const std::string& path, plat::TDateTime& created, plat::TDateTime& modified, int64_t& size) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return -1;
    if (S_ISDIR(st.st_mode)) return 1;
    if (!S_ISREG(st.st_mode)) return -1;
    // The modification time stands in as creation time when the file system does not supply a
    // birth time; the mask test shows whether it did.
    std::time_t birth = st.st_mtime;
    struct statx sx;
    if (::statx(AT_FDCWD, path.c_str(), 0, STATX_BTIME, &sx) == 0 && (sx.stx_mask & STATX_BTIME))
        birth = static_cast<std::time_t>(sx.stx_btime.tv_sec);
    plat::TDateTime c = 0, m = 0;
    if (!FileDateValue(st.st_mtime, m) || !FileDateValue(birth, c)) return -1;
    size = static_cast<int64_t>(st.st_size);
    created = c;
    modified = m;
    return 0;
}

}  // namespace prowl
