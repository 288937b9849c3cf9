// The rules of the project picker "Select Project": the stored projects of one kind
// (link-check projects, or orphan-analysis projects) read from their registry keys, the rows
// the picker shows, and the deletion of a project's key. The window (app/ui/selprojectsf.h)
// shows the rows and forwards its buttons.
#pragma once
#include <string>
#include <vector>

namespace prowl {

inline constexpr const char* kOFAProjectsKey = "\\SOFTWARE\\QNBK\\Prowlix\\OFAProjects\\";
inline constexpr int kSelectProjectHelpContext = 18457;

// One stored project as the picker lists it.
struct TProjectEntry {
    std::string Name;     // the key's name, trimmed
    std::string Start;    // the start URL, or the orphan analysis's starting point
    std::string Folder;   // with a trailing "/"
    int Type = 0;         // "ProjectType" or "ofa_ScanType" (1: an FTP server)
    // name "=" start "|" folder
    std::string Text() const { return Name + "=" + Start + "|" + Folder; }
};

class TSelProjects {
public:
    explicit TSelProjects(std::string appFolder);

    // 0 link-check projects (the default), 1 orphan-analysis projects.
    int projectKind = 0;
    std::vector<TProjectEntry> projectEntries;

    // 1 loads the orphan-analysis projects; any other kind keeps the entries.
    void SetProjectKind(int kind);
    // The caption of the second column for the kind: "Starting URL" or "Starting Point".
    std::string StartColumnCaption() const;
    // The parent key of the current kind.
    std::string ParentKey() const;
    // Fill projectEntries from the kind's parent key (created when missing). A key that cannot
    // be opened is skipped; a name already listed (without regard to case) is not added again;
    // an error ends the loading, keeping what was added.
    void LoadProjects();
    void LoadOFAProjects();
    // Reloads the entries of the current kind.
    void Reload();
    // Deletes the project's key with all its subkeys (the folder stays): 1 deleted, 0 nothing
    // deleted (no such key, or no name), -1 an error.
    int DeleteProject(const std::string& name);

private:
    void Load(int kind);
    std::string appFolder_;
};

}  // namespace prowl
