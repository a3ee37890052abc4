// Loaded into the program with LD_PRELOAD by the replacement tests, so that
// a run meets a file system without unnamed temporary files (O_TMPFILE) or
// atomic exchange (RENAME_EXCHANGE, RENAME_NOREPLACE), as on many network
// and older file systems. Everything else goes through untouched.
#include <dlfcn.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>

#include <cerrno>

namespace {

template <typename Function>
Function next(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

bool asks_for_unnamed(int flags) { return (flags & O_TMPFILE) == O_TMPFILE; }

mode_t mode_argument(int flags, va_list args) {
  return (flags & O_CREAT) || asks_for_unnamed(flags) ? static_cast<mode_t>(va_arg(args, int)) : 0;
}

}  // namespace

extern "C" {

int open(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  mode_t mode = mode_argument(flags, args);
  va_end(args);
  if (asks_for_unnamed(flags)) {
    errno = EOPNOTSUPP;
    return -1;
  }
  static auto real = next<int (*)(const char*, int, ...)>("open");
  return real(path, flags, mode);
}

int open64(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  mode_t mode = mode_argument(flags, args);
  va_end(args);
  if (asks_for_unnamed(flags)) {
    errno = EOPNOTSUPP;
    return -1;
  }
  static auto real = next<int (*)(const char*, int, ...)>("open64");
  return real(path, flags, mode);
}

int openat(int directory, const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  mode_t mode = mode_argument(flags, args);
  va_end(args);
  if (asks_for_unnamed(flags)) {
    errno = EOPNOTSUPP;
    return -1;
  }
  static auto real = next<int (*)(int, const char*, int, ...)>("openat");
  return real(directory, path, flags, mode);
}

int openat64(int directory, const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  mode_t mode = mode_argument(flags, args);
  va_end(args);
  if (asks_for_unnamed(flags)) {
    errno = EOPNOTSUPP;
    return -1;
  }
  static auto real = next<int (*)(int, const char*, int, ...)>("openat64");
  return real(directory, path, flags, mode);
}

int renameat2(int, const char*, int, const char*, unsigned int) {
  errno = EINVAL;
  return -1;
}

}  // extern "C"
