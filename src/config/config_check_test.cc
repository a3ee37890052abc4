/*
 * Runs the configuration checks on small made-up files and compares the warnings word for word.
 * The main test starts from the clean example lines, lets each case spoil a copy of them, loads
 * the result from memory with load_config and gives the filled Config and ConfigSource to
 * check_config. Because the clean file has one value to a line and no comments, a value's number
 * is also its line until a case adds or removes lines. The smaller tests after it call the
 * encoding detectors, the user file size check and the quoting function directly, without loading
 * a configuration.
 */
#include "config/config_check.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "config/value_text.h"
#include "testing/config_lines.h"
#include "testing/memory_file.h"

// Found by argument-dependent lookup, so beside ConfigWarning.
bool operator==(const ConfigWarning& a, const ConfigWarning& b) {
  // Both fields count, so a right text on a wrong line fails. The vector comparison in the main
  // test uses this for each pair, which makes the number and the order of the warnings part of
  // what is tested.
  return a.line == b.line && a.text == b.text;
}

// GoogleTest finds this by argument-dependent lookup when a comparison fails and prints each
// warning as its line and text. Without it the failure would show the struct as raw bytes. It has
// to stay in the namespace of ConfigWarning.
void PrintTo(const ConfigWarning& warning, std::ostream* out) {
  *out << "{" << warning.line << ", \"" << warning.text << "\"}";
}

namespace {

// A configuration of one value to a line and no comments, so that line N
// holds value N: the example board's values.
std::vector<std::string> clean_lines() { return clean_config_lines(); }

// Ends each line with a newline, the last one too, so the file it makes has no unfinished line. A
// case that needs one has to take the final newline off again.
std::string lines_text(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// One row of the main table. Rows are brace-initialised by position, so the order of the fields
// matters, and a new field belongs at the end with a default if the existing rows are to stay as
// they are.
struct CheckCase {
  const char* shows;
  // Makes the file from the clean lines.
  std::function<std::string(std::vector<std::string>)> file;
  // The complete list in the order check_config returns it. An empty list states that the file
  // must give no warning at all.
  std::vector<ConfigWarning> expected;
  // Rows that leave this out are checked as a run would be. Those for an empty bulletin path or a
  // bulletin on the configuration file name CHECK, since a run leaves these to its own failure
  // line.
  CheckScope scope = CheckScope::RUN;
};

// The clean file with value |number| replaced by |text|.
std::function<std::string(std::vector<std::string>)> with_value(int number, std::string text) {
  // Captures copies, because the function is called long after with_value has returned. The lines
  // also come in by value, so a change made for one case can't reach the next.
  return [number, text](std::vector<std::string> lines) {
    lines[number - 1] = text;
    return lines_text(lines);
  };
}

// Deletes a line so that every later value moves up one place. without_line(19) leaves 47 lines
// and puts the former value 20, the foreground 36, where value 19 wants an attribute of 0 or 1;
// that is the first misfit the case expects.
std::function<std::string(std::vector<std::string>)> without_line(int line) {
  return [line](std::vector<std::string> lines) {
    lines.erase(lines.begin() + (line - 1));
    return lines_text(lines);
  };
}

// Expected texts are written out in full, so a change of wording in check_config must be made here
// as well. One mistake may give several warnings, and several mistakes of one sort may be folded
// into a single warning; the cases pin down both.
TEST(ConfigCheckTest, WarnsOfEachMistake) {
  const CheckCase cases[] = {
      {"the clean file: nothing", lines_text, {}},
      {"a number with a stray letter",
       with_value(7, "4l"),
       {{7, "value 7 (exclusion key 1) \"4l\" has other characters after its digits; read as 4"}}},
      {"a path where a number belongs",
       with_value(8, "DONORS.RIP"),
       {{8,
         "value 8 (exclusion key 2) \"DONORS.RIP\" is not a number; read as 0 (have lines "
         "moved?)"}}},
      {"an empty number",
       with_value(16, ""),
       {{16,
         "value 16 (exclusion key 10) is empty; read as 0, which excludes every user whose key "
         "is 0 (keldaran --list shows whom)"}}},
      {"a number with a blank after it",
       with_value(9, "255 "),
       {{9, "value 9 (exclusion key 3) \"255 \" ends in blanks; read as 255"}}},
      {"a colour of no kind",
       with_value(17, "99"),
       {{17, "value 17 (colour 0: margin background) 99 is not a background (40 to 47)"}}},
      {"a foreground where an attribute belongs",
       with_value(19, "37"),
       {{19,
         "value 19 (colour 2: outer frame, top and left edges, attribute) 37 is not an "
         "attribute (0 or 1) (have lines moved?)"}}},
      {"a colour with a stray letter, read as no foreground",
       with_value(20, "3y"),
       {{20,
         "value 20 (colour 3: outer frame, top and left edges, foreground) \"3y\" has other "
         "characters after its digits; read as 3"},
        {20,
         "value 20 (colour 3: outer frame, top and left edges, foreground) 3 is not a "
         "foreground (30 to 37)"}}},
      {"a colour line deleted: the first misfit, then the rest counted",
       without_line(19),
       {{19,
         "value 19 (colour 2: outer frame, top and left edges, attribute) 36 is not an "
         "attribute (0 or 1) (have lines moved?)"},
        {20,
         "27 more colours from value 20 to value 46 are not of the kind their place takes: "
         "the scheme is out of step from value 19 on"},
        {46,
         "value 46 (colour 29: footer text, foreground) \"Our thanks to:\" is not a number; "
         "read as 0 (have lines moved?)"},
        {47,
         "the file ends after 47 of the 48 values; value 48 (trailer) and every later one is "
         "empty"}}},
      {"the trailer deleted",
       without_line(48),
       {{47,
         "the file ends after 47 of the 48 values; value 48 (trailer) and every later one is "
         "empty"}}},
      {"an empty file",
       [](std::vector<std::string>) { return std::string(); },
       {{0, "the file ends before value 1; all 48 values are empty or 0"}}},
      {"a line added at the end",
       [](std::vector<std::string> lines) { return lines_text(lines) + "; more\nnone\n"; },
       {{50,
         "the line holds a value after value 48, which is never read (have lines been "
         "added?)"}}},
      {"a byte-order mark before a comment",
       [](std::vector<std::string> lines) { return "\xEF\xBB\xBF; board\n" + lines_text(lines); },
       {{1,
         "the file starts with a UTF-8 byte-order mark, so its first line is no comment but "
         "value 1 (title), and every later value moves one place on (save the file without "
         "the mark)"},
        {3,
         "value 3 (user file) \"Callers Have Donated\" looks like a sentence, not a file name "
         "(have lines moved?)"},
        {5,
         "2 values from value 5 (line 5) to value 6 (line 6) name files with the extension of "
         "another bulletin's form (have the paths been swapped?)"},
        {7,
         "value 7 (exclusion key 1) \"DONORS.RIP\" is not a number; read as 0 (have lines "
         "moved?)"},
        {17, "value 17 (colour 0: margin background) 255 is not a background (40 to 47)"},
        {19,
         "value 19 (colour 2: outer frame, top and left edges, attribute) 44 is not an "
         "attribute (0 or 1) (have lines moved?)"},
        {20,
         "27 more colours from value 20 to value 46 are not of the kind their place takes: "
         "the scheme is out of step from value 19 on"},
        {49,
         "the line holds a value after value 48, which is never read (have lines been "
         "added?)"}},
       CheckScope::CHECK},
      {"a title cut to length",
       with_value(1, std::string(70, 'T')),
       {{1, "value 1 (title) is 70 characters long; only its first 65 are used"}}},
      {"a bulletin path spelt none",
       with_value(4, "none"),
       {{4,
         "value 4 (ANSI bulletin) \"none\" is not NONE, which skips a bulletin only in "
         "capitals and alone; a file of that name is written"}}},
      {"a bulletin path ending in a blank",
       with_value(5, "DONORS.ASC "),
       {{5,
         "value 5 (ASCII bulletin) \"DONORS.ASC \" ends in blanks, which are part of the file "
         "name"}}},
      {"paths that look like a number and a sentence",
       [](std::vector<std::string> lines) {
         // Index 2 is value 3 and index 5 is value 6. The two are told apart on their own lines,
         // as one looks like a sentence and the other like a number.
         lines[2] = "Callers Have Donated";
         lines[5] = "1";
         return lines_text(lines);
       },
       {{3,
         "value 3 (user file) \"Callers Have Donated\" looks like a sentence, not a file name "
         "(have lines moved?)"},
        {6,
         "value 6 (RIP bulletin) \"1\" looks like a number, not a file name (have lines "
         "moved?)"}}},
      {"two bulletins on one path",
       with_value(6, "DONORS.ANS"),
       {{6,
         "value 6 (RIP bulletin) \"DONORS.ANS\" ends in .ANS, the extension of an ANSI "
         "bulletin: this bulletin goes there (have the paths been swapped?)"},
        {6,
         "value 6 (RIP bulletin) \"DONORS.ANS\" is the same file as value 4 (ANSI bulletin) on "
         "line 4; only one of the two bulletins can be there"}}},
      {"a bulletin on the user file: left to the run's failure line",
       with_value(6, "CALLERS.DAT"),
       {}},
      {"a bulletin on the configuration file, found by --check",
       with_value(5, "BOARD.CFG"),
       {{5,
         "value 5 (ASCII bulletin) \"BOARD.CFG\" names this configuration file; a run "
         "refuses to write it"}},
       CheckScope::CHECK},
      {"an empty bulletin path, found by --check",
       with_value(4, ""),
       {{4, "value 4 (ANSI bulletin) is empty and names no file; NONE skips a bulletin"}},
       CheckScope::CHECK},
      {"a trailer that is no NONE for its blanks",
       with_value(48, "none "),
       {{48,
         "value 48 (trailer) \"none \" is not NONE because of its trailing blanks, so it is "
         "written"}}},
      {"a last colour line without its line end",
       [](std::vector<std::string> lines) {
         // Keeps values 1 to 46, so that the last colour is also the last line of the file.
         lines.resize(46);
         std::string text = lines_text(lines);
         text.pop_back();
         return text;
       },
       {{46,
         "value 46 (colour 29: footer text, foreground) \"3\": the line has no line end, so "
         "its last character \"7\" was taken for one"},
        {46, "value 46 (colour 29: footer text, foreground) 3 is not a foreground (30 to 37)"},
        {46,
         "the file ends after 46 of the 48 values; value 47 (header) and every later one "
         "are empty or 0"}}},
      {"a header of 300 characters: read as two values, the trailer past the end",
       with_value(47, std::string(300, 'H')),
       {{47,
         "the line is longer than 255 characters and is read as 2 values, from value 47 "
         "(header) on; every later value moves (keep lines shorter)"},
        {48,
         "the line holds a value after value 48, which is never read (have lines been "
         "added?)"}}},
      {"one more colour out of step after the first",
       [](std::vector<std::string> lines) {
         // Index 18 is value 19, the first misfit, which is told in full. The 36 in value 21 is
         // only counted in the line that follows, and value 20 between them still fits, so the
         // count is 1 and the text takes its singular form.
         lines[18] = "37";
         lines[20] = "36";
         return lines_text(lines);
       },
       {{19,
         "value 19 (colour 2: outer frame, top and left edges, attribute) 37 is not an "
         "attribute (0 or 1) (have lines moved?)"},
        {21,
         "1 more colour, value 21, is not of the kind its place takes: the scheme is out of "
         "step from value 19 on"}}},
      {"a file in UTF-16: the refusal of moved values tells it, and nothing else is",
       [](std::vector<std::string> lines) {
         // The little-endian byte-order mark, followed by each byte of the clean file with a NUL
         // after it.
         std::string wide = "\xFF\xFE";
         // The braces matter: they make a string of the two characters c and NUL, whereas
         // parentheses would ask for c copies of NUL.
         for (char c : lines_text(lines)) wide += std::string{c, '\0'};
         return wide;
       },
       {}},
      {"a NUL first byte: the title ends there, and the file is no UTF-16",
       [](std::vector<std::string> lines) { return std::string(1, '\0') + lines_text(lines); },
       {{1,
         "value 1 (title) ends at a NUL byte, after \"\"; the rest of its line is not read (is "
         "the file plain text?)"}}},
      {"NUL bytes in two values: one line",
       [](std::vector<std::string> lines) {
         // The length has to be given, since a string built from the literal alone would stop at
         // the first NUL. "Our Donors" is 10 characters, the NUL and "!" make 12; in the next line
         // "Thanks" and its NUL make 7. The single warning stands on the line of the first value
         // concerned.
         lines[0] = std::string("Our Donors\0!", 12);
         lines[46] = std::string("Thanks\0", 7);
         return lines_text(lines);
       },
       {{1,
         "2 values from value 1 (line 1) to value 47 (line 47) end at a NUL byte; the rest of "
         "each of their lines is not read (is the file plain text?)"}}},
      {"UTF-8 in the title",
       with_value(1,
                  "Caf\xC3\xA9 \xE2\x80\x9C"
                  "Friends\xE2\x80\x9D"),
       {{1,
         "value 1 (title) holds the UTF-8 text \"Caf\u00E9 \u201CFriends\u201D\", which the "
         "bulletins, in code page 437, show as \"Caf\u251C\u2310 "
         "\u0393\u00C7\u00A3Friends\u0393\u00C7\u00A5\" (convert the file: iconv -f UTF-8 -t "
         "CP437//TRANSLIT KELDARAN.CFG > NEW.CFG, which writes a near form or ? for a character "
         "that code page "
         "437 lacks)"}}},
      {"UTF-8 in the footer label and the header: each told with what it shows",
       [](std::vector<std::string> lines) {
         // The euro sign is the three bytes E2 82 AC, which code page 437 shows as the three
         // characters U+0393, U+00E9 and U+00BC. Unlike blanks or NUL bytes, UTF-8 in two values
         // is not folded into one warning, because each text shows differently.
         lines[1] = "Spender \xE2\x82\xAC";
         // The literal is split before the "e" because a hex escape takes in as many hex digits as
         // follow it, so \x9F and "e" together would be read as one number.
         lines[46] =
             "Gr\xC3\xBC\xC3\x9F"
             "e \xE2\x99\xA5";
         return lines_text(lines);
       },
       {{2,
         "value 2 (footer label) holds the UTF-8 text \"Spender \u20AC\", which the bulletins, in "
         "code page 437, show as \"Spender \u0393\u00E9\u00BC\" (convert the file: iconv -f "
         "UTF-8 -t CP437//TRANSLIT KELDARAN.CFG > NEW.CFG, which writes a near form or ? for a "
         "character that "
         "code page 437 lacks)"},
        {47,
         "value 47 (header) holds the UTF-8 text \"Gr\u00FC\u00DFe \u2665\", which the "
         "bulletins, in code page 437, show as \"Gr\u251C\u255D\u251C\u0192e "
         "\u0393\u00D6\u00D1\" (convert the file: iconv -f UTF-8 -t CP437//TRANSLIT "
         "KELDARAN.CFG > NEW.CFG, which writes a near form or ? for a character that code page 437 "
         "lacks)"}}},
      {"code page 437 box characters are no UTF-8", with_value(47, "\xDA\xC4\xC4\xBF \x82"), {}},
      {"an indented comment",
       [](std::vector<std::string> lines) {
         lines.insert(lines.begin() + 6, "  ; the keys");
         return lines_text(lines);
       },
       {{7,
         "value 7 (exclusion key 1) \"  ; the keys\" begins with blanks and then \";\": it is "
         "a value, not a comment, and every later value moves (a comment's \";\" must be the "
         "first character of its line)"},
        {7,
         "value 7 (exclusion key 1) \"  ; the keys\" is not a number; read as 0 (have lines "
         "moved?)"},
        {17, "value 17 (colour 0: margin background) 255 is not a background (40 to 47)"},
        {19,
         "value 19 (colour 2: outer frame, top and left edges, attribute) 44 is not an "
         "attribute (0 or 1) (have lines moved?)"},
        {20,
         "27 more colours from value 20 to value 46 are not of the kind their place takes: "
         "the scheme is out of step from value 19 on"},
        {49,
         "the line holds a value after value 48, which is never read (have lines been "
         "added?)"}}},
      {"the ANSI and ASCII paths swapped: one line",
       [](std::vector<std::string> lines) {
         // Exchanges values 4 and 5. Each path now has the other form's extension, and the pair is
         // told once, on the line of the first; a single wrong extension, as in the next case,
         // names its value and the extension instead.
         std::swap(lines[3], lines[4]);
         return lines_text(lines);
       },
       {{4,
         "2 values from value 4 (line 4) to value 5 (line 5) name files with the extension of "
         "another bulletin's form (have the paths been swapped?)"}}},
      {"a RIP path for the ASCII bulletin",
       with_value(5, "donors.rip"),
       {{5,
         "value 5 (ASCII bulletin) \"donors.rip\" ends in .RIP, the extension of a RIP "
         "bulletin: this bulletin goes there (have the paths been swapped?)"}}},
      {"ESC in the header",
       with_value(47, "\x1B[1;33mThanks\x1B[0m"),
       {{47,
         "value 47 (header) holds ESC bytes; they go as they are into all three bulletins, "
         "the ASCII and RIP ones too (shown here as \\x1B)"}}},
      {"blanks after every line: one line",
       [](std::vector<std::string> lines) {
         // Goes by reference so that the lines themselves change. Numbers still read as before, so
         // no colour is reported. The count is 46 and not 48 because the header, value 47, is left
         // out, and the trailer gets its own warning for no longer being NONE.
         for (std::string& line : lines) line += "  ";
         return lines_text(lines);
       },
       {{1,
         "46 values from value 1 (line 1) to value 46 (line 46) end in blanks, which are part "
         "of each text and file name (a number reads as it would without them)"},
        {48,
         "value 48 (trailer) \"none  \" is not NONE because of its trailing blanks, so it is "
         "written"}}},
  };
  for (const CheckCase& c : cases) {
    // Adds the description of the row to any failure inside the loop; the line number of the
    // assertion is the same for all rows and would not tell them apart.
    SCOPED_TRACE(c.shows);
    // The paths name no files here: two of them are one file when they
    // are spelt alike.
    MemoryInputFile file(c.file(clean_lines()));
    Config config;
    auto source = std::make_unique<ConfigSource>();
    // Loading must succeed even for the empty and the UTF-16 file, since check_config works on
    // what was loaded. A failure here ends the whole test, so later rows are not tried.
    ASSERT_TRUE(load_config(&file, &config, source.get(), true));
    // "BOARD.CFG" stands for the opened configuration file, which is what the row with that name
    // as its ASCII bulletin must match. The iconv advice in the expected texts says KELDARAN.CFG
    // all the same, so that name does not come from this argument.
    EXPECT_EQ(check_config(config, *source, "BOARD.CFG", c.scope), c.expected);
  }
}

// Text counts as UTF-8 when it has bytes past ASCII and all of them form valid sequences; one
// stray byte is enough to refuse it. Short box drawing can pass by chance: DA BF is a lead byte
// with its continuation byte, but in DA C4 C4 BF the C4 after DA is no continuation byte. C2 85 is
// well formed and still refused, as it encodes a control character.
TEST(ConfigCheckTest, TellsUtf8FromCodePage437) {
  const struct {
    // Ends at its first NUL, so a row can't hold one inside its text. A literal must be split
    // where a hex digit follows an escape, as before the "5" of the euro row.
    const char* text;
    bool utf8;
    const char* shows;
  } cases[] = {
      {"Caf\xC3\xA9 Nuit \xE2\x80\x94 Patrons \xE2\x99\xA5", true,
       "accented letter, dash and heart: the sample that was published as mojibake"},
      {"\xE2\x98\x85 Donors \xE2\x9C\x93", true, "star and check mark, three bytes each"},
      {"\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97 \xE2\x95\x91", true, "box drawing typed in UTF-8"},
      {"\xE2\x80\x9CThanks\xE2\x80\x9D \xE2\x80\x93 \xE2\x82\xAC"
       "5",
       true, "typographic quotes, en dash, euro"},
      {"Donors \xF0\x9F\x8E\x89", true, "a pictograph of four bytes"},
      {"\xC3\xA9", true,
       "\\xC3\\xA9 alone: \"\xC3\xA9\" in UTF-8, the unlikely box and sign \"\\u251C\\u2310\" in "
       "code page 437; taken for UTF-8"},
      {"\xDA\xBF", true,
       "the corners \\xDA\\xBF alone happen to pair up as UTF-8 too, and are taken for it"},
      {"\xC9\xCD\xCD\xBB", false, "code page 437 double box top: 0xCD is no continuation byte"},
      {"\xDA\xC4\xC4\xBF", false, "code page 437 single box top"},
      {"\xB0\xB1\xB2\xDB Donors \xDB\xB2\xB1\xB0", false,
       "shades and blocks: 0xB0 cannot begin a sequence"},
      {"Caf\x82 \x84\x94\x81", false,
       "code page 437 letters with accents: continuation bytes alone"},
      {"\xBA Donors \xBA", false, "a double bar, 0xBA, alone"},
      {"\xC3\xA9\x82", false, "one well-formed sequence and one stray byte: not UTF-8"},
      {"\xE2\x80", false, "a sequence cut short"},
      {"\xC0\xAF", false, "an overlong form"},
      {"\xED\xA0\x80", false, "a surrogate"},
      {"\xC2\x85", false, "a C1 control"},
      {"Our Donors", false, "ASCII alone"},
      {"\x1B[1;33m\xC3\xA9", true, "ESC and other controls do not hide UTF-8"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shows);
    EXPECT_EQ(looks_like_utf8(c.text), c.utf8);
  }
}

// A byte-order mark decides at once, even with nothing after it. Without one, the NUL bytes must
// recur through the text: a single NUL at the first or second byte is not enough, and neither are
// four bytes that do alternate.
TEST(ConfigCheckTest, TellsUtf16FromNulBytes) {
  // Makes two bytes of each character, one of them NUL, so it can only write code points up to
  // U+00FF. The dash U+2014 in the table is therefore put in by hand as 14 20, low byte first.
  const auto wide = [](const std::string& text, bool big_endian) {
    std::string bytes;
    // "O" becomes 00 4F in big-endian order and 4F 00 in little-endian order.
    for (char c : text) bytes += big_endian ? std::string{'\0', c} : std::string{c, '\0'};
    return bytes;
  };
  const struct {
    // A std::string, since the bytes hold NULs. Rows that write a NUL in a literal give the length
    // too: the NUL, "; Keldaran", a newline, "Our Donors" and a newline are 1 + 10 + 1 + 10 + 1 =
    // 23 bytes.
    std::string bytes;
    bool utf16;
    const char* shows;
  } cases[] = {
      {"\xFF\xFE", true, "the little-endian byte-order mark alone"},
      {"\xFE\xFF", true, "the big-endian byte-order mark alone"},
      {wide("; Keldaran\r\nOur Donors\r\n", false), true, "little-endian, no mark"},
      {wide("; Keldaran\r\nOur Donors\r\n", true), true, "big-endian, no mark"},
      {wide("Caf\xE9 Nuit ", false) + "\x14\x20" + wide(" Patrons", false), true,
       "characters past ASCII among them: U+00E9 has its NUL, U+2014 has none"},
      {std::string("\0; Keldaran\nOur Donors\n", 23), false, "a NUL first byte alone"},
      {std::string(";\0Keldaran\nOur Donors\n", 22), false, "a NUL second byte alone"},
      {std::string("a\0b\0", 4), false, "too short to tell"},
      {"; Keldaran\nOur Donors\n", false, "plain text"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shows);
    // Passes the size along with the pointer, so that NUL bytes are looked at and do not end the
    // text.
    EXPECT_EQ(looks_like_utf16(c.bytes.data(), c.bytes.size()), c.utf16);
  }
}

TEST(ConfigCheckTest, UserFileOfNoWholeNumberOfRecords) {
  auto source = std::make_unique<ConfigSource>();
  source->line[2] = 11;
  ConfigWarning warning;
  // Forty whole records and nothing over give no warning, so |warning| is not looked at here.
  EXPECT_FALSE(check_user_file_size(*source, "CALLERS.DAT", 40, 0, &warning));
  // No records and no extra bytes mean an empty file, which is told even though 0 is a whole
  // number of records. ASSERT is used because the text is worth comparing only once the call has
  // reported a warning.
  ASSERT_TRUE(check_user_file_size(*source, "CALLERS.DAT", 0, 0, &warning));
  EXPECT_EQ(warning.text,
            "value 3 (user file) \"CALLERS.DAT\" is empty; a run refuses to replace the "
            "bulletins with lists of nobody unless --force (is it the board's user file?)");
  // The size in the text is worked out from the two counts: 10 records of 315 bytes are 3150, and
  // 130 more make 3280.
  ASSERT_TRUE(check_user_file_size(*source, "DONORS.ANS", 10, 130, &warning));
  EXPECT_EQ(warning.line, 11);
  EXPECT_EQ(warning.text,
            "value 3 (user file) \"DONORS.ANS\" holds 3280 bytes, which is no whole number of "
            "315-byte records (10 and 130 bytes more); is it the user file?");
}

// Control bytes, 0x7F among them, come out as a backslash, "x" and two hex digits, so that they
// can't act on the terminal. Bytes past ASCII are turned from code page 437 into UTF-8: 0x82
// becomes C3 A9.
TEST(ConfigCheckTest, QuotedValuesShowControlBytesAndCodePage437) {
  EXPECT_EQ(quoted_value("A\tB\x1B[0m\x82\x7F"), "\"A\\x09B\\x1B[0m\xC3\xA9\\x7F\"");
  // The quotes are there even around nothing, so an empty value can still be seen in a message.
  EXPECT_EQ(quoted_value(""), "\"\"");
}

}  // namespace
