// A configuration that cannot be what its writer meant, told from the
// shape of the file. Its values are mostly ones whose lines have moved (a
// line deleted, added or doubled, a blank line added), and read as they
// stand they would send every later value to the wrong place: a bulletin
// into another's file, the exclusion keys into the colours, a colour into
// the header. A run refuses such a file unless told to publish it anyway.
//
// The file is taken as moved when any of these holds:
//   - it ends before value 48;
//   - a line after value 48 holds a value (neither blank nor a comment);
//   - a number's place (values 7 to 46) holds text: something besides
//     blanks that does not begin with a number, or a number that begins a
//     file name ("2.RIP", "1/OUT");
//   - a file's place (values 3 to 6), the header or the trailer holds a
//     bare number;
//   - three colours or more are of another kind than their place takes (a
//     background where an attribute belongs, and so on): the scheme is out
//     of step, as no swap of two numbers makes it.
// A blank number is read as 0 and is no sign: a run warns of it instead.
// The ANSI and ASCII (or any two) bulletin paths that name each other's
// form are refused too: the plain bulletin would hold escape codes.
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
// shift puts most of them where they fit; else the first sign of the list
// above, or the two bulletin paths that look swapped.
bool find_config_break(const ConfigSource& source, ConfigBreak* found);

#endif  // KELDARAN_CONFIG_CONFIG_BREAK_H_
