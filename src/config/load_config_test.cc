/*
 * Runs load_config over files held in memory and checks every field of the resulting Config that
 * describe lists, and in one test the ConfigSource too. Tables pair a file's bytes with just the
 * fields that should differ from an empty Config; describe turns a Config into a map and
 * expect_config compares the whole map, so a value that lands in the wrong field fails as well.
 * The main table runs through load under several read sizes, then through the overload with a
 * source. Further tests use InputFile classes that script ends and errors or count reads, and the
 * last one checks config_number alone.
 */
#include "config/load_config.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "config/none_text.h"
#include "testing/memory_file.h"

namespace {

using namespace std::string_literals;

// Every field of a Config by name ("title", "excluded[3]", ...), texts as
// their bytes and numbers in decimal, so that a case can name the fields it
// concerns and have every other one checked against the empty Config.
using Fields = std::map<std::string, std::string>;

// strnlen stops at the array's size, so a field filled to its last byte without a NUL gives a text
// of full size instead of a read beyond the array.
std::string text_of(const char* field, size_t size) {
  return std::string(field, strnlen(field, size));
}

// Works field by field: a field added to Config is checked by no case until it gets a line here.
// Array elements are named by their index from 0, so value 7 of a file is excluded[0] and value 17
// is colour_code[0].
Fields describe(const Config& config) {
  Fields fields;
  fields["title"] = text_of(config.title, sizeof config.title);
  fields["footer_label"] = text_of(config.footer_label, sizeof config.footer_label);
  fields["user_file"] = text_of(config.user_file, sizeof config.user_file);
  fields["ansi_path"] = text_of(config.ansi_path, sizeof config.ansi_path);
  fields["ascii_path"] = text_of(config.ascii_path, sizeof config.ascii_path);
  fields["rip_path"] = text_of(config.rip_path, sizeof config.rip_path);
  for (int i = 0; i < EXCLUDED_COUNT; ++i) {
    fields["excluded[" + std::to_string(i) + "]"] = std::to_string(config.excluded[i]);
  }
  for (int i = 0; i < COLOUR_CODE_COUNT; ++i) {
    fields["colour_code[" + std::to_string(i) + "]"] = std::to_string(config.colour_code[i]);
  }
  fields["header_text"] = text_of(config.header_text, sizeof config.header_text);
  fields["trailer_text"] = text_of(config.trailer_text, sizeof config.trailer_text);
  return fields;
}

// Checks that |config| holds |changed| and is empty or 0 everywhere else.
void expect_config(const Config& config, const Fields& changed) {
  // Starting from the empty Config puts every name that describe knows into the map, so fields a
  // case leaves out are compared too.
  Fields expected = describe(Config{});
  for (const auto& [name, value] : changed) {
    // Without this check a misspelt name would be added to the map by operator[] on the next line.
    // A failed ASSERT leaves only this function; the calling loop goes on to its next row.
    ASSERT_TRUE(expected.count(name)) << "no field " << name;
    expected[name] = value;
  }
  Fields actual = describe(config);
  for (const auto& [name, value] : expected) EXPECT_EQ(actual[name], value) << name;
}

// Loads |bytes| into a Config that starts full of junk, so that a field
// the reader fails to empty shows.
Config load(const std::string& bytes, size_t read_limit, size_t fail_at) {
  auto file = std::make_unique<MemoryInputFile>(bytes);
  // A limit of 0 and an offset of npos both leave the file as it was made, so a case without them
  // gets plain reads.
  if (read_limit != 0) file->limit_reads(read_limit);
  if (fail_at != std::string::npos) file->fail_at(fail_at);
  Config config;
  // Writes over the raw bytes, which is allowed only while Config is trivially copyable. A text
  // field that stays untouched then holds no NUL, and text_of returns it at full size.
  memset(&config, 'X', sizeof config);
  // The result is not looked at, because cases with a failing read still have values to compare.
  // NeverReadsOnAfterTheFileHasEnded checks what is returned.
  load_config(file.get(), &config);
  return config;
}

// Round brackets choose the constructor that takes a count and a byte; braces would choose the one
// that takes a list of characters.
std::string repeat(char byte, int count) { return std::string(count, byte); }

// Blank lines are values that leave a field as it starts (empty, 0), so
// they carry a case to the section it is about.
std::string blank_lines(int count) { return repeat('\n', count); }
// After 16 blank lines the next line is value 17, colour_code[0]; after 46 it is value 47,
// header_text. Both constants must stay above CONFIG_CASES, which is built from them at start-up:
// within one source file such objects are initialised in the order of their definitions.
const std::string TO_SECTION_2 = blank_lines(16);
const std::string TO_SECTION_3 = blank_lines(16 + 30);

// One file and the fields it should set. |expected| names only what differs from empty or 0, and
// |fail_at| comes last so that rows without a read error can leave it out.
struct ConfigCase {
  const char* shows;
  std::string file;
  Fields expected;
  // Reads at or past this offset fail.
  size_t fail_at = std::string::npos;
};

// One read takes at most 256 characters, line feed included. Sections 1 and 2 then drop the last
// character whatever it is, so a final "37" without a line feed gives 3, while section 3 keeps the
// piece as read. A line of 256 therefore fills one read and leaves its line feed as a value of its
// own. Fail offsets count bytes from 0: "Title\nFooter\nUser" is 6 + 7 + 4 = 17 bytes, so a
// failure at 17 strikes after "User" but before its line has ended.
const std::vector<ConfigCase> CONFIG_CASES = {
    {"an empty file: every text empty, every number 0", "", {}},

    {"only a first byte of ';' makes a comment; a blank before it makes a value",
     ";top\n;\n Title ;x\n;between\n ;Footer\n;;\nUser\n",
     {{"title", " Title ;x"}, {"footer_label", " ;Footer"}, {"user_file", "User"}}},
    {"comments inside sections 2 and 3 are passed over and not counted",
     TO_SECTION_2 + ";colours\n5\n;x\n6\n" + blank_lines(28) + ";header next\nH\n;\nT\n",
     {{"colour_code[0]", "5"},
      {"colour_code[1]", "6"},
      {"header_text", "H\n"},
      {"trailer_text", "T\n"}}},
    {"blank lines are values: an empty text, a 0",
     "\nFooter\n\n\n\n\n\n3\n",
     {{"footer_label", "Footer"}, {"excluded[1]", "3"}}},
    {"texts and paths are kept byte for byte: case, blanks and tabs",
     " Title\t\n\nNONE\nnone\nNONE \nNONE\n",
     {{"title", " Title\t"},
      {"user_file", "NONE"},
      {"ansi_path", "none"},
      {"ascii_path", "NONE "},
      {"rip_path", "NONE"}}},

    {"CR LF ends a line as LF does; a lone CR is dropped and its neighbours join",
     "Title\r\nFoo\rter\nUser\r\r\n\r\n\rAs\rcii\r\n",
     {{"title", "Title"},
      {"footer_label", "Footer"},
      {"user_file", "User"},
      {"ascii_path", "Ascii"}}},
    {"carriage returns do not count towards the 256 bytes of a read",
     "\n\n" +
         [] {
           // Makes 255 pairs of 'a' and CR, 510 bytes that shrink to 255 characters once the CRs
           // are dropped. With the line feed they fill one read of 256 exactly; a reader that
           // counted the CRs would split the line and push "Next" into a later field.
           std::string line;
           for (int i = 0; i < 255; ++i) line += "a\r";
           return line;
         }() +
         "\r\nNext\n",
     {{"user_file", repeat('a', 255)}, {"ansi_path", "Next"}}},

    {"a Ctrl-Z inside a line ends the file: that line loses the character before it",
     "Title\nFoot\x1A"
     "er\nUser\n",
     {{"title", "Title"}, {"footer_label", "Foo"}}},
    {"a Ctrl-Z at the start of a line: no value there or after",
     "Title\n\x1A"
     "Footer\nUser\n",
     {{"title", "Title"}}},
    {"a Ctrl-Z in a colour line: 37 before it is stored as 3",
     TO_SECTION_2 + "44\n37\x1A"
                    "9\n8\n",
     {{"colour_code[0]", "44"}, {"colour_code[1]", "3"}}},
    {"a Ctrl-Z in the header line: the header without a line end, no trailer",
     TO_SECTION_3 + "Thanks\x1A"
                    "\nTrailer\n",
     {{"header_text", "Thanks"}}},

    {"a last colour line of 37 without a line end is stored as 3",
     TO_SECTION_2 + blank_lines(29) + "37",
     {{"colour_code[29]", "3"}}},
    {"a last title line without a line end loses its last real character",
     "Title",
     {{"title", "Titl"}}},
    {"header and trailer are stored with their line ends",
     TO_SECTION_3 + "Thank you all!\nnone\n",
     {{"header_text", "Thank you all!\n"}, {"trailer_text", "none\n"}}},
    {"a header that ends the file without a line feed is stored without one",
     TO_SECTION_3 + "Thanks",
     {{"header_text", "Thanks"}}},
    {"a trailer that ends the file without a line feed is stored without one",
     TO_SECTION_3 + "Thanks\nnone",
     {{"header_text", "Thanks\n"}, {"trailer_text", "none"}}},

    {"section 1: a line of 255 characters is one value",
     "\n\n" + repeat('a', 255) + "\nNext\n",
     {{"user_file", repeat('a', 255)}, {"ansi_path", "Next"}}},
    {"section 1: a line of 256 loses its 256th character, and its bare line feed is a value",
     "\n\n" + repeat('a', 255) + "b\nNext\n",
     {{"user_file", repeat('a', 255)}, {"ascii_path", "Next"}}},
    {"section 1: a line of 600 gives three values, each less its last character",
     "\n\n" + repeat('a', 255) + "B" + repeat('c', 255) + "D" + repeat('e', 88) + "\nNext\n",
     {{"user_file", repeat('a', 255)},
      {"ansi_path", repeat('c', 255)},
      {"ascii_path", repeat('e', 88)},
      {"rip_path", "Next"}}},
    {"section 2: a line of 255 characters is one number",
     TO_SECTION_2 + repeat(' ', 253) + "44\n7\n",
     {{"colour_code[0]", "44"}, {"colour_code[1]", "7"}}},
    {"section 2: a line of 256 loses its 256th character, and its bare line feed is a 0",
     TO_SECTION_2 + repeat(' ', 253) + "129\n7\n",
     {{"colour_code[0]", "12"}, {"colour_code[2]", "7"}}},
    {"section 2: a line of 600 gives three numbers",
     TO_SECTION_2 + repeat(' ', 253) + "129" + repeat(' ', 253) + "349" + repeat(' ', 86) +
         "56\n7\n",
     {{"colour_code[0]", "12"},
      {"colour_code[1]", "34"},
      {"colour_code[2]", "56"},
      {"colour_code[3]", "7"}}},
    {"section 3: a header line of 255 characters is stored with its line end",
     TO_SECTION_3 + repeat('h', 255) + "\nT\n",
     {{"header_text", repeat('h', 255) + "\n"}, {"trailer_text", "T\n"}}},
    {"section 3: a header line of 256 fills the header; its line feed is the trailer",
     TO_SECTION_3 + repeat('h', 256) + "\nT\n",
     {{"header_text", repeat('h', 256)}, {"trailer_text", "\n"}}},
    {"section 3: a header line of 600 spills its second 256 into the trailer",
     TO_SECTION_3 + repeat('h', 256) + repeat('t', 256) + repeat('x', 88) + "\n",
     {{"header_text", repeat('h', 256)}, {"trailer_text", repeat('t', 256)}}},

    {"a comment line of 255 characters is one comment",
     ";" + repeat('x', 254) + "\nTitle\n",
     {{"title", "Title"}}},
    {"a comment line of 256: its bare line feed is a value",
     ";" + repeat('x', 255) + "\nTitle\n",
     {{"footer_label", "Title"}}},
    {"a comment line of 300: its second piece is a value",
     ";" + repeat('x', 299) + "\nTitle\n",
     {{"title", repeat('x', 44)}, {"footer_label", "Title"}}},
    {"a long comment whose second piece begins with ';' is a comment twice",
     ";" + repeat('x', 255) + ";second piece\nTitle\n",
     {{"title", "Title"}}},

    {"a NUL ends a text; the character before it goes, and the line runs on to its line feed",
     "Ti\0tle\nFooter\n"s,
     {{"title", "T"}, {"footer_label", "Footer"}}},
    {"a value line that begins with a NUL is empty",
     "\0Title\nFooter\n"s,
     {{"footer_label", "Footer"}}},
    {"a NUL in a number: 44 before it is read as 4",
     TO_SECTION_2 + "44\0 9\n7\n"s,
     {{"colour_code[0]", "4"}, {"colour_code[1]", "7"}}},
    {"a NUL in the header: the text ends there, its line end lost",
     TO_SECTION_3 + "He\0llo\nT\n"s,
     {{"header_text", "He"}, {"trailer_text", "T\n"}}},

    {"a 100-character title keeps its first 65, a 60-character footer its first 59",
     repeat('A', 65) + repeat('Z', 35) + "\n" + repeat('F', 59) + "Z\n",
     {{"title", repeat('A', 65)}, {"footer_label", repeat('F', 59)}}},
    {"a 65-character title and a 59-character footer are kept whole",
     repeat('A', 64) + "z\n" + repeat('F', 58) + "z\n",
     {{"title", repeat('A', 64) + "z"}, {"footer_label", repeat('F', 58) + "z"}}},

    {"48 values and then more lines: the further lines are never read",
     "Title\n" + blank_lines(15 + 29) + "37\nHeader\nTrailer\nExtra\n;c\nMore\n",
     {{"title", "Title"},
      {"colour_code[29]", "37"},
      {"header_text", "Header\n"},
      {"trailer_text", "Trailer\n"}}},
    {"a file of over 4 KiB: values before and across a block edge",
     [] {
       // The 16 comments are 250 bytes each, 4000 in all. "Title" and its line feed bring that to
       // 4006 and the 81-byte comment to 4087, so the footer line starts 9 bytes before offset
       // 4096 and the block edge falls inside its second word. Changing any of these lengths moves
       // the edge.
       std::string comments;
       for (int i = 0; i < 16; ++i) comments += ";" + repeat('c', 248) + "\n";
       return comments;
     }() +
         "Title\n;" + repeat('c', 79) + "\nFooter crossing the edge\nUser\n",
     {{"title", "Title"}, {"footer_label", "Footer crossing the edge"}, {"user_file", "User"}}},

    {"a read error part way through a line: that line is not used",
     "Title\nFooter\nUser",
     {{"title", "Title"}, {"footer_label", "Footer"}},
     17},
    {"the same bytes ending without an error: the last line loses its last character",
     "Title\nFooter\nUser",
     {{"title", "Title"}, {"footer_label", "Footer"}, {"user_file", "Use"}}},
    {"a read error at the start of a line ends the file there",
     "Title\nFooter\n",
     {{"title", "Title"}, {"footer_label", "Footer"}},
     13},
    {"a read error at the first read: nothing is stored", "Title\n", {}, 0},
    {"a read error during the header: the header is not used", TO_SECTION_3 + "Thanks", {}, 46 + 6},
};

// At one byte per read each CR, NUL, Ctrl-Z and line feed arrives alone, and at three they fall at
// varying places in a read. A reader that kept its place in a line only within one read would fail
// here.
TEST(LoadConfigTest, ReadsEachCase) {
  // The same values must come out however the file hands out its bytes.
  for (size_t read_limit : {size_t{0}, size_t{1}, size_t{3}}) {
    for (const ConfigCase& row : CONFIG_CASES) {
      // Both traces last until the end of the row, so a mismatch found deep in expect_config still
      // prints which row and which read size it belongs to.
      SCOPED_TRACE(row.shows);
      SCOPED_TRACE("bytes per read (0: no limit): " + std::to_string(read_limit));
      expect_config(load(row.file, read_limit, row.fail_at), row.expected);
    }
  }
}

// Runs the same table through the overload with a source, looking past the last value and not. The
// row with lines after value 48 matters most: there the extra reading meets real text, which must
// not reach the Config.
TEST(LoadConfigTest, LookingPastTheLastValueChangesNoValue) {
  for (const ConfigCase& row : CONFIG_CASES) {
    SCOPED_TRACE(row.shows);
    for (bool look_past : {false, true}) {
      // Each pass needs a file of its own, since the pass before has already read from it.
      MemoryInputFile file(row.file);
      if (row.fail_at != std::string::npos) file.fail_at(row.fail_at);
      Config config;
      // The record has room for a full-length line for each of the 48 values, so it is put on the
      // heap and not on the stack.
      auto source = std::make_unique<ConfigSource>();
      load_config(&file, &config, source.get(), look_past);
      expect_config(config, row.expected);
    }
  }
}

// What the source records of one value.
struct ValueSource {
  // Counted from 1, as values are in the file; the arrays of ConfigSource are indexed with number
  // - 1.
  int number;
  int line;
  std::string text;
  char lost_character = '\0';
  bool long_line = false;
};

// |values| lists only the values a row is about, and the others go unchecked. The remaining fields
// are compared in every row, so a default of 0 or false is an expectation too.
struct SourceCase {
  const char* shows;
  std::string file;
  std::vector<ValueSource> values;
  int value_count;
  int last_line;
  int line_after_last_value = 0;
  bool byte_order_mark = false;
  bool ended_at_control_z = false;
};

TEST(LoadConfigTest, RecordsWhereEachValueCameFrom) {
  const std::string all_values = "Title\n" + blank_lines(44) + "37\nHeader\nTrailer\n";
  const SourceCase cases[] = {
      {"lines are counted with comments and CR LF; text without its line end",
       ";c\r\nTitle\r\n;c\n\n4l\n",
       {{1, 2, "Title"}, {2, 4, ""}, {3, 5, "4l"}, {4, 0, ""}},
       3,
       5},
      {"numbers keep the text they were read from",
       TO_SECTION_2 + "  40 \n3y\n",
       {{17, 17, "  40 "}, {18, 18, "3y"}},
       18,
       18},
      {"a last line without a line feed loses its last character",
       TO_SECTION_2 + blank_lines(29) + "37",
       {{46, 46, "3", '7'}},
       46,
       46},
      {"a header without a line feed keeps all of it",
       TO_SECTION_3 + "Thanks",
       {{47, 47, "Thanks"}},
       47,
       47},
      {"a line of 300 characters gives two values, both of that line",
       repeat('A', 300) + "\nFooter\n",
       {{1, 1, repeat('A', 255), 'A', true}, {2, 1, repeat('A', 44), '\0', true}, {3, 2, "Footer"}},
       3,
       2},
      {"a comment's second piece is a value of a long line",
       ";" + repeat('c', 299) + "\nTitle\n",
       {{1, 1, repeat('c', 44), '\0', true}, {2, 2, "Title"}},
       2,
       2},
      {"the byte-order mark stays in the first line, which is no comment",
       "\xEF\xBB\xBF; comment\nTitle\n",
       {{1, 1, "\xEF\xBB\xBF; comment"}, {2, 2, "Title"}},
       2,
       2,
       0,
       true},
      {"a Ctrl-Z ends the file on its line",
       "Title\n;c\nFoo\x1A\nUser\n",
       {{1, 1, "Title"}, {2, 3, "Fo", 'o'}},
       2,
       3,
       0,
       false,
       true},
      {"a value line after the 48th is found past comments and blanks",
       all_values + ";more\n\n  \nExtra\n",
       {{47, 47, "Header"}, {48, 48, "Trailer"}},
       48,
       52,
       52},
      {"comments and blanks after the 48th value are no value",
       all_values + ";more\n\n",
       {{48, 48, "Trailer"}},
       48,
       50},
  };
  for (const SourceCase& c : cases) {
    SCOPED_TRACE(c.shows);
    Config config;
    auto source = std::make_unique<ConfigSource>();
    MemoryInputFile file(c.file);
    // Looks past the last value in every row. Files with fewer than 48 values have nothing there
    // to find, and their rows expect 0.
    load_config(&file, &config, source.get(), true);
    EXPECT_EQ(source->value_count, c.value_count);
    EXPECT_EQ(source->last_line, c.last_line);
    EXPECT_EQ(source->line_after_last_value, c.line_after_last_value);
    EXPECT_EQ(source->byte_order_mark, c.byte_order_mark);
    EXPECT_EQ(source->ended_at_control_z, c.ended_at_control_z);
    for (const ValueSource& value : c.values) {
      SCOPED_TRACE("value " + std::to_string(value.number));
      int i = value.number - 1;
      EXPECT_EQ(source->line[i], value.line);
      // The char array is compared with a std::string by content up to its NUL, so bytes behind
      // the NUL are not checked.
      EXPECT_EQ(source->text[i], value.text);
      EXPECT_EQ(source->lost_character[i], value.lost_character);
      EXPECT_EQ(source->long_line[i], value.long_line);
    }
  }
}

// A file that hands out its bytes in given pieces, with ends and errors
// between them, and goes on after each.
class ScriptedInputFile : public InputFile {
 public:
  enum Kind { BYTES, END, ERROR };
  // |bytes| counts only for a BYTES step. One with no bytes would make read return 0 and so look
  // like an END.
  struct Step {
    Kind kind;
    std::string bytes;
  };
  explicit ScriptedInputFile(std::vector<Step> steps) : steps_(std::move(steps)) {}
  // Hands out at most one step per call, and spreads a BYTES step over several calls when |size|
  // is smaller than what is left of it. END and ERROR are used up once reported, so a reader that
  // wrongly calls again receives the bytes behind them and its values change. When the steps run
  // out, every call returns 0.
  long read(void* buffer, size_t size) override {
    if (next_ == steps_.size()) return 0;
    Step& step = steps_[next_];
    if (step.kind != BYTES) {
      ++next_;
      return step.kind == END ? 0 : -1;
    }
    size = std::min(size, step.bytes.size());
    memcpy(buffer, step.bytes.data(), size);
    step.bytes.erase(0, size);
    // Moves on as soon as the step is used up; otherwise the next call would find it empty and
    // return 0, a false end of file.
    if (step.bytes.empty()) ++next_;
    return static_cast<long>(size);
  }
  // No test here looks at the identity, so a default one will do.
  FileIdentity identity() const override { return FileIdentity(); }

 private:
  std::vector<Step> steps_;
  // The step in progress; equal to steps_.size() once all are used up.
  size_t next_ = 0;
};

struct ScriptCase {
  const char* shows;
  std::vector<ScriptedInputFile::Step> steps;
  Fields expected;
  bool read_failed = false;  // what load_config reports
};

// Each script puts more text behind the end, so reading on would show. In the first row "Foo" is
// the line in progress at the end and becomes "Fo", losing its last character; a reader that went
// on would join it with "ter" and store "Footer".
TEST(LoadConfigTest, NeverReadsOnAfterTheFileHasEnded) {
  using S = ScriptedInputFile;
  const ScriptCase cases[] = {
      {"after a read of 0 bytes; the line in progress is used",
       {{S::BYTES, "Title\nFoo"}, {S::END, ""}, {S::BYTES, "ter\nUser\n"}},
       {{"title", "Title"}, {"footer_label", "Fo"}}},
      {"after a failed read; the line in progress is dropped",
       {{S::BYTES, "Title\nFoo"}, {S::ERROR, ""}, {S::BYTES, "ter\nUser\n"}},
       {{"title", "Title"}},
       true},
      {"after a Ctrl-Z, though the rest of its block and more blocks follow",
       {{S::BYTES,
         "Title\nFo\x1A"
         "o\nUser\n"},
        {S::BYTES, "ter\nUser\n"}},
       {{"title", "Title"}, {"footer_label", "F"}}},
  };
  for (const ScriptCase& row : cases) {
    SCOPED_TRACE(row.shows);
    Config config;
    // The file gets its own copy of the steps, because read erases the bytes it hands out.
    ScriptedInputFile file(row.steps);
    // Only a failed read makes the result false; an end by a read of 0 bytes or by Ctrl-Z is an
    // ordinary one, even with values missing.
    EXPECT_EQ(load_config(&file, &config), !row.read_failed);
    expect_config(config, row.expected);
  }
}

// Counts the reads made of a file in memory.
class CountingInputFile : public InputFile {
 public:
  // The count lives with the caller and is reached through |reads|, so it must outlive this
  // object.
  CountingInputFile(std::string bytes, int* reads) : file_(std::move(bytes)), reads_(reads) {}
  long read(void* buffer, size_t size) override {
    // Counted before the call is passed on, so reads that return 0 or fail are included.
    ++*reads_;
    return file_.read(buffer, size);
  }
  FileIdentity identity() const override { return FileIdentity(); }

 private:
  MemoryInputFile file_;
  int* reads_;
};

TEST(LoadConfigTest, ReadsInBlocksAndStopsAfterTheLastValue) {
  // 2 + 44 + 2 lines give exactly 48 values in 72 bytes, so the first of the further lines comes
  // directly after the trailer.
  std::string values = "Title\nFooter\n" + blank_lines(14 + 30) + "Header\nTrailer\n";
  std::string more;
  // 1000 lines of 34 bytes are 34,000 bytes. Reading them all in blocks of 4 KiB would take about
  // nine reads, well over the 2 allowed below.
  for (int i = 0; i < 1000; ++i) more += "a further line that is never read\n";
  int reads = 0;
  Config config;
  CountingInputFile file(values + more, &reads);
  EXPECT_TRUE(load_config(&file, &config));
  expect_config(config, {{"title", "Title"},
                         {"footer_label", "Footer"},
                         {"header_text", "Header\n"},
                         {"trailer_text", "Trailer\n"}});
  // The 48 values lie in the first few hundred bytes; a reader that asked
  // for a byte at a time, or read on to the end, would make many more.
  EXPECT_LE(reads, 2);
}

// The example configuration: ANSI and ASCII bulletins, no RIP bulletin, no
// trailer text.
const char EXAMPLE_FILE[] =
    "; Keldaran configuration\n"
    "Friends Of The Board\n"
    "Callers Have Donated\n"
    "C:\\BOARD\\CALLERS.DAT\n"
    "C:\\BOARD\\TEXT\\DONORS.ANS\n"
    "C:\\BOARD\\TEXT\\DONORS.ASC\n"
    "NONE\n"
    "; keys of users never listed\n"
    "1\n"
    "2\n2\n2\n2\n2\n2\n2\n2\n2\n"
    "; colour scheme\n"
    "40\n"
    "44\n"
    "1\n37\n0\n36\n1\n35\n0\n34\n1\n33\n0\n32\n1\n31\n"
    "0\n30\n1\n36\n0\n37\n1\n32\n0\n35\n1\n34\n0\n31\n"
    "Thank you all!\n"
    "none\n";

// Expects bare line feeds: a text that already has CR LF would get a second CR on each line.
std::string with_cr_lf(const std::string& text) {
  std::string result;
  for (char byte : text) {
    if (byte == '\n') result += '\r';
    result += byte;
  }
  return result;
}

// Reads one complete file in three forms that must all give the same 48 values. The map names even
// the fields that are 0, so it can be read side by side with the file.
TEST(LoadConfigTest, ReadsTheExampleFile) {
  const Fields expected = {
      {"title", "Friends Of The Board"},
      {"footer_label", "Callers Have Donated"},
      {"user_file", "C:\\BOARD\\CALLERS.DAT"},
      {"ansi_path", "C:\\BOARD\\TEXT\\DONORS.ANS"},
      {"ascii_path", "C:\\BOARD\\TEXT\\DONORS.ASC"},
      {"rip_path", "NONE"},
      {"excluded[0]", "1"},
      {"excluded[1]", "2"},
      {"excluded[2]", "2"},
      {"excluded[3]", "2"},
      {"excluded[4]", "2"},
      {"excluded[5]", "2"},
      {"excluded[6]", "2"},
      {"excluded[7]", "2"},
      {"excluded[8]", "2"},
      {"excluded[9]", "2"},
      {"colour_code[0]", "40"},
      {"colour_code[1]", "44"},
      {"colour_code[2]", "1"},
      {"colour_code[3]", "37"},
      {"colour_code[4]", "0"},
      {"colour_code[5]", "36"},
      {"colour_code[6]", "1"},
      {"colour_code[7]", "35"},
      {"colour_code[8]", "0"},
      {"colour_code[9]", "34"},
      {"colour_code[10]", "1"},
      {"colour_code[11]", "33"},
      {"colour_code[12]", "0"},
      {"colour_code[13]", "32"},
      {"colour_code[14]", "1"},
      {"colour_code[15]", "31"},
      {"colour_code[16]", "0"},
      {"colour_code[17]", "30"},
      {"colour_code[18]", "1"},
      {"colour_code[19]", "36"},
      {"colour_code[20]", "0"},
      {"colour_code[21]", "37"},
      {"colour_code[22]", "1"},
      {"colour_code[23]", "32"},
      {"colour_code[24]", "0"},
      {"colour_code[25]", "35"},
      {"colour_code[26]", "1"},
      {"colour_code[27]", "34"},
      {"colour_code[28]", "0"},
      {"colour_code[29]", "31"},
      {"header_text", "Thank you all!\n"},
      {"trailer_text", "none\n"},
  };
  // In the third form the Ctrl-Z is the first byte after a complete trailer line, so it takes no
  // character from any value.
  const std::pair<const char*, std::string> forms[] = {
      {"with LF line ends", EXAMPLE_FILE},
      {"with CR LF line ends", with_cr_lf(EXAMPLE_FILE)},
      {"with CR LF and a Ctrl-Z after the last line", with_cr_lf(EXAMPLE_FILE) + "\x1A"
                                                                                 "junk\r\n"},
  };
  for (const auto& [shows, bytes] : forms) {
    SCOPED_TRACE(shows);
    Config config = load(bytes, 0, std::string::npos);
    expect_config(config, expected);
    // Ties the stored texts to the NONE checks: a path must match exactly, while the trailer
    // matches in lower case and with the line feed that section 3 keeps.
    EXPECT_TRUE(is_none_path(config.rip_path));
    EXPECT_TRUE(is_none_text(config.trailer_text));
    EXPECT_FALSE(is_none_text(config.header_text));
  }
}

TEST(ConfigNumberTest, ConvertsEachCase) {
  struct NumberCase {
    const char* text;
    int16_t expected;
  };
  // Values wrap at 16 bits: 32768 becomes -32768, 65535 becomes -1 and -32769 becomes 32767. The
  // numbers of 40 digits show that this holds past the range of a long, where a conversion that
  // stopped at the largest long would give -1 instead of 2770. The row of nines is -1 by wrapping
  // as well, since it is one less than 10 to the 40th, a multiple of 65536. A sign must stand
  // directly before a digit, so "- 5" gives 0.
  const NumberCase cases[] = {
      {" 44", 44},
      {"\t\n\v\f\r 9", 9},
      {"+7", 7},
      {"-1", -1},
      {"12abc", 12},
      {"5 6", 5},
      {"abc", 0},
      {"", 0},
      {"+", 0},
      {"- 5", 0},
      {"--5", 0},
      {"+-5", 0},
      {"\x08"
       "5",
       0},
      {"32767", 32767},
      {"32768", -32768},
      {"65535", -1},
      {"65536", 0},
      {"-32768", -32768},
      {"-32769", 32767},
      {"-65536", 0},
      {"0000000000000000000042", 42},
      {"1234567890123456789012345678901234567890", 2770},
      {"-1234567890123456789012345678901234567890", -2770},
      {"9999999999999999999999999999999999999999", -1},
  };
  for (const NumberCase& row : cases) {
    EXPECT_EQ(config_number(row.text), row.expected) << '"' << row.text << '"';
  }
}

}  // namespace
