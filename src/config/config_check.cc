/*
 * Turns a loaded configuration into warnings, each with its line, about values that are probably
 * not what the writer meant. check_config makes a Checker, which looks at each value alone, then
 * at values against each other and at the file's length, and gathers all it finds in one list.
 * Repeated warnings of one kind are then merged and the list is sorted by line. The steps share
 * counters and places in that list, so their order in run() matters. check_user_file_size works
 * apart from this, on the record counts its caller passes in, and value_name gives the messages of
 * both a common way to name a value.
 */
#include "config/config_check.h"

#include <algorithm>
#include <cinttypes>
#include <cstring>

#include "config/config_break.h"
#include "config/config_values.h"
#include "config/none_text.h"
#include "config/value_text.h"
#include "platform/format_text.h"
#include "platform/path_probe.h"

namespace {

// Only |text| is raised to capitals, so |word| must be given in capitals: "None" matches "NONE",
// but nothing with letters would match "none". Only a to z are converted, whatever the locale.
bool same_letters_ignoring_case(const std::string& text, const char* word) {
  if (text.size() != strlen(word)) return false;
  for (size_t i = 0; i < text.size(); i++) {
    char c = text[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != word[i]) return false;
  }
  return true;
}

// Begins with a blank so that it can be put straight behind a message, or replaced by "" when
// there is no such hint.
const char* HINT_MOVED = " (have lines moved?)";

const char* UTF8_ADVICE =
    "(convert the file: iconv -f UTF-8 -t CP437//TRANSLIT KELDARAN.CFG > NEW.CFG, which writes a "
    "near form or ? for a character that code page 437 lacks)";

const char* NUL_NOTE = "the rest of its line is not read (is the file plain text?)";
const char* ESCAPE_NOTE =
    "they go as they are into all three bulletins, the ASCII and RIP ones too (shown here as "
    "\\x1B)";

// Completes a message after "ends in". Callers rule out NONE first; the empty text is there for
// the compiler and for that case.
const char* form_extension(BulletinForm form) {
  switch (form) {
    case BulletinForm::ANSI:
      return ".ANS, the extension of an ANSI bulletin";
    case BulletinForm::ASCII:
      return ".ASC, the extension of an ASCII bulletin";
    case BulletinForm::RIP:
      return ".RIP, the extension of a RIP bulletin";
    case BulletinForm::NONE:
      break;
  }
  return "";
}

// A line that begins with blanks and then ";": meant as a comment.
bool indented_comment(const char* text) {
  // A ";" in the first column gives no blanks and so false, and a line of blanks alone stops at
  // the terminator and is false as well.
  size_t blanks = strspn(text, " \t");
  return blanks > 0 && text[blanks] == ';';
}

// The numbers a colour of |kind| takes, in words; empty for a kind that is
// no colour.
const char* kind_range(ValueKind kind) {
  const ColourRange* range = colour_range(kind);
  return range != nullptr ? range->words : "";
}

// True when |code| is of a colour kind other than |kind|: the sign of a
// scheme whose lines have moved.
bool fits_another_kind(ValueKind kind, int code) {
  // For example, 44 in a foreground's place gives true, as backgrounds run from 40 to 47. A number
  // that fits no colour kind at all gives false: it looks like a typing slip, not a moved line.
  for (ValueKind other : {ValueKind::BACKGROUND, ValueKind::ATTRIBUTE, ValueKind::FOREGROUND}) {
    if (other != kind && colour_fits(other, code)) return true;
  }
  return false;
}

// Serves for one run: the warnings, groups and counters fill up as it goes and are never reset. It
// keeps references to the configuration and its source, so both must outlive it.
class Checker {
 public:
  // |config_path| may be null, which leaves out the test for a bulletin that would overwrite the
  // configuration file.
  Checker(const Config& config, const ConfigSource& source, const char* config_path,
          CheckScope scope)
      : config_(config), source_(source), config_path_(config_path), scope_(scope) {}

  std::vector<ConfigWarning> run() {
    // Read as one byte to a character, such a file is nothing but
    // misplaced values: that is the one thing to say, and the refusal of
    // a file whose values have moved says it when it finds it.
    if (source_.utf16) {
      ConfigBreak broken;
      if (!find_config_break(source_, &broken) || broken.line != 1) {
        warn(1,
             "the file is UTF-16 text, which is read as one byte to a character, so no value is "
             "what it says (save it as plain text: ASCII or code page 437)");
      }
      return warnings_;
    }
    check_byte_order_mark();
    // Must go through the values in rising order: the colour counters and the first and last
    // member of each group depend on it.
    for (int number = 1; number <= source_.value_count; number++) check_value(number);
    sum_up_colours_out_of_step();
    check_header_and_trailer();
    check_bulletins_against_each_other();
    check_length_of_file();
    // Comes before the sort because the groups remember warnings by their index in the list, which
    // sorting would upset.
    merge_groups();
    // Stable, so several warnings about one line stay in the order in which they were added.
    std::stable_sort(warnings_.begin(), warnings_.end(),
                     [](const ConfigWarning& a, const ConfigWarning& b) {
                       // A warning about no line in particular goes last.
                       int line_a = a.line == 0 ? INT32_MAX : a.line;
                       int line_b = b.line == 0 ? INT32_MAX : b.line;
                       return line_a < line_b;
                     });
    return warnings_;
  }

 private:
  // Warnings of one kind that a mistake repeats on many lines (blanks at
  // the end of every line, say) are told in one line, so that the cause
  // stands out; one alone is told as it is.
  enum Group { ALONE, ENDS_IN_BLANKS, INDENTED_COMMENT, NUL_BYTES, ESCAPES, OTHER_FORM, GROUPS };

  void warn(int line, std::string text) { warnings_.push_back({line, std::move(text)}); }
  void warn_value(int number, const std::string& text, Group group = ALONE) {
    // Notes the index that warn() is about to fill, so this has to come before the push below.
    if (group != ALONE) grouped_[group].push_back({number, warnings_.size()});
    warn(line_of(number), value_name(number) + " " + text);
  }

  // Each group of two or more becomes one line, at its first line.
  void merge_groups() {
    // Marks the members of each large enough group, writes one line for the group, then rebuilds
    // the list from the unmarked warnings followed by the new lines. The new lines wait in a list
    // of their own because |merged| has one entry for each old warning.
    std::vector<bool> merged(warnings_.size(), false);
    std::vector<ConfigWarning> lines;
    for (int group = ENDS_IN_BLANKS; group < GROUPS; group++) {
      const std::vector<Member>& members = grouped_[group];
      // A group with a single member keeps its own message, which quotes the value.
      if (members.size() < 2) continue;
      for (const Member& member : members) merged[member.warning] = true;
      // Members were added in rising value order, so the ends of the list are the lowest and
      // highest values. Blanks after values 3, 9 and 40 give "3 values from value 3 ... to value
      // 40"; the values between them need not be affected.
      int first = members.front().number, last = members.back().number;
      std::string span = format_text("%zu values from value %d (line %d) to value %d (line %d)",
                                     members.size(), first, line_of(first), last, line_of(last));
      std::string text;
      switch (static_cast<Group>(group)) {
        case ENDS_IN_BLANKS:
          text = span +
                 " end in blanks, which are part of each text and file name (a number reads as "
                 "it would without them)";
          break;
        case INDENTED_COMMENT:
          text = span +
                 " begin with blanks and then \";\": each is a value, not a comment, and every "
                 "later value moves (a comment's \";\" must be the first character of its line)";
          break;
        case NUL_BYTES:
          text = span +
                 " end at a NUL byte; the rest of each of their lines is not read (is the file "
                 "plain text?)";
          break;
        case ESCAPES:
          text = span + " hold ESC bytes; " + ESCAPE_NOTE;
          break;
        case OTHER_FORM:
          text = span +
                 " name files with the extension of another bulletin's form (have the paths "
                 "been swapped?)";
          break;
        // Not reached, as the loop runs from ENDS_IN_BLANKS to the one before GROUPS; they only
        // make the switch complete.
        case ALONE:
        case GROUPS:
          break;
      }
      lines.push_back({line_of(first), text});
    }
    std::vector<ConfigWarning> kept;
    for (size_t i = 0; i < warnings_.size(); i++) {
      if (!merged[i]) kept.push_back(std::move(warnings_[i]));
    }
    for (ConfigWarning& line : lines) kept.push_back(std::move(line));
    warnings_ = std::move(kept);
  }
  // Values are counted from 1 and the arrays from 0, so |number| must be at least 1, and no more
  // than value_count for a value the file really holds.
  int line_of(int number) const { return source_.line[number - 1]; }
  const char* text_of(int number) const { return source_.text[number - 1]; }

  void check_byte_order_mark() {
    if (!source_.byte_order_mark) return;
    // The mark keeps a comment in the first line from being one.
    if (source_.value_count > 0 && line_of(1) == 1 && text_of(1)[3] == ';') {
      warn(1,
           "the file starts with a UTF-8 byte-order mark, so its first line is no comment but "
           "value 1 (title), and every later value moves one place on (save the file without "
           "the mark)");
    } else {
      warn(1,
           "the file starts with a UTF-8 byte-order mark, which is read as the first characters "
           "of value 1 (title) (save the file without the mark)");
    }
  }

  // Checks that suit several kinds come first, then the one for the value's own kind. Apart from
  // the long line, a finding does not stop the rest, so one value can get several warnings.
  void check_value(int number) {
    const ConfigValueRole& role = config_value_role(number);
    const char* text = text_of(number);
    if (source_.long_line[number - 1]) {
      // Told once, at the line's first piece.
      if (number == 1 || !source_.long_line[number - 2] || line_of(number - 1) != line_of(number)) {
        int pieces = 0;
        for (int n = number;
             n <= source_.value_count && source_.long_line[n - 1] && line_of(n) == line_of(number);
             n++) {
          pieces++;
        }
        warn(line_of(number),
             format_text("the line is longer than 255 characters and is read as %d values, "
                         "from %s on; every later value moves (keep lines shorter)",
                         pieces, value_name(number).c_str()));
      }
      // Pieces of a long line skip all checks below, which would judge a fragment as if it were a
      // whole value.
      return;
    }
    char lost = source_.lost_character[number - 1];
    if (lost != '\0') {
      // quoted_value() is given a text, so the single character gets a terminator; '\0' itself
      // means that nothing was lost.
      char lost_text[2] = {lost, '\0'};
      warn_value(number, format_text("%s: the line has no line end, so its last character %s was "
                                     "taken for one",
                                     quoted_value(text).c_str(), quoted_value(lost_text).c_str()));
    }
    if (indented_comment(text)) {
      warn_value(number,
                 quoted_value(text) +
                     " begins with blanks and then \";\": it is a value, not a comment, and every "
                     "later value moves (a comment's \";\" must be the first character of its "
                     "line)",
                 INDENTED_COMMENT);
    }
    if (source_.holds_nul[number - 1]) {
      warn_value(
          number,
          format_text("ends at a NUL byte, after %s; %s", quoted_value(text).c_str(), NUL_NOTE),
          NUL_BYTES);
    }
    // Each value is told with what its bulletins show, for the sysop to
    // see which of them the slip spoils.
    // A byte-order mark before the title is told on its own.
    const char* typed = number == 1 && source_.byte_order_mark && line_of(1) == 1 ? text + 3 : text;
    // The test and the UTF-8 reading use |typed|, without the mark, while the second quotation
    // uses |text|, with every byte the value holds. File names are left out, as only the two text
    // kinds are looked at.
    if ((role.kind == ValueKind::TEXT || role.kind == ValueKind::LINE_TEXT) &&
        looks_like_utf8(typed)) {
      warn_value(number, format_text("holds the UTF-8 text %s, which the bulletins, in code page "
                                     "437, show as %s %s",
                                     quoted_system_text(typed).c_str(), quoted_value(text).c_str(),
                                     UTF8_ADVICE));
    }
    if (role.kind == ValueKind::LINE_TEXT && strchr(text, '\x1B') != nullptr) {
      warn_value(number, std::string("holds ESC bytes; ") + ESCAPE_NOTE, ESCAPES);
    }
    switch (role.kind) {
      case ValueKind::TEXT:
        check_text(number, text);
        break;
      case ValueKind::USER_FILE:
        check_path(number, text);
        break;
      case ValueKind::BULLETIN_PATH:
        check_bulletin_path(number, text);
        break;
      case ValueKind::LINE_TEXT:
        check_line_text(number, text);
        break;
      case ValueKind::EXCLUSION_KEY:
      case ValueKind::BACKGROUND:
      case ValueKind::ATTRIBUTE:
      case ValueKind::FOREGROUND:
        check_number(number, role.kind, text);
        break;
    }
  }

  void check_text(int number, const char* text) {
    // Value 1 is measured as the title and any other number as the footer label, so a further
    // value of kind TEXT would need its own limit here. A text of exactly |max| characters passes.
    size_t max = number == 1 ? TITLE_MAX : FOOTER_LABEL_MAX;
    if (strlen(text) > max) {
      warn_value(number, format_text("is %zu characters long; only its first %zu are used",
                                     strlen(text), max));
    }
    if (ends_in_blank(text)) {
      warn_value(number, quoted_value(text) + " ends in blanks, which are part of the value",
                 ENDS_IN_BLANKS);
    }
  }

  // What a user file's and a bulletin's path have in common.
  void check_path(int number, const char* text) {
    // An empty path is told only when the file is being checked; in a run this stays silent.
    if (text[0] == '\0') {
      if (scope_ == CheckScope::CHECK) warn_value(number, "is empty and names no file");
      return;
    }
    // At most one of these is told, the likeliest sign of a moved line first: a sentence that also
    // ends in blanks is reported only as a sentence.
    if (looks_like_number(text)) {
      warn_value(number, quoted_value(text) + " looks like a number, not a file name" + HINT_MOVED);
    } else if (looks_like_sentence(text)) {
      warn_value(number,
                 quoted_value(text) + " looks like a sentence, not a file name" + HINT_MOVED);
    } else if (ends_in_blank(text)) {
      warn_value(number, quoted_value(text) + " ends in blanks, which are part of the file name",
                 ENDS_IN_BLANKS);
    }
  }

  void check_bulletin_path(int number, const char* text) {
    if (is_none_path(text)) return;
    std::string trimmed = without_trailing_blanks(text);
    // The real NONE has already returned above, so a match here differs from it in letter case or
    // trailing blanks, as "none" does. It would be taken for a file name.
    if (same_letters_ignoring_case(trimmed, "NONE")) {
      warn_value(number, quoted_value(text) +
                             " is not NONE, which skips a bulletin only in capitals and alone; "
                             "a file of that name is written");
      return;
    }
    // Handled before check_path() so that the message can mention NONE; the empty case there is
    // thus met only by the user file.
    if (text[0] == '\0') {
      if (scope_ == CheckScope::CHECK) {
        warn_value(number, "is empty and names no file; NONE skips a bulletin");
      }
      return;
    }
    check_path(number, text);
    BulletinForm form = bulletin_form_of(text);
    // The cast needs BulletinForm to begin with ANSI, ASCII and RIP as 0, 1 and 2, in the order of
    // values 4, 5 and 6. Value 5 gives 5 - 4 = 1, ASCII, so "DONORS.ANS" is told there. A name
    // with no known extension gives NONE and passes.
    if (form != BulletinForm::NONE && form != static_cast<BulletinForm>(number - ANSI_PATH_VALUE)) {
      warn_value(number,
                 format_text("%s ends in %s: this bulletin goes there (have the paths been "
                             "swapped?)",
                             quoted_value(text).c_str(), form_extension(form)),
                 OTHER_FORM);
    }
    // The tests below compare the names first, which works even if no such file exists yet, and
    // then the files themselves, which finds one file under two spellings.
    if (scope_ != CheckScope::CHECK) return;
    // The run refuses these, and its failure line tells; here they are
    // found before a run.
    if (strcmp(text, config_.user_file) == 0 || same_existing_file(text, config_.user_file)) {
      warn_value(number,
                 quoted_value(text) + " names the user file (value 3); a run refuses to write it");
    } else if (config_path_ != nullptr &&
               (strcmp(text, config_path_) == 0 || same_existing_file(text, config_path_))) {
      warn_value(number,
                 quoted_value(text) + " names this configuration file; a run refuses to write it");
    }
  }

  void check_bulletins_against_each_other() {
    // Each path is looked at once, when a pair first needs it, and its key
    // kept for the other pairs.
    enum class Look { NOT_YET, FOUND, NONE };
    Look looks[3] = {Look::NOT_YET, Look::NOT_YET, Look::NOT_YET};
    FileKey keys[3];
    // Gives null when no file is there. The pointer leads into |keys|, so it is good only within
    // this function.
    auto key_of = [&](int number) -> const FileKey* {
      int i = number - ANSI_PATH_VALUE;
      if (looks[i] == Look::NOT_YET) {
        looks[i] = existing_file_key(text_of(number), &keys[i]) ? Look::FOUND : Look::NONE;
      }
      return looks[i] == Look::FOUND ? &keys[i] : nullptr;
    };
    // The second path is not looked up when the first has no file. Two missing files are never the
    // same here; equal names are caught by the strcmp below.
    auto same_file = [&](int a, int b) {
      const FileKey* first = key_of(a);
      const FileKey* second = first != nullptr ? key_of(b) : nullptr;
      return second != nullptr && *first == *second;
    };
    // Compares 5 with 4, then 6 with 4 and 5. A file too short to hold the later value ends the
    // search.
    for (int later = ANSI_PATH_VALUE + 1; later <= ANSI_PATH_VALUE + 2; later++) {
      if (later > source_.value_count) return;
      const char* path = text_of(later);
      if (path[0] == '\0' || is_none_path(path)) continue;
      for (int earlier = ANSI_PATH_VALUE; earlier < later; earlier++) {
        const char* other = text_of(earlier);
        if (other[0] == '\0' || is_none_path(other)) continue;
        // Equal names are enough, so the disk is asked only about names that differ.
        if (strcmp(path, other) != 0 && !same_file(later, earlier)) continue;
        warn_value(later, format_text("%s is the same file as %s on line %d; only one of the "
                                      "two bulletins can be there",
                                      quoted_value(path).c_str(), value_name(earlier).c_str(),
                                      line_of(earlier)));
        // One warning for each later path: if all three are the same, value 5 and value 6 are each
        // told against value 4, and 6 is not told again against 5.
        break;
      }
    }
  }

  // A header or trailer line added, deleted or doubled moves only these
  // two texts, and no other value shows it: what it leaves is told.
  void check_header_and_trailer() {
    // In a shorter file the trailer was never read, and check_length_of_file() tells of that
    // instead.
    if (source_.value_count < TRAILER_VALUE) return;
    const char* header = text_of(HEADER_VALUE);
    const char* trailer = text_of(TRAILER_VALUE);
    // Two empty texts or two NONEs are an ordinary choice and do not count as a doubled line.
    if (header[0] != '\0' && strcmp(header, trailer) == 0 && !is_none_text(header)) {
      warn_value(TRAILER_VALUE,
                 format_text("is the same text as value 47 (header) on line %d, so it is written "
                             "twice (has the header's line been doubled?)",
                             line_of(HEADER_VALUE)));
    }
    for (int number : {HEADER_VALUE, TRAILER_VALUE}) {
      if (text_of(number)[0] != '\0') continue;
      warn_value(number,
                 "is empty, so an empty line is written where NONE would leave it out (has a line "
                 "been added or deleted around the header and the trailer?)");
    }
  }

  void check_line_text(int number, const char* text) {
    // Other trailing blanks in these texts go unmentioned; only a text like "NONE ", which then no
    // longer leaves the line out, is told.
    if (!ends_in_blank(text)) return;
    if (same_letters_ignoring_case(without_trailing_blanks(text), "NONE")) {
      warn_value(number, quoted_value(text) +
                             " is not NONE because of its trailing blanks, so it is written");
    }
  }

  void check_number(int number, ValueKind kind, const char* text) {
    NumberText parsed = read_number_text(text);
    // Takes the number from the loaded configuration, so the message says what the run will use.
    // Keys start at value 7 and colours at 17: value 8 is excluded[1] and value 20 is
    // colour_code[3].
    int value = number < FIRST_COLOUR_VALUE ? config_.excluded[number - FIRST_EXCLUSION_VALUE]
                                            : config_.colour_code[number - FIRST_COLOUR_VALUE];
    const char* hint = looks_like_path_or_words(text) ? HINT_MOVED : "";
    // Three outcomes: no number at all, a number with at most blanks behind it, or a number with
    // more behind it. "12 red" is the last kind and is read as 12.
    if (!parsed.digits) {
      if (only_blanks(text) && kind == ValueKind::EXCLUSION_KEY) {
        warn_value(number,
                   "is empty; read as 0, which excludes every user whose key is 0 (keldaran "
                   "--list shows whom)");
      } else if (only_blanks(text)) {
        warn_value(number, format_text("is empty; read as 0%s", hint));
      } else {
        warn_value(number, format_text("%s is not a number; read as 0%s",
                                       quoted_value(text).c_str(), hint));
      }
    } else if (only_blanks(parsed.rest)) {
      // An empty rest also counts as only blanks, so this test keeps a plain number from being
      // told.
      if (*parsed.rest != '\0') {
        warn_value(number,
                   format_text("%s ends in blanks; read as %d", quoted_value(text).c_str(), value),
                   ENDS_IN_BLANKS);
      }
    } else {
      warn_value(number, format_text("%s has other characters after its digits; read as %d%s",
                                     quoted_value(text).c_str(), value, hint));
    }
    // Reached after any warning above, so an empty background is told twice: once as empty, once
    // because 0 is not within 40 to 47. Keys may be any number and stop here.
    if (kind == ValueKind::EXCLUSION_KEY || colour_fits(kind, value)) return;
    // Once the scheme is seen to be out of step, every later colour is off
    // too; they are counted in one line instead of told one by one.
    if (out_of_step_from_ != 0) {
      // If value 23 set the mark and 24, 25 and 27 misfit too, the count becomes 3, the first 24
      // and the last 27, and they end up as one line.
      if (later_misfits_ == 0) first_later_misfit_ = number;
      later_misfits_++;
      last_misfit_ = number;
      return;
    }
    bool moved = fits_another_kind(kind, value);
    warn_value(number,
               format_text("%d is not %s%s", value, kind_range(kind), moved ? HINT_MOVED : ""));
    // Set after the warning, so the colour that starts the count is told in full. A misfit that
    // fits no other kind leaves it at 0, and later misfits are still told one by one.
    if (moved) out_of_step_from_ = number;
  }

  // Relies on counters that are complete only once every value has been checked. The line goes at
  // the first counted colour, not at the one that set the mark.
  void sum_up_colours_out_of_step() {
    if (later_misfits_ == 0) return;
    if (later_misfits_ == 1) {
      warn(line_of(first_later_misfit_),
           format_text("1 more colour, value %d, is not of the kind its place takes: the scheme "
                       "is out of step from value %d on",
                       first_later_misfit_, out_of_step_from_));
      return;
    }
    warn(line_of(first_later_misfit_),
         format_text("%d more colours from value %d to value %d are not of the kind their "
                     "place takes: the scheme is out of step from value %d on",
                     later_misfits_, first_later_misfit_, last_misfit_, out_of_step_from_));
  }

  void check_length_of_file() {
    int count = source_.value_count;
    const char* end = source_.ended_at_control_z ? "ends at a Ctrl-Z byte" : "ends";
    if (count == 0) {
      warn(source_.last_line,
           format_text("the file %s before value 1; all 48 values are empty or 0", end));
    } else if (count < CONFIG_VALUE_COUNT) {
      // |count| is below 48 here, so count + 1 names a real value. After 47 values only the
      // trailer is left, hence the singular "is empty".
      warn(source_.last_line,
           format_text("the file %s after %d of the 48 values; %s and every later one %s", end,
                       count, value_name(count + 1).c_str(),
                       count + 1 == CONFIG_VALUE_COUNT ? "is empty" : "are empty or 0"));
    } else if (source_.line_after_last_value != 0) {
      warn(source_.line_after_last_value,
           "the line holds a value after value 48, which is never read (have lines been added?)");
    }
  }

  const Config& config_;
  const ConfigSource& source_;
  const char* config_path_;
  CheckScope scope_;
  std::vector<ConfigWarning> warnings_;
  struct Member {
    int number;      // the value
    size_t warning;  // its place in warnings_
  };
  // Filled by warn_value() with indices into warnings_, which hold only until merge_groups()
  // rebuilds that list.
  std::vector<Member> grouped_[GROUPS];
  int out_of_step_from_ = 0;  // the first colour that fits another kind's place
  int later_misfits_ = 0;
  int first_later_misfit_ = 0;
  int last_misfit_ = 0;
};

}  // namespace

// Makes a new Checker for each call, so nothing carries over from one configuration to the next.
// The list comes back by value and does not depend on the arguments afterwards.
std::vector<ConfigWarning> check_config(const Config& config, const ConfigSource& source,
                                        const char* config_path, CheckScope scope) {
  return Checker(config, source, config_path, scope).run();
}

// Returns true when |*warning| holds something to tell. |extra_bytes| is what remains after the
// last whole record, so a file of 100 bytes comes in as 0 and 100 and is not taken for an empty
// one.
bool check_user_file_size(const ConfigSource& source, const char* user_file, int64_t whole_records,
                          int64_t extra_bytes, ConfigWarning* warning) {
  // The line is set even when the result is false, so the caller should go by the result and not
  // by |*warning|.
  warning->line = source.line[USER_FILE_VALUE - 1];
  if (whole_records == 0 && extra_bytes == 0) {
    warning->text = value_name(USER_FILE_VALUE) + " " + quoted_value(user_file) +
                    " is empty; a run refuses to replace the bulletins with lists of nobody "
                    "unless --force (is it the board's user file?)";
    return true;
  }
  if (extra_bytes == 0) return false;
  // The size is put together again from its parts: 2 records and 20 bytes more are 2 * 315 + 20 =
  // 650 bytes.
  warning->text = value_name(USER_FILE_VALUE) + " " +
                  format_text("%s holds %" PRId64
                              " bytes, which is no whole number of 315-byte records (%" PRId64
                              " and %" PRId64 " bytes more); is it the user file?",
                              quoted_value(user_file).c_str(), whole_records * 315 + extra_bytes,
                              whole_records, extra_bytes);
  return true;
}

// |number| counts from 1, as in "value 47 (header)". Messages all through this code begin with or
// contain this form, and the tests search for it, so its wording is more than decoration.
std::string value_name(int number) {
  return format_text("value %d (%s)", number, config_value_role(number).role);
}
