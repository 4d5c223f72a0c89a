// What std::terminate runs: abort at once. The standard library's default
// handler writes the exception's demangled type name to standard error,
// which a GUI program does not have; replacing it here keeps that handler
// and the demangler it links (about 46 KB) out of the program.
#include <cstdlib>
#include <exception>

void __gnu_cxx::__verbose_terminate_handler() { std::abort(); }
