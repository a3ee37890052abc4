// A shared library opened by the program itself when it is first needed,
// rather than by the loader at every start: for code only some runs reach
// (the PNG pictures of the RIP scene), so that the others do not pay for
// mapping and binding it. The POSIX form lives in shared_library_posix.cc;
// the Windows build has no such library to open.
#ifndef KELDARAN_PLATFORM_SHARED_LIBRARY_H_
#define KELDARAN_PLATFORM_SHARED_LIBRARY_H_

#include <string>

// Opens the library |name| (a file name the system's loader looks up, such
// as "libpng16.so.16") for the rest of the run, or finds it already open,
// and returns its handle; on failure returns nullptr and puts the loader's
// reason in |error|.
void* open_shared_library(const char* name, std::string* error);

// The address of |symbol| in |library|, or nullptr with the loader's reason
// in |error|.
void* shared_library_symbol(void* library, const char* symbol, std::string* error);

#endif  // KELDARAN_PLATFORM_SHARED_LIBRARY_H_
