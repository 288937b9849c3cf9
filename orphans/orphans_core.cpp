// Anchor unit of the orphans library; the library's own units stand beside it.
namespace prowl { namespace orphans_anchor { int linked = 0; } }
