// The program block of rivmend: the application, the wizard window, the message loop.
#pragma once

namespace rivmend {

int RunRivmend(int argc, char** argv);

}  // namespace rivmend
