// What the standard library calls to throw on a failed container, string or
// conversion operation (a length beyond max_size(), an index out of range,
// std::stoul of no number): abort at once. The window program catches no
// exception, so each of these would end in std::terminate and abort anyway
// (TerminateHandler.cpp); a program that came to catch one would need the
// library's own versions back.
//
// The library's versions build std::logic_error and its kin, whose message
// is a reference-counted string of the old ABI: they bring the whole old
// string, the exception classes and std::random_device into the program. The
// 32-bit MinGW linker keeps every function of every object it links (it keeps
// each .eh_frame section, which refers to them all), so that is about 60 KB
// of the 32-bit program and 40 KB of the 64-bit one.
#include <cstdlib>
#include <new>
#include <stdexcept>

namespace std {

void __throw_bad_exception() { std::abort(); }
void __throw_bad_alloc() { std::abort(); }
void __throw_bad_array_new_length() { std::abort(); }
void __throw_bad_cast() { std::abort(); }
void __throw_bad_typeid() { std::abort(); }
void __throw_logic_error(const char*) { std::abort(); }
void __throw_domain_error(const char*) { std::abort(); }
void __throw_invalid_argument(const char*) { std::abort(); }
void __throw_length_error(const char*) { std::abort(); }
void __throw_out_of_range(const char*) { std::abort(); }
void __throw_out_of_range_fmt(const char*, ...) { std::abort(); }
void __throw_runtime_error(const char*) { std::abort(); }
void __throw_range_error(const char*) { std::abort(); }
void __throw_overflow_error(const char*) { std::abort(); }
void __throw_underflow_error(const char*) { std::abort(); }

}  // namespace std
