// Switching users on POSIX systems: initgroups or setgroups, then setgid,
// then setuid, each checked.
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "platform/effective_user_posix.h"
#include "platform/user_switch.h"

namespace {

uid_t known_effective_uid = 0;
bool effective_uid_known = false;

// Forgets the effective user when it leaves: become_user() may have
// changed it, whether or not it succeeded.
struct ForgetEffectiveUser {
  ~ForgetEffectiveUser() { effective_uid_known = false; }
};

// The password database's entry of |user|, copied into |*name| and
// |*group|; false when it has none.
bool password_entry(long user, std::string* name, gid_t* group) {
  std::vector<char> buffer(16384);
  struct passwd entry;
  struct passwd* found = nullptr;
  if (getpwuid_r(static_cast<uid_t>(user), &entry, buffer.data(), buffer.size(), &found) != 0 ||
      found == nullptr) {
    return false;
  }
  *name = entry.pw_name;
  *group = entry.pw_gid;
  return true;
}

bool failed(const char* step, std::string* error) {
  *error = std::string(step) + ": " + strerror(errno);
  return false;
}

}  // namespace

uid_t effective_uid() {
  if (!effective_uid_known) {
    known_effective_uid = ::geteuid();
    effective_uid_known = true;
  }
  return known_effective_uid;
}

long effective_user() { return static_cast<long>(effective_uid()); }

bool path_owner(const char* path, long* user, long* group) {
  struct stat info;
  if (::stat(path, &info) != 0) return false;
  *user = static_cast<long>(info.st_uid);
  *group = static_cast<long>(info.st_gid);
  return true;
}

std::string user_name(long user) {
  std::string name;
  gid_t group = 0;
  return password_entry(user, &name, &group) ? name : std::string();
}

bool become_user(long user, long group, std::string* error) {
  ForgetEffectiveUser forget;
  std::string name;
  gid_t new_group = static_cast<gid_t>(group);
  if (password_entry(user, &name, &new_group)) {
    if (::initgroups(name.c_str(), new_group) != 0) return failed("initgroups", error);
  } else if (new_group == 0) {
    // With no entry of its own, the user would keep root's group.
    *error = "the user has no entry in the password database, and the directory's group is root's";
    return false;
  } else if (::setgroups(1, &new_group) != 0) {
    return failed("setgroups", error);
  }
  if (::setgid(new_group) != 0) return failed("setgid", error);
  if (::setuid(static_cast<uid_t>(user)) != 0) return failed("setuid", error);
  if (::getuid() != static_cast<uid_t>(user) || ::geteuid() != static_cast<uid_t>(user) ||
      ::getgid() != new_group || ::getegid() != new_group) {
    errno = EPERM;
    return failed("the new user and group did not hold", error);
  }
  // A switch that root could undo is none.
  if (user != 0 && (::setuid(0) == 0 || ::seteuid(0) == 0)) {
    errno = EPERM;
    return failed("root could be had back after setuid", error);
  }
  return true;
}
