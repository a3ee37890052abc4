// Marks a function that takes a printf format and its arguments, so the
// compiler checks every call's conversions against the literal.
#ifndef KELDARAN_PLATFORM_PRINTF_FORMAT_H_
#define KELDARAN_PLATFORM_PRINTF_FORMAT_H_

// On MinGW plain "printf" means the Microsoft C library's conversions; the
// program formats the way the GNU library does ("%zu", "%lld") everywhere.
#if defined(__MINGW32__)
#define PRINTF_FORMAT(format_index, first_argument) \
  __attribute__((format(gnu_printf, format_index, first_argument)))
#else
#define PRINTF_FORMAT(format_index, first_argument) \
  __attribute__((format(printf, format_index, first_argument)))
#endif

#endif  // KELDARAN_PLATFORM_PRINTF_FORMAT_H_
