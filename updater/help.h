// The update tool's help page ("rivmend-help.html" beside the program), opened at the anchor
// of a help context.
#pragma once
#include <functional>
#include <string>

#include "platform/prompts.h"

namespace rivmend {

struct THelp {
    std::string File;  // the help page's path
    // Opens File at context with the desktop's default program; false when nothing started.
    std::function<bool(const std::string& file, int context)> OpenAt;

    // Opens the page, or shows "Unable to open " + File when it is missing or did not open.
    void Open(int context, plat::Prompts& prompts) const;
};

// programFolder (with its trailing "/") + "rivmend-help.html".
std::string HelpFileIn(const std::string& programFolder);

}  // namespace rivmend
