// Emptying a work folder without waiting for its files to be deleted: the folder is renamed
// aside and made anew at once, and the renamed tree is deleted on a background thread. A rescan
// that would otherwise unlink the previous scan's thousands of files first starts at once.
#pragma once
#include <string>

namespace plat {

// Empties folder (a path with or without a trailing "/"): renames it to a sibling named
// "<name>.old-<pid>-<n>" and makes an empty folder in its place (owner-only rights kept as the
// old folder had them), then queues the sibling, and any "<name>.old-*" sibling a killed run
// left, for deletion in the background. False, with nothing changed, when folder is not a real
// folder (missing, or a link) or cannot be renamed: the caller then deletes its files itself.
bool DiscardFolderContents(const std::string& folder);

// Waits at most timeoutMs for the background deletions queued so far; true when none is left.
bool WaitForDiscards(int timeoutMs);

}  // namespace plat
