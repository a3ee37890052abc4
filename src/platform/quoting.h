// How the messages show text that came from outside: a configuration
// value (code page 437), a name the system gave (UTF-8 or bytes), a path
// made absolute. Every message quotes through these, so that no byte from
// a file can move the sysop's terminal.
#ifndef KELDARAN_PLATFORM_QUOTING_H_
#define KELDARAN_PLATFORM_QUOTING_H_

#include <string>

// |text| for a message: control bytes as \xNN and code page 437
// characters in UTF-8.
std::string visible_text(const char* text);

// visible_text in double quotes.
std::string quoted_value(const char* text);

// A name the system gave (the current directory, an argument of the command
// line) for a message: its UTF-8 as it is, control characters and bytes
// that are no UTF-8 as \xNN.
std::string visible_system_text(const std::string& text);
// The length of the well-formed UTF-8 sequence of a printable character at
// |p|, at most |end| - |p| bytes: 1 for a printable ASCII byte, 2 to 4 for
// a character past ASCII. 0 for a control byte, a C1 control, an overlong
// form, a surrogate, a byte that is no UTF-8, or a sequence cut short.
int utf8_sequence_length(const unsigned char* p, const unsigned char* end);

// visible_system_text in double quotes.
std::string quoted_system_text(const char* text);

// |path|, a path of the configuration file, as an absolute path for a
// message: the current directory as visible_system_text, the path as
// visible_text.
std::string visible_absolute_path(const char* path);

#endif  // KELDARAN_PLATFORM_QUOTING_H_
