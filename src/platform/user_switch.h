// Who the program runs as, and the switch from root to another user: the
// primitives under the rule that a run by root on a board of another user
// runs as that user (board/board_user.h). The POSIX and Windows forms live
// in user_switch_posix.cc and user_switch_windows.cc.
#ifndef KELDARAN_PLATFORM_USER_SWITCH_H_
#define KELDARAN_PLATFORM_USER_SWITCH_H_

#include <string>

// The effective user id; -1 where the system names no users by number
// (Windows, where nobody is root).
long effective_user();

// The owner and group of what |path| names, links followed. False (errno set) when it cannot be
// looked at, or the system names no owners by number.
bool path_owner(const char* path, long* user, long* group);

// The name of user |user| in the password database; empty when it has no
// entry.
std::string user_name(long user);

// Makes this process user |user| for good: with the groups the password
// database gives that user and its own group when it has an entry there,
// else with |group| alone. Each step is checked, and so is, afterwards,
// that root cannot be had back. False, with the reason in |*error|, when
// any step fails (the process may then be part-way; its caller ends it) or
// where the system has no such switch.
bool become_user(long user, long group, std::string* error);

#endif  // KELDARAN_PLATFORM_USER_SWITCH_H_
