#include "updater/help.h"

#include "platform/strings.h"

namespace rivmend {

void THelp::Open(int context, plat::Prompts& prompts) const {
    if (!plat::FileExists(File) || !OpenAt || !OpenAt(File, context)) prompts.Error("Unable to open " + File);
}

std::string HelpFileIn(const std::string& programFolder) { return programFolder + "rivmend-help.html"; }

}  // namespace rivmend
