// A configuration that plainly cannot be what its writer meant: it ends
// before its last value, or a value that must be a number holds no digit.
// Such a file is mostly one whose lines have moved (a line deleted, a blank
// line added), and read as it stands it would send every later value to
// the wrong place: a bulletin into another's file, the exclusion keys into
// the colours. A run refuses it unless told to publish it anyway.
#ifndef KELDARAN_CONFIG_CONFIG_BREAK_H_
#define KELDARAN_CONFIG_CONFIG_BREAK_H_

#include <string>

#include "config/load_config.h"

struct ConfigBreak {
  int line;  // the configuration line where it begins; 0 for none
  // What is wrong, as a message says it after the file's name and line:
  // "the values look moved up one place from value 4 (line 6), as if a
  // line were missing there".
  std::string what;
};

// True when |source| is broken in this way; |*found| then says where it
// begins: where the values look moved, and by how many places, when one
// shift puts most of them where they fit; else the first number without a
// digit, or where the file ends.
bool find_config_break(const ConfigSource& source, ConfigBreak* found);

#endif  // KELDARAN_CONFIG_CONFIG_BREAK_H_
