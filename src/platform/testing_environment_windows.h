// setenv() and unsetenv() for the unit tests on Windows, whose C library has
// only _putenv_s(). cmake/Tests.cmake puts this in front of every test
// source of the Windows build; the program itself never sets its
// environment.
#ifndef KELDARAN_PLATFORM_TESTING_ENVIRONMENT_WINDOWS_H_
#define KELDARAN_PLATFORM_TESTING_ENVIRONMENT_WINDOWS_H_

#include <stdlib.h>

inline int setenv(const char* name, const char* value, int overwrite) {
  if (!overwrite && getenv(name) != nullptr) return 0;
  return _putenv_s(name, value) == 0 ? 0 : -1;
}

// An empty value removes the variable on Windows.
inline int unsetenv(const char* name) { return _putenv_s(name, "") == 0 ? 0 : -1; }

#endif  // KELDARAN_PLATFORM_TESTING_ENVIRONMENT_WINDOWS_H_
