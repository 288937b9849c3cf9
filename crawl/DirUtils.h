// Folder helpers: path and URL suffixes, sorted folder listings, a tree deletion that logs
// what it did, and the file facts of the orphan analysis. Local paths use "/". Listings are
// sorted by name (ASCII case-insensitive, then bytes); a leading "." marks a hidden entry;
// symbolic links are never descended; FIFOs, sockets and devices are not files.
// No state of their own: safe on any thread.
#pragma once
#include <cstdint>
#include <string>

#include "platform/datetime.h"
#include "platform/stringlist.h"

namespace prowl {

using plat::TStringList;

// Result of the listing routines for a folder that does not exist.
constexpr int kNoSuchFolder = -100;

// path + "/" unless it is empty or already ends with "/".
std::string AddBackslash(const std::string& path);
std::string AddSearchMask(const std::string& folder);
// url + "/" unless it is empty or already ends with "/" or "\".
std::string AddUrlSlash(const std::string& url);

// The path exists and is a folder (a link to a folder counts).
bool IsDirectory(const std::string& path);
// The entry itself exists and its owner write bit is clear (a link is never read-only).
bool IsReadOnly(const std::string& path);
// Sets the owner write bit when it is clear; true when the entry exists and is writable after.
bool ClearReadOnly(const std::string& path);

// Append AddBackslash(prefix) + name (prefix "" gives bare names); the count added, or -100.
// ListFiles: regular files and links to regular files, hidden ones included.
int ListFiles(const std::string& prefix, const std::string& folder, TStringList& list);
// ListSubfolders: real folders (no links), hidden ones skipped.
int ListSubfolders(const std::string& prefix, const std::string& folder, TStringList& list);
// ListEntries: every entry as name + "=Directory" (a real folder), "=File" (a file or any link)
// or "=Other" (FIFO, socket, device: listed so a deletion can unlink it, never opened).
int ListEntries(const std::string& prefix, const std::string& folder, TStringList& list);
// Every entry below folder, relative paths with "/"; each top-level folder's subtree follows the
// top level in breadth-first order. The list's count afterwards, or -100.
int ListTree(const std::string& folder, TStringList& list);

// Delete the listed paths, last first, up to 5 attempts each; deleted or vanished entries leave
// the list and are counted, failures stay and are logged ("date time" TAB cause). -100 when
// folder does not exist. A link is unlinked itself, never followed. A read-only folder below
// folder that holds an entry is made writable first; folder itself keeps its mode.
int DeleteFiles(const std::string& folder, TStringList& paths, TStringList& log);
int DeleteFolders(const std::string& folder, TStringList& paths, TStringList& log);
// Deletes everything below folder and logs it; counts start 0, -1, -1, 0.
void DeleteTree(const std::string& folder, TStringList& log, int& filesFound, int& filesLeft, int& foldersLeft,
                int& foldersFound);

// -1: missing, not a file, or a time outside 1980-2107; 1: a folder (nothing filled in);
// 0: a file, with its creation and last-write times (local, to 2 seconds) and 64-bit size.
int GetFileInfo(const std::string& path, plat::TDateTime& created, plat::TDateTime& modified, int64_t& size);

}  // namespace prowl
