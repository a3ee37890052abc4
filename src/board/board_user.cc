#include "board/board_user.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "board/diagnostics.h"
#include "platform/format_text.h"
#include "platform/path_probe.h"
#include "platform/quoting.h"
#include "platform/user_switch.h"

namespace {

// The directory of |config_path|, as absolute as it can be told.
std::string board_directory(const char* config_path) {
  std::string directory = path_directory(config_path);
  if (directory == ".") {
    std::string current = current_directory();
    if (!current.empty()) return current;
  }
  return absolute_path(directory.c_str());
}

// "user bbs (1001)", or "user 1001" for one with no name.
std::string user_text(long user) {
  std::string name = user_name(user);
  if (name.empty()) return format_text("user %ld", user);
  return format_text("user %s (%ld)", visible_system_text(name).c_str(), user);
}

}  // namespace

long board_user(const char* config_path) {
  long user = -1, group = -1;
  std::string directory = path_directory(config_path);
  return path_owner(directory.c_str(), &user, &group) ? user : -1;
}

bool run_as_board_user(const char* config_path, Messages* messages) {
  if (effective_user() != 0) return true;
  std::string directory = path_directory(config_path);
  long user = -1, group = -1;
  // A directory that cannot be looked at is met again by the locks, which
  // say why.
  if (!path_owner(directory.c_str(), &user, &group) || user == 0) return true;
  std::string location = config_location(config_path, 0);
  std::string who = user_text(user);
  std::string shown = visible_system_text(board_directory(config_path));
  const char* as_root = getenv("KELDARAN_AS_ROOT");
  if (as_root != nullptr && strcmp(as_root, "1") == 0) {
    messages->add(
        "%sruns as root, as KELDARAN_AS_ROOT=1 asks, on a board of %s, who owns the board's "
        "directory %s",
        location.c_str(), who.c_str(), shown.c_str());
    return true;
  }
  std::string error;
  if (!become_user(user, group, &error)) {
    std::string name = user_name(user);
    std::string instead = name.empty() ? format_text(
                                             "setpriv --reuid=%ld --regid=%ld "
                                             "--clear-groups keldaran",
                                             user, group)
                                       : "sudo -u " + visible_system_text(name) + " keldaran";
    messages->add(
        "%scannot run as %s, who owns the board's directory %s (%s); nothing was touched: run "
        "it as that user (%s), or with KELDARAN_AS_ROOT=1 as root",
        location.c_str(), who.c_str(), shown.c_str(), error.c_str(), instead.c_str());
    return false;
  }
  // Told below the screen, with the run's other lines: written now, it
  // would break the screen the console is drawing.
  messages->add("%sruns as %s, who owns the board's directory %s; KELDARAN_AS_ROOT=1 runs as root",
                location.c_str(), who.c_str(), shown.c_str());
  return true;
}
