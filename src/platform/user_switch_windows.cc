// Windows has no root and no user numbers: nothing is switched.
#include <cerrno>
#include <string>

#include "platform/user_switch.h"

long effective_user() { return -1; }

bool path_owner(const char*, long*, long*) {
  errno = ENOSYS;
  return false;
}

std::string user_name(long) { return std::string(); }

bool become_user(long, long, std::string* error) {
  *error = "this system does not switch users";
  return false;
}
