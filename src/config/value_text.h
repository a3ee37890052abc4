// What the text of a configuration value looks like, whatever its place:
// a number, a path, a sentence, a bulletin of one form. The checks of a
// configuration and the search for values out of place share these.
#ifndef KELDARAN_CONFIG_VALUE_TEXT_H_
#define KELDARAN_CONFIG_VALUE_TEXT_H_

#include <string>

// What a number's text holds, looked at the way config_number reads it.
struct NumberText {
  bool digits;       // at least one digit after the blanks and the sign
  const char* rest;  // what follows the digits (or the whole text without any)
};
NumberText read_number_text(const char* text);

bool only_blanks(const char* text);
bool ends_in_blank(const char* text);
// The text without its trailing blanks.
std::string without_trailing_blanks(const char* text);

// Digits, and nothing but blanks around them.
bool looks_like_number(const char* text);
// Three words or more, and nothing that makes a path of it.
bool looks_like_sentence(const char* text);
// A path, or words: what another value's line would hold. A stray letter or
// two after a number ("4l") is a slip of the finger instead.
bool looks_like_path_or_words(const char* text);

// Text saved in UTF-8 rather than code page 437: at least one character
// past ASCII, and every byte past ASCII part of a well-formed UTF-8
// sequence (no overlong form, surrogate or C1 control). Code page 437 text
// almost never passes: its letters with accents (0x80 to 0xAF) and the
// box characters 0xB0 to 0xBF are UTF-8's continuation bytes, which
// cannot stand first, and its box characters 0xC0 to 0xDF, which UTF-8
// takes to begin a sequence, must then be followed by exactly one of
// those; in a row of box characters (\xC9\xCD\xBB, \xC4\xC4) they are
// not. Only a text whose every such byte happens to pair up ("\xC3\xA9",
// the box pieces of "\xDA\xBF" alone) is taken for UTF-8, and the warning
// it gets shows what the bulletin shows.
bool looks_like_utf8(const char* text);

// The three forms of bulletin, in the order of their paths among the values
// and of a run; NONE is no form at all.
enum class BulletinForm { ANSI, ASCII, RIP, NONE };
constexpr int BULLETIN_FORMS = 3;

// The form of bulletin a path's extension names, in any case of letters:
// .ANS, .ASC or .RIP.
BulletinForm bulletin_form_of(const char* path);

#endif  // KELDARAN_CONFIG_VALUE_TEXT_H_
