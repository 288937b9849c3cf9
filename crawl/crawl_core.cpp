// Anchor unit of the crawl library; the library's own units stand beside it.
namespace prowl { namespace crawl_anchor { int linked = 0; } }
