// rivmend: the update tool's program entry.
#include "updater/ui/program.h"

int main(int argc, char** argv) { return rivmend::RunRivmend(argc, argv); }
