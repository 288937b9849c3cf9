// Anchor unit of the app library; the library's own units stand beside it.
namespace prowl { namespace app_anchor { int linked = 0; } }
