// Reading the configuration file: 48 positional values in three sections
// (16, 30, 2); lines whose first byte is ";" are comments.
#ifndef KELDARAN_CONFIG_LOAD_CONFIG_H_
#define KELDARAN_CONFIG_LOAD_CONFIG_H_

#include <cstdint>
#include <memory>

#include "config/config.h"
#include "platform/file_system.h"

// Reads |file| as text (CR dropped, LF ends a line, Ctrl-Z ends the file)
// into |config|, which it first empties. Nothing in the file is an error:
// values it does not give stay empty or 0. False when a read failed before
// the last value; what was read by then is in |config|. |file| stays open.
bool load_config(InputFile* file, Config* config);

// Converts a value to a number the way the file's numbers are read: leading
// white space, one optional sign, decimal digits; the low 16 bits of the
// result, as a signed number. No digits give 0.
int16_t config_number(const char* text);

#endif  // KELDARAN_CONFIG_LOAD_CONFIG_H_
