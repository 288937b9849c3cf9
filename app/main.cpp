// prowlscan: the link checker's program entry.
#include "app/ui/program.h"

int main(int argc, char** argv) { return prowl::RunProwlscan(argc, argv); }
