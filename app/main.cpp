// prowlscan: the link checker's program entry.
#include "app/ui/program.h"
#include "platform/httpclient.h"

int main(int argc, char** argv) {
    // The network library is set up before the toolkit or any job starts a thread.
    plat::NetworkGlobalInit();
    return prowl::RunProwlscan(argc, argv);
}
