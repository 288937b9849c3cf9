/*
 * Reads the projects stored as subkeys of one registry parent into picker rows and deletes a
 * project's key. Load serves both kinds and rebuilds projectEntries from nothing on every call.
 * DeleteProject touches only the registry, so the rows stay as they were until Reload runs.
 * Deletion and Reload follow projectKind, which LoadProjects and LoadOFAProjects do not change.
 */
#include "app/selprojects.h"

#include "app/scansettings.h"
#include "crawl/DirUtils.h"
#include "platform/registry.h"
#include "platform/stringlist.h"
#include "platform/strings.h"

namespace prowl {

TSelProjects::TSelProjects(std::string appFolder) : appFolder_(std::move(appFolder)) {}

void TSelProjects::SetProjectKind(int kind) {
    projectKind = kind;
    if (kind == 1) LoadOFAProjects();
}

std::string TSelProjects::StartColumnCaption() const {
    return projectKind == 1 ? "Starting Point" : "Starting URL";
}

std::string TSelProjects::ParentKey() const { return projectKind == 1 ? kOFAProjectsKey : kProjectsKey; }

void TSelProjects::LoadProjects() { Load(0); }
void TSelProjects::LoadOFAProjects() { Load(1); }
void TSelProjects::Reload() { Load(projectKind == 1 ? 1 : 0); }

void TSelProjects::Load(int kind) {
    projectEntries.clear();
    const std::string parent = kind == 1 ? kOFAProjectsKey : kProjectsKey;
    try {
        plat::TRegistry reg;
        if (!reg.OpenKey(parent, true)) return;
        plat::TStringList names;
        reg.GetKeyNames(names);
        reg.CloseKey();
        for (int i = 0; i < names.Count(); ++i) {
            // The entry is built fresh for each key, so a value missing in one project cannot show
            // the text of the one before.
            TProjectEntry e;
            e.Name = plat::Trim(names[i]);
            if (e.Name.empty()) continue;
            // The key is opened by its untrimmed name, because a trimmed one could address a
            // different key.
            if (!reg.OpenKeyReadOnly(parent + names[i])) continue;
            if (kind == 1) {
                e.Type = plat::StrToIntDef(plat::Trim(reg.ReadString("ofa_ScanType")), 0);
                if (e.Type == 1) {
                    // Without a stored server the starting point stays empty, yet the project is
                    // still listed.
                    if (reg.ValueExists("FTPServer")) {
                        const int port = plat::StrToIntDef(plat::Trim(reg.ReadString("FTPPort")), 21);
                        std::string path = plat::Trim(reg.ReadString("FTPStartingPath"));
                        if (path.empty()) path = "/";
                        e.Start = "ftp://" + plat::Trim(reg.ReadString("FTPServer")) + ":" +
                                  plat::IntToStr(port) + path;
                    }
                } else if (reg.ValueExists("LFSStartFolder")) {
                    e.Start = plat::Trim(reg.ReadString("LFSStartFolder"));
                }
                e.Folder = appFolder_ + "OFAProjects/" + e.Name + "/";
            } else {
                e.Type = plat::StrToIntDef(plat::Trim(reg.ReadString("ProjectType")), 0);
                e.Start = plat::Trim(reg.ReadString("ProjectURL"));
                e.Folder = plat::Trim(reg.ReadString("ProjectFolder"));
                if (e.Folder.empty()) e.Folder = appFolder_ + "Projects/" + e.Name + "/";
            }
            e.Folder = AddBackslash(e.Folder);
            reg.CloseKey();
            bool listed = false;
            for (const TProjectEntry& had : projectEntries) listed = listed || plat::SameText(had.Name, e.Name);
            // The first key of a name wins; a later one that differs only in case or outer blanks
            // is dropped.
            if (!listed) projectEntries.push_back(std::move(e));
        }
    } catch (...) {
    }
}

int TSelProjects::DeleteProject(const std::string& name) {
    // A name is one key below the parent: nothing else may be addressed through it (an empty
    // name would be the parent itself).
    if (plat::Trim(name).empty() || name.find('\\') != std::string::npos) return 0;
    try {
        plat::TRegistry reg;
        const std::string key = ParentKey() + name + "\\";
        // Opening first tells a key that does not exist (0) from a failure that raises (-1).
        if (!reg.OpenKeyReadOnly(key)) return 0;
        reg.CloseKey();
        if (!reg.DeleteKey(key)) return 0;
        reg.Flush();   // commits to the file; a failure raises
        return 1;
    } catch (...) {
        return -1;
    }
}

}  // namespace prowl
