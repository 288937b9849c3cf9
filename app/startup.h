// The start-up steps of the main window that touch only files: the work folders beside the
// program and the start-URL list.
#pragma once
#include <string>
#include <vector>

namespace prowl {

// "Lists", "Results", "Reports", "Templates", "Projects".
const std::vector<std::string>& WorkFolderNames();
// Creates each work folder under appFolder that is not a folder yet; failures are ignored.
void CreateWorkFolders(const std::string& appFolder);
// The lines of Lists/starturls.txt under appFolder in the sorted order of the start-URL box
// (ASCII case-insensitive); empty when the file is missing or unreadable.
std::vector<std::string> LoadStartUrls(const std::string& appFolder);

}  // namespace prowl
