// The start-up steps of the main window that touch only files: the work folders beside the
// program and the start-URL list.
#pragma once
#include <string>
#include <vector>

namespace prowl {

// "Lists", "Results", "Reports", "Templates", "Projects".
const std::vector<std::string>& WorkFolderNames();
// Creates each work folder under appFolder that is not a folder yet; failures are ignored.
// Then removes what a killed run left (RemoveKilledRunLeftovers).
void CreateWorkFolders(const std::string& appFolder);
// The temp files of interrupted writes and the scan tool's private registry copies
// ("~tmp/scan-registry.PID") whose process no longer runs, in the program folder and its
// work folders.
void RemoveKilledRunLeftovers(const std::string& appFolder);
// The name of the scan tool's private registry copy under "~tmp/" for a process id.
std::string ScanRegistryCopyName(long pid);
// The lines of Lists/starturls.txt under appFolder in the sorted order of the start-URL box
// (ASCII case-insensitive); empty when the file is missing or unreadable.
std::vector<std::string> LoadStartUrls(const std::string& appFolder);

}  // namespace prowl
