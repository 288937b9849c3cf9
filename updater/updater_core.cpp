// Anchor unit of the updater library; the library's own units stand beside it.
namespace prowl { namespace updater_anchor { int linked = 0; } }
