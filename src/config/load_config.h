// Reading the configuration file: 48 positional values in three sections
// (16, 30, 2); lines whose first byte is ";" are comments.
#ifndef KELDARAN_CONFIG_LOAD_CONFIG_H_
#define KELDARAN_CONFIG_LOAD_CONFIG_H_

#include <cstddef>
#include <cstdint>
#include <memory>

#include "config/config.h"
#include "config/config_values.h"
#include "platform/file_system.h"

// Where the values of a configuration file came from, for the messages that
// point the sysop at a line. Lines are counted from 1, by line feeds; the
// pieces of a line longer than 255 characters share its number.
struct ConfigSource {
  // Value lines read: 48 for a complete file, fewer when it ended early.
  int value_count;
  // The line of each value (index 0 is value 1); 0 for one not given.
  int line[CONFIG_VALUE_COUNT];
  // What each value was made from: in sections 1 and 2 the line less its
  // last character, before a title or footer label is cut to length and
  // before a number is converted; in section 3 the line less its line end.
  char text[CONFIG_VALUE_COUNT][CONFIG_READ_MAX + 1];
  // The character removed as the line end when it was none: the last one
  // of a line that ends the file without a line feed, or the 256th of a
  // long line's piece. 0 when a line feed was removed.
  char lost_character[CONFIG_VALUE_COUNT];
  // The value is a piece of a line longer than 255 characters.
  bool long_line[CONFIG_VALUE_COUNT];
  // The file begins with the UTF-8 byte-order mark EF BB BF.
  bool byte_order_mark;
  // The value's line holds a NUL byte, where the value ended.
  bool holds_nul[CONFIG_VALUE_COUNT];
  // The file is UTF-16 text: it begins with a UTF-16 byte-order mark, or
  // its first bytes come in pairs of which one is NUL, as ASCII characters
  // in UTF-16 do (see looks_like_utf16).
  bool utf16;
  // The file ended at a Ctrl-Z byte.
  bool ended_at_control_z;
  // The line the file ended on: its last line, or the one with the Ctrl-Z.
  int last_line;
  // The first line after value 48 that holds something besides blanks and
  // is no comment; 0 when there is none or it was not looked for.
  int line_after_last_value;
};

// Reads |file| as text (CR dropped, LF ends a line, Ctrl-Z ends the file)
// into |config|, which it first empties. Nothing in the file is an error:
// values it does not give stay empty or 0. False when a read failed before
// the last value; what was read by then is in |config|. |file| stays open.
bool load_config(InputFile* file, Config* config);

// As load_config, and fills |source|. With |look_past_last_value| it reads
// on after value 48, up to a megabyte, for a further value line, which the
// run never uses (a read that fails there changes neither the values nor
// the result); ask it only of a file that cannot block, such as a regular
// one.
bool load_config(InputFile* file, Config* config, ConfigSource* source, bool look_past_last_value);

// The first |count| bytes of a file, as read, are UTF-16 text: they begin
// with a byte-order mark (FF FE or FE FF), or of their first 64 pairs of
// bytes, 4 at least and three in four or more hold a NUL on the same side
// and a byte that is not NUL on the other (ASCII characters in UTF-16, in
// either byte order). A NUL here and there is no such pattern.
bool looks_like_utf16(const char* bytes, size_t count);

// Converts a value to a number the way the file's numbers are read: leading
// white space, one optional sign, decimal digits; the low 16 bits of the
// result, as a signed number. No digits give 0.
int16_t config_number(const char* text);

#endif  // KELDARAN_CONFIG_LOAD_CONFIG_H_
