// The settings tree shared by both programs, kept in one text file
// ($XDG_CONFIG_HOME/QNBK/registry). Key and value names compare ASCII case-insensitively and
// keep the spelling they were created with; values are strings of any bytes.
//
// All TRegistry objects of one process that name the same file share one view of it and one
// list of pending changes, so a value written through one object reads back through another at
// once. A commit (CloseKey, Flush, the destructor) takes an exclusive lock, re-reads the file,
// applies the pending changes and writes the file atomically, so two processes writing at once
// lose nothing. A damaged or unreadable file is an ERegistryError, never replaced by an empty tree.
#pragma once
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/stringlist.h"

namespace plat {

std::string DefaultRegistryFile();  // QnbkConfigFolder() + "registry"

class ERegistryError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TRegistry {
public:
    explicit TRegistry(std::string file = DefaultRegistryFile());
    ~TRegistry();  // commits pending changes (a failure there keeps them pending in the process)
    TRegistry(const TRegistry&) = delete;
    TRegistry& operator=(const TRegistry&) = delete;

    // Key paths as the programs write them: "\\SOFTWARE\\QNBK\\Prowlix\\Projects\\MyProj";
    // always from the root, leading and trailing "\\" optional. A segment that is empty (inside
    // the path) or holds "/", "..", NUL or another control character is an ERegistryError.
    bool OpenKey(const std::string& key, bool canCreate);
    bool OpenKeyReadOnly(const std::string& key);
    void CloseKey();  // commits pending changes
    bool KeyExists(const std::string& key);
    bool DeleteKey(const std::string& key);  // with all subkeys; false when missing (or the root)
    // Subkeys of the open key (the root when none is open), in case-insensitive order.
    void GetKeyNames(TStringList& names);
    void GetValueNames(TStringList& names);
    bool ValueExists(const std::string& name);
    std::string ReadString(const std::string& name);  // "" when missing
    // ERegistryError when no key is open, the key was opened read-only or has been deleted.
    void WriteString(const std::string& name, const std::string& value);
    bool DeleteValue(const std::string& name);
    void Flush();  // commit now; ERegistryError when the file cannot be read or written

    bool HasCurrentKey() const { return open_; }
    // The open key as "\\A\\B", spelt as opened; "" when none is open.
    std::string CurrentPath() const;
    const std::string& FileName() const { return file_; }

    struct Shared;

private:
    std::string file_;
    std::shared_ptr<Shared> shared_;
    std::vector<std::string> path_;  // open key's segments
    bool open_ = false, readOnly_ = false;
};

// Checks the registry file once, when a program starts. A file that cannot be read or parsed is
// renamed aside to "<file>.damaged" beside it (a damaged copy already there is kept: the next
// free of ".damaged.2", ".damaged.3"...), so the settings read as empty and the next save writes
// a fresh file. Returns the report to show the user (the file, the line and the cause, and where
// it was kept), or "" when the file is sound or missing. When it cannot be moved, the report
// says so and the file stays where it is (reading and saving keep failing).
std::string SetAsideDamagedRegistry(const std::string& file = DefaultRegistryFile());

// Marks file as a private scratch copy (removed after use) for the rest of the process: its
// commits still write a temp file renamed over it (never half-written) but skip the sync to disk.
void SetRegistryScratch(const std::string& file);

// For tests: runs between writing the complete temp file and renaming it over the registry
// file, in every commit of this process (empty: none).
void SetRegistryCommitHook(std::function<void()> hook);

}  // namespace plat
