// The board's user: the owner of the directory of its configuration, where
// a run writes its lock file and its commit record beside the bulletins'.
// The directory rather than the file, since a configuration may well be
// root's (installed read-only by a package, edited with sudo) on a board
// whose files another user keeps: the directory's owner is the one who
// makes and removes files there.
//
// A run by root on a board of another user runs as that user, so that it
// leaves nothing of root's in the board, whose next run by its own user
// would refuse root's lock files and could not replace root's bulletins.
// KELDARAN_AS_ROOT=1 keeps root, for a sysop who means it.
#ifndef KELDARAN_BOARD_BOARD_USER_H_
#define KELDARAN_BOARD_BOARD_USER_H_

#include "platform/messages.h"

// The owner of the directory of the configuration |config_path|; -1 where
// it cannot be told or the system names no owners by number.
long board_user(const char* config_path);

// For the run, before it touches the board's locks, record or bulletins:
// when this process is root and the board's directory is another user's,
// becomes that user (telling so in one line on standard error), unless
// KELDARAN_AS_ROOT=1. False, with what to run instead in |messages|, when
// the switch cannot be made; the run then ends without touching the
// board.
bool run_as_board_user(const char* config_path, Messages* messages);

#endif  // KELDARAN_BOARD_BOARD_USER_H_
