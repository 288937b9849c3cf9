// Leak-checker exceptions for the window tests (read by LeakSanitizer in sanitizer builds):
// fontconfig keeps the fallback fonts it looked up for characters beyond ASCII for the life of
// the process, and nobody frees them.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
